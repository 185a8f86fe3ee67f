/*
 * Interprets single transitions of a program graph over GMP integers and compares the outcome with
 * a recorded run. An Evaluator walks guards, expressions and commands over a valuation and takes
 * the values of `?` through one cursor, so the same Evaluator has to serve a whole step: the guard
 * first, then the commands in list order. What it cannot evaluate it throws as a Mismatch; replay
 * turns that into text naming the step, while satisfies and successor turn it into an empty
 * optional. The counter of `?` walks the same trees without needing any values.
 */
#include "verify/replay.hpp"

#include <set>
#include <utility>

#include "support/depth_guard.hpp"

namespace tally::verify {

namespace {

// Carries a message out of the nested visitors, so that they can return plain bool and Integer. It
// does not derive from std::exception, so a handler for that type does not stop it: calls into the
// Evaluator need a handler for Mismatch further up.
struct Mismatch {
  std::string what;
};

std::string name(Symbol s) { return Symbol::to_string(s); }

// The reference points into `a`, at a listed cell or at `others`, and is valid only while the
// array lives unchanged. Unlike operator[], the lookup adds no cell: with cells {0: 5} and others
// 0, index 3 gives 0 and the map keeps one entry.
const Integer& cell(const ArrayValue& a, const Integer& i) {
  auto it = a.cells.find(i);
  return it == a.cells.end() ? a.others : it->second;
}

// The value of a scalar or an array in a valuation (const or not).
template <class V>
auto& scalar(V& v, Symbol x) {
  // find reports a missing name where operator[] would create it with the value zero. The auto&
  // result is const for a const valuation and mutable for the one that command changes.
  auto it = v.scalars.find(x);
  if (it == v.scalars.end()) throw Mismatch{name(x) + " has no value"};
  return it->second;
}
template <class V>
auto& array(V& v, Symbol a) {
  auto it = v.arrays.find(a);
  if (it == v.arrays.end()) throw Mismatch{"array " + name(a) + " has no value"};
  return it->second;
}

// Evaluates trees over one valuation, taking the values of `?` in order.
class Evaluator {
 public:
  // Only a reference to the list is kept, so the vector must outlive the Evaluator; callers
  // without choices therefore pass a named empty vector.
  Evaluator(const std::vector<Integer>& choices) : choices_(choices) {}

  bool formula(const Formula& f, const Valuation& v) {
    DepthGuard guard;
    return f.visit(expr_detail::Overloaded{
        [&](const Formula::Not& n) { return !formula(n.f, v); },
        [&](const Formula::Or& b) {
          // Both sides go into locals before ||, so that a `?` on the right is taken even when the
          // left decides. For `x > 0 || ? == 4` with x = 1 and choices {7}, a short circuit would
          // leave the 7 over, and replay would reject the step through all_used.
          bool l = formula(b.left, v);
          bool r = formula(b.right, v);
          return l || r;
        },
        [&](const Formula::And& b) {
          bool l = formula(b.left, v);
          bool r = formula(b.right, v);
          return l && r;
        },
        [&](const Formula::Imply& b) {
          bool l = formula(b.left, v);
          bool r = formula(b.right, v);
          return !l || r;
        },
        [&](const Formula::True&) { return true; },
        [&](const Formula::False&) { return false; },
        [&](const Formula::Predicate&) -> bool { throw Mismatch{"boolean variables have no integer value"}; },
        [&](const Formula::Comparison& c) {
          // Separate statements fix the order left, then right; C++ does not fix it for the
          // operands of a comparison.
          Integer l = expression(c.c.left(), v);
          Integer r = expression(c.c.right(), v);
          return c.c.visit(expr_detail::Overloaded{
              [&](const Comparison::Eq&) { return l == r; },
              [&](const Comparison::Neq&) { return l != r; },
              [&](const Comparison::GreaterEq&) { return l >= r; },
              [&](const Comparison::Greater&) { return l > r; },
          });
        },
    });
  }

