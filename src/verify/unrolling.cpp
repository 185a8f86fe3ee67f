/*
 * Turns a program graph into Z3 terms, one step at a time, and reads a concrete run back from a
 * model. An Unrolling holds each step's constants and creates them on demand. For each guard and
 * its commands it starts a short-lived Encoder, which copies the step's values, rewrites that copy
 * as commands assign, and collects divisor conditions, choices and array indices along the way.
 * transition() and region() keep the choices and indices, because run() needs them later to know
 * which terms to evaluate. So run() must come after transition() has been called for each step
 * below its depth.
 */
#include "verify/unrolling.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <type_traits>

#include "support/depth_guard.hpp"

namespace tally::verify {

namespace {

std::string rational_text(const Rational& r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// a / b truncated toward zero, from Z3's integer division (whose remainder
// is never negative).
z3::expr truncated_division(const z3::expr& a, const z3::expr& b) {
  // Z3 picks the quotient that leaves a remainder of at least 0, so -7 / 2 is -4 there. Dividing
  // the negated dividend and negating the result gives -(7 / 2) = -3. The sign of b needs no case
  // of its own: 7 / -2 is already -3 in Z3.
  return z3::ite(a >= 0, a / b, -((-a) / b));
}

// Brings a mixed pair to the real sort and leaves a pair of integers alone. Reals arise only from
// rational constants in assumed regions, so x >= 1/2 compares to_real(x) with 1/2.
void promote(z3::expr& a, z3::expr& b) {
  if (a.is_int() && b.is_real()) a = z3::to_real(a);
  if (b.is_int() && a.is_real()) b = z3::to_real(b);
}

// Goes through the decimal text because the solver's integers are unbounded and may not fit a
// machine word.
Integer integer_of(const z3::expr& e) {
  std::string text;
  if (!e.is_numeral(text)) throw Unsupported("the solver's model gives no number for " + e.to_string());
  return Integer(text);
}

}  // namespace

// Encodes guards, expressions and commands over the values of one step.
class Encoder {
 public:
  // The kind decides what is refused: `?` is accepted only in a Transition, a constant that is not
  // an integer only in Assumed, and a quotient everywhere but in Assumed. Only Assumed turns a
  // refusal into a weaker atom; the other two let Unsupported reach the caller.
  enum class Kind { Transition, Region, Assumed };

  // The maps are copies, so commands change this encoder's view and never the constants of the
  // step itself.
  Encoder(Unrolling& u, int step, Kind kind) : u_(u), step_(step), kind_(kind) {
    scalars_ = u.step(step).scalars;
    arrays_ = u.step(step).arrays;
  }

  std::vector<z3::expr> side;                            // divisors that must not be zero
  std::vector<z3::expr> choices;                         // the `?` met, in reading order
  std::vector<std::pair<Symbol, z3::expr>> indices;      // the array cells met
  // The current value of each scalar as a term over the step's constants. After x = x + 1 and x =
  // x * 2 at step 0, x maps to (x@0 + 1) * 2.
  std::map<Symbol, z3::expr> scalars_;
  std::map<Symbol, z3::expr> arrays_;

  // `positive` tells whether the subformula is asserted or denied; it flips under a negation and
  // on the left of an implication. It matters only to atom(), which needs it to weaken in the
  // right direction.
  z3::expr formula(const Formula& f, bool positive = true) {
    DepthGuard guard;
    return f.visit(expr_detail::Overloaded{
        [&](const Formula::Not& n) { return !formula(n.f, !positive); },
        [&](const Formula::Or&) { return junction<Formula::Or>(f, positive); },
        [&](const Formula::And&) { return junction<Formula::And>(f, positive); },
        [&](const Formula::Imply& b) {
          // The two sides are encoded in separate statements because C++ leaves the order of
          // function arguments open, and the choices must be recorded left to right.
          z3::expr l = formula(b.left, !positive);
          z3::expr r = formula(b.right, positive);
          return z3::implies(l, r);
        },
        [&](const Formula::True&) { return u_.ctx_.bool_val(true); },
        [&](const Formula::False&) { return u_.ctx_.bool_val(false); },
        [&](const Formula::Predicate&) { return atom([&]() -> z3::expr { throw Unsupported("boolean variables"); }, positive); },
        [&](const Formula::Comparison& c) { return atom([&] { return comparison(c.c); }, positive); },
    });
  }

