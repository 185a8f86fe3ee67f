/*
 * Walks guards, commands and regions and gathers the names of the scalars and arrays they mention.
 * The walks only append, so names repeat and stand in walk order until the final sort.
 * vocabulary_of takes the allowed transitions first, then the regions, and sorts last.
 */
#include "verify/vocabulary.hpp"

#include <algorithm>

#include "support/depth_guard.hpp"

namespace tally::verify {

namespace {

struct Collector {
  Vocabulary& out;

  void value(const Value& v) {
    if (const auto* x = v.get_if<Value::Variable>()) {
      out.scalars.push_back(x->name);
    } else if (const auto* a = v.get_if<Value::Array>()) {
      out.arrays.push_back(a->name);
      // The subscript is walked too: `a[i + 1]` adds a to the arrays and i to the scalars.
      expression(a->index);
    }
  }

  void expression(const Expression& e) {
    DepthGuard guard;
    e.visit(expr_detail::Overloaded{
        [&](const Expression::Value& v) { value(v.v); },
        [&](const Expression::Neg& n) { expression(n.e); },
        [&](const auto& b) {
          // Any node other than a value or a negation must have a left and a right side, or this
          // does not compile.
          expression(b.left);
          expression(b.right);
        },
    });
  }

  void formula(const Formula& f) {
    DepthGuard guard;
    f.visit(expr_detail::Overloaded{
        [&](const Formula::Not& n) { formula(n.f); },
        [&](const Formula::Or& b) {
          formula(b.left);
          formula(b.right);
        },
        [&](const Formula::And& b) {
          formula(b.left);
          formula(b.right);
        },
        [&](const Formula::Imply& b) {
          formula(b.left);
          formula(b.right);
        },
        [&](const Formula::Comparison& c) {
          expression(c.c.left());
          expression(c.c.right());
        },
        [&](const auto&) {},
    });
  }
};

}  // namespace

void Vocabulary::add(const Guard& g) { Collector{*this}.formula(g); }

void Vocabulary::add(const Command& c) {
  Collector k{*this};
  c.visit(expr_detail::Overloaded{
      [&](const Command::BooleanAssign& a) {
        // The assigned variable counts as mentioned even when nothing reads it.
        k.value(a.value);
        k.formula(a.formula);
      },
      [&](const Command::NumericalAssign& a) {
        k.value(a.value);
        k.expression(a.expression);
      },
  });
}

void Vocabulary::add(const ExactRegion& r) {
  for (const auto& [state, guard] : r.states) add(guard);
}

void Vocabulary::finish() {
  for (auto* names : {&scalars, &arrays}) {
    std::sort(names->begin(), names->end());
    // std::unique drops only adjacent repetitions, hence the sort before it.
    names->erase(std::unique(names->begin(), names->end()), names->end());
  }
}

Vocabulary vocabulary_of(const ProgramGraph& g, const TransitionFilter* filter,
                         const std::vector<const ExactRegion*>& regions) {
  Vocabulary v;
  g.graph.iter_hedge([&](Symbol t, const Transition& attr, const auto&, const auto&) {
    // A variable that only refused transitions mention stays out of the vocabulary.
    if (!allows(filter, t)) return;
    v.add(attr.guard);
    for (const Command& c : attr.commands) v.add(c);
  });
  for (const ExactRegion* r : regions) v.add(*r);
  v.finish();
  return v;
}

}  // namespace tally::verify