  Integer expression(const Expression& e, const Valuation& v) {
    DepthGuard guard;
    return e.visit(expr_detail::Overloaded{
        [&](const Expression::Value& x) { return value(x.v, v); },
        [&](const Expression::Neg& n) { return Integer(-expression(n.e, v)); },
        [&](const Expression::Plus& b) {
          Integer l = expression(b.left, v);
          // The gmpxx operators yield expression objects that refer to their operands. Building an
          // Integer computes the result while the operands still live, and gives the visitors one
          // return type.
          return Integer(l + expression(b.right, v));
        },
        [&](const Expression::Minus& b) {
          // The left operand is evaluated in its own statement because C++ leaves the order of
          // operands open: with choices {5, 2}, `? - ?` has to be 3, not -3.
          Integer l = expression(b.left, v);
          return Integer(l - expression(b.right, v));
        },
        [&](const Expression::Mul& b) {
          Integer l = expression(b.left, v);
          return Integer(l * expression(b.right, v));
        },
        [&](const Expression::Div& b) {
          Integer l = expression(b.left, v);
          Integer r = expression(b.right, v);
          // GMP treats a zero divisor as a fatal error of the process, so it must be caught before
          // the division.
          if (r == 0) throw Mismatch{"a division by zero"};
          Integer q;
          // Truncation drops the fraction: -7 / 2 gives -3, where rounding down would give -4.
          mpz_tdiv_q(q.get_mpz_t(), l.get_mpz_t(), r.get_mpz_t());
          return q;
        },
    });
  }

  // Runs one command over `v`, changing it.
  void command(const Command& c, Valuation& v) {
    const auto* a = c.get_if<Command::NumericalAssign>();
    if (a == nullptr) throw Mismatch{"boolean variables have no integer value"};
    if (const auto* x = a->value.get_if<Value::Variable>()) {
      // The right-hand side is computed before the target is touched, so `x = x + 1` reads the old
      // x. The target must already have a value: an assignment cannot introduce a variable.
      Integer value = expression(a->expression, v);
      scalar(v, x->name) = std::move(value);
    } else if (const auto* target = a->value.get_if<Value::Array>()) {
      // The subscript is evaluated before the right-hand side, since both may take choices: `a[?]
      // = ?` with choices {3, 7} stores 7 in a[3].
      Integer i = expression(target->index, v);
      Integer value = expression(a->expression, v);
      // The array must exist, but the cell need not be listed yet: operator[] adds it. It stays
      // listed even when its value equals `others`, which difference allows for.
      array(v, target->name).cells[i] = std::move(value);
    } else {
      throw Mismatch{"an assignment to a constant or to ?"};
    }
  }

  // Tells of surplus values only, and means something only after the guard and all commands have
  // run; too few values throw while evaluating.
  bool all_used() const { return next_ == choices_.size(); }

 private:
  Integer value(const Value& x, const Valuation& v) {
    return x.visit(expr_detail::Overloaded{
        [&](const Value::Const& c) -> Integer {
          if (!c.c.is_integer()) throw Mismatch{"a constant that is not an integer"};
          // The decimal text is exact for any built-in integer type, including long long, from
          // which mpz_class has no constructor.
          return Integer(std::to_string(c.c.integer()));
        },
        [&](const Value::Variable& n) -> Integer { return scalar(v, n.name); },
        [&](const Value::Array& a) -> Integer {
          Integer i = expression(a.index, v);
          return cell(array(v, a.name), i);
        },
        [&](const Value::Unknown&) -> Integer {
          // The bound is tested before the cursor moves, so a short list ends in a Mismatch
          // instead of a read past its end.
          if (next_ >= choices_.size()) throw Mismatch{"the step records fewer values for ? than it meets"};
          return choices_[next_++];
        },
    });
  }

