/*
 * Simplifies guard formulas by building them again from the leaves up, through small constructors
 * that drop constant operands. Two recursive walks use those constructors: one keeps the
 * connectives and lets a leaf function decide what each comparison becomes, the other pushes
 * negations down to the atoms as it descends. Constant folding and the split by control state are
 * the first walk with different leaf functions, and the removal of disequalities is the second.
 * The input guards are only read, and no state is kept between calls.
 */
#include "frontends/fast/fast_regions.hpp"

#include <algorithm>
#include <optional>

#include "support/depth_guard.hpp"

namespace tally::fast {

namespace {

using F = Formula;

bool is_true(const Guard& g) { return g.is<F::True>(); }
bool is_false(const Guard& g) { return g.is<F::False>(); }

// Looks at the root of each operand only, so the result is fully folded only when both operands
// already are. The same holds for the three functions below.
Guard make_and(Guard a, Guard b) {
  if (is_false(a) || is_false(b)) return F::make_false();
  if (is_true(a)) return b;
  if (is_true(b)) return a;
  return F::make_and(std::move(a), std::move(b));
}
Guard make_or(Guard a, Guard b) {
  if (is_true(a) || is_true(b)) return F::make_true();
  if (is_false(a)) return b;
  if (is_false(b)) return a;
  return F::make_or(std::move(a), std::move(b));
}
Guard make_not(Guard a) {
  if (is_true(a)) return F::make_false();
  if (is_false(a)) return F::make_true();
  return F::make_not(std::move(a));
}
Guard make_imply(Guard a, Guard b) {
  if (is_false(a) || is_true(b)) return F::make_true();
  if (is_true(a)) return b;
  // a => false is !a, which goes through make_not so that no constant is left as an operand.
  if (is_false(b)) return make_not(std::move(a));
  return F::make_imply(std::move(a), std::move(b));
}

// The name when `e` is a bare variable, and nothing for a constant or a compound expression.
std::optional<Symbol> variable_of(const Expression& e) {
  const auto* v = e.get_if<Expression::Value>();
  if (!v) return std::nullopt;
  const auto* var = v->v.get_if<Value::Variable>();
  if (!var) return std::nullopt;
  return var->name;
}

// Rebuilds `g` bottom up; `leaf` maps each comparison to a guard.
template <class Leaf>
Guard rebuild(const Guard& g, const Leaf& leaf) {
  DepthGuard depth;
  // Children are rebuilt before their parent, so a constant returned by `leaf` climbs as far as it
  // can: if x = 1 becomes false, !(x = 1 && y > 0) turns into !false and then into true.
  return g.visit(expr_detail::Overloaded{
      [&](const F::Not& n) { return make_not(rebuild(n.f, leaf)); },
      [&](const F::Or& o) { return make_or(rebuild(o.left, leaf), rebuild(o.right, leaf)); },
      [&](const F::And& a) { return make_and(rebuild(a.left, leaf), rebuild(a.right, leaf)); },
      [&](const F::Imply& i) { return make_imply(rebuild(i.left, leaf), rebuild(i.right, leaf)); },
      [&](const F::True&) { return F::make_true(); },
      [&](const F::False&) { return F::make_false(); },
      [&](const F::Predicate&) { return g; },
      [&](const F::Comparison& c) { return leaf(g, c.c); },
  });
}

}  // namespace

Guard fold_constants(const Guard& g) {
  // Comparisons come back untouched, so one between two numbers, such as 1 > 2, is not evaluated.
  return rebuild(g, [](const Guard& self, const Comparison&) { return self; });
}

Guard folded_and(Guard a, Guard b) { return make_and(std::move(a), std::move(b)); }
Guard folded_or(Guard a, Guard b) { return make_or(std::move(a), std::move(b)); }
Guard folded_not(Guard a) { return make_not(std::move(a)); }

// Rebuilds the whole guard once per state. With states a and b, `(state = a && x > 0) || state !=
// a` gives x > 0 for a and true for b.
std::map<Symbol, Guard> split_by_state(const Guard& g, const std::vector<Symbol>& states,
                                       const std::vector<Symbol>& variables) {
  std::map<Symbol, Guard> out;
  std::optional<Symbol> state_name;
  if (Symbol::exists("state")) {
    Symbol s = Symbol::of_string("state");
    // A declared variable named state wins: state_name stays empty and its comparisons remain
    // ordinary constraints.
    if (std::find(variables.begin(), variables.end(), s) == variables.end()) state_name = s;
  }
  auto is_state = [&](Symbol q) { return std::find(states.begin(), states.end(), q) != states.end(); };
  // The state that a comparison names, and whether it is an equality.
  auto state_atom = [&](const Comparison& c) -> std::optional<std::pair<Symbol, bool>> {
    if (!state_name || !(c.is<Comparison::Eq>() || c.is<Comparison::Neq>())) return std::nullopt;
    std::optional<Symbol> l = variable_of(c.left()), r = variable_of(c.right());
    if (!l || !r) return std::nullopt;
    // Both orders are accepted, `state = q` and `q = state`. A comparison of state with a name
    // that is not a declared state stays in the guard.
    if (*l == *state_name && is_state(*r)) return std::pair{*r, c.is<Comparison::Eq>()};
    if (*r == *state_name && is_state(*l)) return std::pair{*l, c.is<Comparison::Eq>()};
    return std::nullopt;
  };
  for (Symbol q : states) {
    Guard here = rebuild(g, [&](const Guard& self, const Comparison& c) {
      auto atom = state_atom(c);
      if (!atom) return self;
      // True when "names q" and "is an equality" agree: for `state != a` at q = b both are false,
      // so the atom holds there.
      return (atom->first == q) == atom->second ? F::make_true() : F::make_false();
    });
    if (!is_false(here)) out.emplace(q, std::move(here));
  }
  return out;
}

namespace {

// a < b is written b > a, so x <> 3 becomes 3 > x || x > 3.
Guard less_or_greater(const Expression& a, const Expression& b) {
  return F::make_or(F::comparison(Comparison::greater(b, a)), F::comparison(Comparison::greater(a, b)));
}

// `g`, or its negation when `negated`, with negations on comparisons only
// (each turned into the opposite comparison) and every <> split.
Guard positive(const Guard& g, bool negated) {
  DepthGuard depth;
  return g.visit(expr_detail::Overloaded{
      [&](const F::Not& n) { return positive(n.f, !negated); },
      [&](const F::Or& o) {
        Guard a = positive(o.left, negated), b = positive(o.right, negated);
        // De Morgan: the negation has already gone into both operands, so the connective flips.
        return negated ? make_and(std::move(a), std::move(b)) : make_or(std::move(a), std::move(b));
      },
      [&](const F::And& a) {
        Guard l = positive(a.left, negated), r = positive(a.right, negated);
        return negated ? make_or(std::move(l), std::move(r)) : make_and(std::move(l), std::move(r));
      },
      [&](const F::Imply& i) {
        // a => b is !a || b.
        Guard l = positive(i.left, !negated), r = positive(i.right, negated);
        // When negated, l is the plain left side and r the negated right side, since !(a => b) is
        // a && !b.
        return negated ? make_and(std::move(l), std::move(r)) : make_or(std::move(l), std::move(r));
      },
      [&](const F::True&) { return negated ? F::make_false() : F::make_true(); },
      [&](const F::False&) { return negated ? F::make_true() : F::make_false(); },
      [&](const F::Predicate&) { return negated ? F::make_not(g) : g; },
      [&](const F::Comparison& c) -> Guard {
        const Expression& a = c.c.left();
        const Expression& b = c.c.right();
        return c.c.visit(expr_detail::Overloaded{
            [&](const Comparison::Eq&) {
              return negated ? less_or_greater(a, b) : g;
            },
            [&](const Comparison::Neq&) {
              return negated ? F::comparison(Comparison::eq(a, b)) : less_or_greater(a, b);
            },
            [&](const Comparison::GreaterEq&) {
              return negated ? F::comparison(Comparison::greater(b, a)) : g;
            },
            [&](const Comparison::Greater&) {
              // !(a > b) is a <= b, written with the operands swapped as b >= a.
              return negated ? F::comparison(Comparison::greater_eq(b, a)) : g;
            },
        });
      },
  });
}

}  // namespace

// Starts with no pending negation: !(x = 1 => y >= 2) becomes x = 1 && 2 > y. Constants are folded
// on the way too.
Guard expand_disequalities(const Guard& g) { return positive(g, false); }

}  // namespace tally::fast