  // A tree of conjunctions (or of disjunctions) as one, of its other
  // subtrees met left to right, walked with a list of its own like sum().
  template <class Kind>
  z3::expr junction(const Formula& f, bool positive) {
    std::vector<const Formula*> work{&f};
    z3::expr_vector parts(u_.ctx_);
    while (!work.empty()) {
      const Formula* x = work.back();
      work.pop_back();
      if (const auto* k = x->get_if<Kind>()) {
        // The list is a stack, so the right side goes in first to come out last: (a && b) && c
        // yields a, b, c.
        work.push_back(&k->right);
        work.push_back(&k->left);
      } else {
        parts.push_back(formula(*x, positive));
      }
    }
    return std::is_same_v<Kind, Formula::And> ? z3::mk_and(parts) : z3::mk_or(parts);
  }

  z3::expr expression(const Expression& e) {
    DepthGuard guard;
    return e.visit(expr_detail::Overloaded{
        [&](const Expression::Value& v) { return value(v.v); },
        [&](const Expression::Neg&) { return sum(e); },
        [&](const Expression::Plus&) { return sum(e); },
        [&](const Expression::Minus&) { return sum(e); },
        [&](const Expression::Mul& b) { return binary(b.left, b.right, [](auto& l, auto& r) { return l * r; }); },
        [&](const Expression::Div& b) {
          // Thrown inside an atom of the invariant, so atom() catches it and drops just that atom.
          if (kind_ == Kind::Assumed) throw Unsupported("a quotient in an invariant");
          u_.divides_ = true;
          z3::expr l = expression(b.left);
          z3::expr r = expression(b.right);
          z3::expr q = truncated_division(l, r);
          if (u_.division_ == DivisionByZero::Blocks) {
            // The condition applies to the whole guard and command list, not just to the atom with
            // the quotient: conditions() joins it to the formula at the top level.
            side.push_back(r != 0);
            return q;
          }
          // A new constant for each occurrence, so two quotients by zero may differ even when
          // their operands are equal.
          z3::expr any = u_.ctx_.int_const(u_.fresh_name("/", step_).c_str());
          return z3::ite(r == 0, any, q);
        },
    });
  }

  // Runs a command: its left-hand subscript, then its right-hand side, both
  // over the values before it; then the assignment.
  void command(const Command& c) {
    const auto* a = c.get_if<Command::NumericalAssign>();
    if (a == nullptr) throw Unsupported("boolean variables");
    if (const auto* x = a->value.get_if<Value::Variable>()) {
      z3::expr v = expression(a->expression);
      // The right-hand side is already a finished term here, so x = x + 1 reads the old x.
      // Replacing the map entry is the whole assignment; the solver sees it only when transition()
      // compares the map with the next step.
      lookup(scalars_, x->name) = v;
    } else if (const auto* cell = a->value.get_if<Value::Array>()) {
      z3::expr i = index(cell->name, cell->index);
      z3::expr v = expression(a->expression);
      z3::expr& array = lookup(arrays_, cell->name);
      array = z3::store(array, i, v);
    } else {
      throw Unsupported("an assignment to a constant or to ?");
    }
  }

  // With no divisors met this is an empty conjunction, which is true.
  z3::expr conditions() const {
    z3::expr_vector all(u_.ctx_);
    for (const z3::expr& s : side) all.push_back(s);
    return z3::mk_and(all);
  }