  const std::vector<Integer>& choices_;
  // The index of the next unused choice. It is never reset, so every step needs an Evaluator of
  // its own.
  std::size_t next_ = 0;
};

// The first difference between what the program computes and what the run
// says, if any.
std::optional<std::string> difference(const Valuation& computed, const Valuation& recorded) {
  for (const auto& [x, value] : computed.scalars) {
    auto it = recorded.scalars.find(x);
    if (it == recorded.scalars.end()) return "the run gives no value to " + name(x);
    if (it->second != value)
      return name(x) + " is " + value.get_str() + ", the run says " + it->second.get_str();
  }
  for (const auto& [a, value] : computed.arrays) {
    auto it = recorded.arrays.find(a);
    if (it == recorded.arrays.end()) return "the run gives no value to array " + name(a);
    const ArrayValue& r = it->second;
    // Only finitely many cells are listed, so different `others` values already make the arrays
    // differ. Past this test both sides share one default.
    if (r.others != value.others)
      return "the unlisted cells of " + name(a) + " are " + value.others.get_str() + ", the run says " +
             r.others.get_str();
    // The indices listed on either side are compared, because a cell may be listed on one side
    // only. If the computed array lists a[2] = 0 and the run does not list it, with others 0 on
    // both sides, they agree. The set is ordered, so the lowest differing index is reported.
    std::set<Integer> indices;
    for (const auto& [i, c] : value.cells) indices.insert(i);
    for (const auto& [i, c] : r.cells) indices.insert(i);
    for (const Integer& i : indices) {
      if (cell(value, i) != cell(r, i))
        return name(a) + "[" + i.get_str() + "] is " + cell(value, i).get_str() + ", the run says " +
               cell(r, i).get_str();
    }
  }
  // Every computed name was found above, so the sizes can differ only through extra names in the
  // run.
  if (recorded.scalars.size() != computed.scalars.size() || recorded.arrays.size() != computed.arrays.size())
    return std::string("the run gives values to variables the step did not have");
  return std::nullopt;
}

// A state the region does not list is outside it. The formula is evaluated without choices, so a
// `?` in it, like a variable without a value, throws to the caller.
bool in_region(const ExactRegion& r, const RunStep& s) {
  auto it = r.states.find(s.state);
  if (it == r.states.end()) return false;
  std::vector<Integer> none;
  Evaluator e(none);
  return e.formula(it->second, s.values);
}

// Counts the ? of a tree.
struct UnknownCounter {
  // Adds up over all calls on the same counter; choices_met relies on this to sum the guard and
  // the commands.
  std::size_t count = 0;
  void value(const Value& v) {
    if (v.is<Value::Unknown>()) ++count;
    if (const auto* a = v.get_if<Value::Array>()) expression(a->index);
  }
  void expression(const Expression& e) {
    DepthGuard guard;
    // The generic lambda takes the node kinds not named before it, and needs them to have `left`
    // and `right`.
    e.visit(expr_detail::Overloaded{
        [&](const Expression::Value& v) { value(v.v); },
        [&](const Expression::Neg& n) { expression(n.e); },
        [&](const auto& b) {
          expression(b.left);
          expression(b.right);
        },
    });
  }
  void formula(const Formula& f) {
    DepthGuard guard;
    f.visit(expr_detail::Overloaded{
        [&](const Formula::Not& n) { formula(n.f); },
        [&](const Formula::Comparison& c) {
          expression(c.c.left());
          expression(c.c.right());
        },
        [&](const Formula::Predicate&) {},
        [&](const Formula::True&) {},
        [&](const Formula::False&) {},
        [&](const auto& b) {
          formula(b.left);
          formula(b.right);
        },
    });
  }
};

}  // namespace

std::optional<bool> satisfies(const Guard& g, const Valuation& v) {
  std::vector<Integer> none;
  // An empty result means that the guard could not be evaluated, which callers must keep apart
  // from false.
  try {
    return Evaluator(none).formula(g, v);
  } catch (const Mismatch&) {
    return std::nullopt;
  }
}

std::optional<Valuation> successor(const Transition& t, const Valuation& before, const std::vector<Integer>& choices) {
  try {
    Evaluator e(choices);
    if (!e.formula(t.guard, before)) return std::nullopt;
    // The commands work on a copy, so `before` stays as it was and a failure halfway leaves
    // nothing behind. Each command sees the effects of those before it: from x = 0, `x = x + 1`
    // and then `y = x` give y = 1.
    Valuation v = before;
    for (const Command& c : t.commands) e.command(c, v);
    return v;
  } catch (const Mismatch&) {
    return std::nullopt;
  }
}

// Counting over the trees matches what a step takes because the Evaluator skips no operand: a
// guard `? > 0 || ? < 5` counts 2, whatever the values.
std::size_t choices_met(const Transition& t) {
  UnknownCounter c;
  c.formula(t.guard);
  for (const Command& command : t.commands) {
    command.visit(expr_detail::Overloaded{
        [&](const Command::BooleanAssign& a) {
          c.value(a.value);
          c.formula(a.formula);
        },
        [&](const Command::NumericalAssign& a) {
          c.value(a.value);
          c.expression(a.expression);
        },
    });
  }
  return c.count;
}

std::optional<std::string> replay(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                                  const ExactRegion& to, const Run& run) {
  // Must come first: front(), back() and size() - 1 below need at least one step.
  if (run.steps.empty()) return "the run has no step";
  // Declared outside the try block and captured by reference, so that `where` names the current
  // step in the handler too.
  std::size_t at = 0;
  auto where = [&]() {
    const RunStep& s = run.steps[at];
    return "step " + std::to_string(at) + (s.transition ? " (" + name(*s.transition) + ")" : std::string()) + ": ";
  };
  try {
    const RunStep& first = run.steps.front();
    if (first.transition) return where() + "the first step names a transition";
    if (!first.choices.empty()) return where() + "the first step records values for ?";
    if (!g.graph.is_vertex(first.state)) return where() + name(first.state) + " is not a state";
    if (!in_region(from, first)) return where() + "the first configuration is not in the start region";
    for (at = 1; at < run.steps.size(); ++at) {
      const RunStep& before = run.steps[at - 1];
      const RunStep& s = run.steps[at];
      if (!s.transition) return where() + "no transition named";
      Symbol t = *s.transition;
      // An unknown name is turned away here, before the graph is asked for its ends and its
      // attributes.
      if (!g.graph.is_hedge(t)) return where() + name(t) + " is not a transition";
      if (!allows(filter, t)) return where() + name(t) + " is not among the transitions allowed";
      if (g.graph.predvertex(t).at(0) != before.state)
        return where() + "the transition does not leave " + name(before.state);
      if (g.graph.succvertex(t).at(0) != s.state) return where() + "the transition does not lead to " + name(s.state);
      const Transition& attr = g.graph.attrhedge(t);
      Evaluator e(s.choices);
      if (!e.formula(attr.guard, before.values)) return where() + "the guard does not hold";
      // Starting from the recorded valuation is the same as carrying on the computed one:
      // difference found the two equal at the previous step, or this is the initial configuration.
      Valuation v = before.values;
      for (const Command& c : attr.commands) e.command(c, v);
      if (!e.all_used()) return where() + "the step records more values for ? than it meets";
      if (auto d = difference(v, s.values)) return where() + *d;
    }
    // The loop ends with `at` one past the last step, where `where` would index outside the
    // vector. For a run of one step `at` is 0, and that configuration has to lie in both regions.
    at = run.steps.size() - 1;
    if (!in_region(to, run.steps.back())) return where() + "the last configuration is not in the target region";
  } catch (const Mismatch& m) {
    return where() + m.what;
  }
  return std::nullopt;
}

}  // namespace tally::verify