 private:
  // Encodes an atom, or in an assumed region replaces one that cannot be encoded by `positive`. In
  // x > 0 && y / 2 > 1 the second atom becomes true and leaves x > 0; in !(y / 2 > 1) it becomes
  // false, which the negation turns into true. Either way the result admits at least what the
  // invariant does.
  template <class F>
  z3::expr atom(const F& encode, bool positive) {
    if (kind_ != Kind::Assumed) return encode();
    std::size_t sides = side.size();
    try {
      return encode();
    } catch (const Unsupported&) {
      // Drops conditions added by the abandoned atom. The list can only shrink here; the fill
      // value is passed because z3::expr has no default constructor.
      side.resize(sides, u_.ctx_.bool_val(true));
      return u_.ctx_.bool_val(positive);
    }
  }

  z3::expr comparison(const Comparison& c) {
    z3::expr l = expression(c.left());
    z3::expr r = expression(c.right());
    promote(l, r);
    return c.visit(expr_detail::Overloaded{
        [&](const Comparison::Eq&) { return l == r; },
        [&](const Comparison::Neq&) { return l != r; },
        [&](const Comparison::GreaterEq&) { return l >= r; },
        [&](const Comparison::Greater&) { return l > r; },
    });
  }

  // A tree of sums, differences and negations as one sum of its other
  // subtrees, with their signs, met left to right; walked with a list of
  // its own, so that a long chain neither nests the solver's terms nor the
  // walk's frames.
  z3::expr sum(const Expression& e) {
    // Each entry is a subtree with its sign. For a - (b - c), a comes out with plus, then b - c is
    // split with its sign flipped, giving the terms a, -b, c.
    std::vector<std::pair<const Expression*, bool>> work{{&e, true}};
    std::vector<z3::expr> terms;
    bool real = false;
    while (!work.empty()) {
      auto [x, positive] = work.back();
      work.pop_back();
      if (const auto* p = x->get_if<Expression::Plus>()) {
        work.emplace_back(&p->right, positive);
        work.emplace_back(&p->left, positive);
      } else if (const auto* m = x->get_if<Expression::Minus>()) {
        work.emplace_back(&m->right, !positive);
        work.emplace_back(&m->left, positive);
      } else if (const auto* n = x->get_if<Expression::Neg>()) {
        work.emplace_back(&n->e, !positive);
      } else {
        // Only constants, variables, cells, `?`, products and quotients get here, so the call
        // cannot come straight back to sum() with the same node.
        z3::expr t = expression(*x);
        real = real || t.is_real();
        terms.push_back(positive ? t : -t);
      }
    }
    z3::expr_vector all(u_.ctx_);
    // Conversion waits until all terms are known, since a real one late in the chain also forces
    // the earlier integers to real.
    for (z3::expr& t : terms) all.push_back(real && t.is_int() ? z3::to_real(t) : t);
    return all.size() == 1 ? all[0] : z3::sum(all);
  }

  template <class Op>
  z3::expr binary(const Expression& left, const Expression& right, const Op& op) {
    z3::expr l = expression(left);
    z3::expr r = expression(right);
    promote(l, r);
    return op(l, r);
  }

  z3::expr value(const Value& v) {
    return v.visit(expr_detail::Overloaded{
        [&](const Value::Const& c) -> z3::expr {
          if (c.c.is_integer()) return u_.ctx_.int_val(static_cast<int64_t>(c.c.integer()));
          if (kind_ != Kind::Assumed)
            throw Unsupported("the model has a constant that is not an integer (" + rational_text(c.c.as_rational()) +
                              ")");
          return u_.ctx_.real_val(rational_text(c.c.as_rational()).c_str());
        },
        [&](const Value::Variable& x) { return lookup(scalars_, x.name); },
        [&](const Value::Array& a) {
          z3::expr i = index(a.name, a.index);
          return z3::select(lookup(arrays_, a.name), i);
        },
        [&](const Value::Unknown&) -> z3::expr {
          if (kind_ != Kind::Transition) throw Unsupported("a region mentions ?");
          z3::expr any = u_.ctx_.int_const(u_.fresh_name("?", step_).c_str());
          // Kept so that run() can report which value the solver picked for this `?`.
          choices.push_back(any);
          return any;
        },
    });
  }

  z3::expr index(Symbol array, const Expression& subscript) {
    z3::expr i = expression(subscript);
    if (!i.is_int()) throw Unsupported("a subscript that is not an integer");
    // The term is fixed over the step's constants, so a model can still evaluate the index after
    // later commands have changed the variables in it.
    indices.emplace_back(array, i);
    return i;
  }

  // Returns a reference into the map so that command() can overwrite the value in place.
  static z3::expr& lookup(std::map<Symbol, z3::expr>& values, Symbol name) {
    auto it = values.find(name);
    if (it == values.end()) throw Unsupported("internal error: " + Symbol::to_string(name) + " has no value");
    return it->second;
  }

  Unrolling& u_;
  int step_;
  Kind kind_;
};

z3::solver make_solver(z3::context& ctx, std::uint64_t work_per_check) {
  z3::solver s(ctx);
  z3::params p(ctx);
  p.set("arith.solver", 2u);
  // The parameter is 32 bits wide, so larger budgets are capped: 5000000000 becomes 4294967295
  // instead of wrapping to 705032704.
  p.set("rlimit", static_cast<unsigned>(std::min<std::uint64_t>(work_per_check, 0xffffffffu)));
  s.set(p);
  return s;
}

std::uint64_t solver_work(const z3::solver& s) {
  z3::stats st = s.statistics();
  for (unsigned i = 0; i < st.size(); ++i) {
    if (st.key(i) != "rlimit count") continue;
    return st.is_uint(i) ? st.uint_value(i) : static_cast<std::uint64_t>(st.double_value(i));
  }
  return 0;
}

void limit_solver(z3::solver& s, const Deadline& deadline) {
  if (!deadline.limited()) return;
  // The lower bound also covers a deadline already past, whose negative time must not be cast to
  // unsigned; the upper one keeps the value within range. 2.5 seconds left gives 2500.
  double ms = std::clamp(deadline.seconds_left() * 1000.0, 1.0, 1e9);
  s.set("timeout", static_cast<unsigned>(ms));
}

Unrolling::Unrolling(z3::context& ctx, const ProgramGraph& g, const TransitionFilter* filter, Vocabulary vocabulary,
                     DivisionByZero division)
    : ctx_(ctx), graph_(g), vocabulary_(std::move(vocabulary)), division_(division) {
  g.graph.iter_vertex([&](Symbol q, const auto&, const auto&, const auto&) { states_.push_back(q); });
  g.graph.iter_hedge([&](Symbol t, const auto&, const auto&, const auto&) {
    if (allows(filter, t)) transitions_.push_back(t);
  });
  // Sorting fixes the numbers that stand for states and transitions in the formulas, whatever
  // order the graph iterates in; run() uses the same positions to map them back.
  std::sort(states_.begin(), states_.end());
  std::sort(transitions_.begin(), transitions_.end());
  // assigned_ must be complete before the first call of step(), which decides from it which
  // constants are shared between steps.
  for (Symbol t : transitions_) {
    for (const Command& c : g.graph.attrhedge(t).commands) {
      const auto* a = c.get_if<Command::NumericalAssign>();
      if (a == nullptr) continue;
      if (const auto* x = a->value.get_if<Value::Variable>()) assigned_.insert(x->name);
      if (const auto* cell = a->value.get_if<Value::Array>()) assigned_.insert(cell->name);
    }
  }
  for (std::size_t i = 0; i < states_.size(); ++i) state_index_.emplace(states_[i], static_cast<int>(i));
}

// Creates the missing steps up to i. Growing steps_ may move its elements, so a reference returned
// earlier must not be used after a call that asks for a later step.
Unrolling::Step& Unrolling::step(int i) {
  while (static_cast<int>(steps_.size()) <= i) {
    std::string at = "@" + std::to_string(steps_.size());
    Step s{ctx_.int_const(("$state" + at).c_str()), ctx_.int_const(("$transition" + at).c_str()), {}, {}};
    // What no allowed transition assigns keeps its first value: one
    // constant for every step, which spares the solver the equalities
    // between steps and lets a term over such values (n * (m + 1)) be the
    // same term at every step.
    const bool first = steps_.empty();
    // If only x is ever assigned, step 3 holds x@3 but still n@0.
    for (Symbol x : vocabulary_.scalars) {
      if (!first && !assigned_.count(x))
        s.scalars.emplace(x, steps_.front().scalars.at(x));
      else
        s.scalars.emplace(x, ctx_.int_const((Symbol::to_string(x) + at).c_str()));
    }
    z3::sort array_sort = ctx_.array_sort(ctx_.int_sort(), ctx_.int_sort());
    for (Symbol a : vocabulary_.arrays) {
      if (!first && !assigned_.count(a))
        s.arrays.emplace(a, steps_.front().arrays.at(a));
      else
        s.arrays.emplace(a, ctx_.constant((Symbol::to_string(a) + "[]" + at).c_str(), array_sort));
    }
    steps_.push_back(std::move(s));
  }
  return steps_[static_cast<std::size_t>(i)];
}

// Z3 treats equal names of one sort as the same constant, so the counter runs over all steps and
// kinds: the sixth name, for a `?` at step 2, is ?@2#5.
std::string Unrolling::fresh_name(const char* kind, int step) {
  return std::string(kind) + "@" + std::to_string(step) + "#" + std::to_string(fresh_++);
}

z3::expr Unrolling::state_range(int i) {
  const z3::expr& q = step(i).state;
  return q >= 0 && q < static_cast<int>(states_.size());
}

z3::expr Unrolling::region(const ExactRegion& r, int i) {
  z3::expr_vector cases(ctx_);
  auto& indices = region_indices_[i];
  for (const auto& [state, guard] : r.states) {
    auto at = state_index_.find(state);
    // A state that the graph lacks adds no case. If no case is left, the empty disjunction is
    // false and nothing is in the region.
    if (at == state_index_.end()) continue;
    Encoder e(*this, i, Encoder::Kind::Region);
    z3::expr g = e.formula(guard);
    cases.push_back(step(i).state == at->second && g && e.conditions());
    // Appended, not replaced, so several regions encoded at the same step all have their cells
    // listed by run().
    indices.insert(indices.end(), e.indices.begin(), e.indices.end());
  }
  return z3::mk_or(cases);
}

// Needs no divisor conditions, because quotients are weakened away. The indices are not kept, so a
// cell that only an invariant mentions does not appear in a run.
z3::expr Unrolling::assumed(const ExactRegion& r, int i) {
  z3::expr_vector cases(ctx_);
  for (const auto& [state, guard] : r.states) {
    auto at = state_index_.find(state);
    if (at == state_index_.end()) continue;
    Encoder e(*this, i, Encoder::Kind::Assumed);
    z3::expr g = e.formula(guard);
    cases.push_back(step(i).state == at->second && g);
  }
  return z3::mk_or(cases);
}

z3::expr Unrolling::transition(int i) {
  // Both steps exist from here on, so steps_ does not grow again while the transitions are
  // encoded.
  step(i + 1);
  const z3::expr selector = step(i).selector;
  const z3::expr here = step(i).state;
  const z3::expr there = step(i + 1).state;
  if (static_cast<int>(taken_.size()) <= i) taken_.resize(static_cast<std::size_t>(i) + 1);
  auto& taken = taken_[static_cast<std::size_t>(i)];
  // Encoding the step again makes new fresh constants, so the old records must go.
  taken.clear();
  z3::expr_vector all(ctx_);
  // With no allowed transition the range is empty and the formula is unsatisfiable.
  all.push_back(selector >= 0 && selector < static_cast<int>(transitions_.size()));
  for (std::size_t k = 0; k < transitions_.size(); ++k) {
    Symbol t = transitions_[k];
    const Transition& attr = graph_.graph.attrhedge(t);
    Symbol from = graph_.graph.predvertex(t).at(0);
    Symbol to = graph_.graph.succvertex(t).at(0);
    Encoder e(*this, i, Encoder::Kind::Transition);
    z3::expr_vector body(ctx_);
    body.push_back(here == state_index_.at(from));
    body.push_back(there == state_index_.at(to));
    // The guard must be encoded before the commands, which overwrite the values it reads.
    body.push_back(e.formula(attr.guard));
    for (const Command& c : attr.commands) e.command(c);
    // Taken after the commands, so it covers the divisors of the guard and of each command.
    body.push_back(e.conditions());
    const Step& next = step(i + 1);
    // A variable that this transition leaves alone but another assigns still maps to x@i, so
    // x@(i+1) == x@i is added to keep its value. One that no allowed transition assigns is the
    // same term in both steps and needs no equation.
    for (const auto& [x, v] : e.scalars_)
      if (!z3::eq(next.scalars.at(x), v)) body.push_back(next.scalars.at(x) == v);
    for (const auto& [a, v] : e.arrays_)
      if (!z3::eq(next.arrays.at(a), v)) body.push_back(next.arrays.at(a) == v);
    all.push_back(z3::implies(selector == static_cast<int>(k), z3::mk_and(body)));
    // Pushed once per transition in index order, so taken[k] belongs to selector value k. The
    // encoder's lists are moved out only now that the formula is complete.
    taken.push_back(Taken{std::move(e.choices), std::move(e.indices)});
  }
  return z3::mk_and(all);
}

Run Unrolling::run(const z3::model& m, int depth) const {
  // Evaluates with model completion, so a constant the model leaves open still gets a number.
  auto number = [&](const z3::expr& e) { return integer_of(m.eval(e, true)); };
  auto small = [&](const z3::expr& e, std::size_t size) {
    Integer n = number(e);
    // Checked before the conversion, since the result is used as an index into states_ or
    // transitions_.
    if (n < 0 || n >= static_cast<unsigned long>(size)) throw Unsupported("the solver's model leaves the graph");
    return static_cast<std::size_t>(n.get_ui());
  };
  Run run;
  std::vector<std::size_t> chosen;
  for (int i = 0; i < depth; ++i) chosen.push_back(small(steps_.at(static_cast<std::size_t>(i)).selector, transitions_.size()));

  // Every cell that the run reads or writes, at every step.
  std::map<Symbol, std::set<Integer>> cells;
  auto note = [&](const std::vector<std::pair<Symbol, z3::expr>>& indices) {
    for (const auto& [a, i] : indices) cells[a].insert(number(i));
  };
  for (int i = 0; i <= depth; ++i) {
    auto it = region_indices_.find(i);
    if (it != region_indices_.end()) note(it->second);
  }
  // Each transition was encoded at each step, but only the chosen one's indices belong to the run.
  for (int i = 0; i < depth; ++i) note(taken_.at(static_cast<std::size_t>(i)).at(chosen[static_cast<std::size_t>(i)]).indices);

  for (int i = 0; i <= depth; ++i) {
    const Step& s = steps_.at(static_cast<std::size_t>(i));
    RunStep r;
    r.state = states_[small(s.state, states_.size())];
    // Step 0 was reached by no transition; step i records the one that left step i - 1, with the
    // values of its `?` from the guard first and then the commands.
    if (i > 0) {
      const std::size_t k = chosen[static_cast<std::size_t>(i - 1)];
      r.transition = transitions_[k];
      for (const z3::expr& c : taken_.at(static_cast<std::size_t>(i - 1)).at(k).choices) r.choices.push_back(number(c));
    }
    for (const auto& [x, v] : s.scalars) r.values.scalars.emplace(x, number(v));
    for (const auto& [a, v] : s.arrays) {
      ArrayValue value;
      // Each step lists the cells touched anywhere in the run: if a[5] is read only at step 1,
      // steps 0 and 2 show it too. The index is passed as text because it may exceed a machine
      // word.
      for (const Integer& i : cells[a]) value.cells.emplace(i, number(z3::select(v, ctx_.int_val(i.get_str().c_str()))));
      r.values.arrays.emplace(a, std::move(value));
    }
    run.steps.push_back(std::move(r));
  }
  return run;
}

}  // namespace tally::verify
