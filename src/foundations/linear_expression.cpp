// The canonical forms over plain symbols, which the multiset domain uses, are
// compiled once here.
#include "foundations/linear_expression.hpp"

namespace tally {

template class LinearExpression<StdIdentificator>;

namespace linear_detail {

namespace {

// The walk of one guard or command, as the conversion walks it: every node
// at its depth; each comparison and each side of a command is a unit whose
// constants multiply into one bound. The walk recurses, but never deeper
// than kMaxDepth.
class ConversionBound {
 public:
  bool formula(const PFormula<Symbol>& g, std::size_t depth) {
    if (!visit(depth)) return false;
    using F = PFormula<Symbol>;
    return g.visit(expr_detail::Overloaded{
        [&](const F::Not& n) { return formula(n.f, depth + 1); },
        [&](const F::Comparison& c) {
          product_ = 1;
          return expression(c.c.left(), depth + 1) && expression(c.c.right(), depth + 1);
        },
        [&](const F::True&) { return true; },
        [&](const F::False&) { return true; },
        [&](const F::Predicate&) { return true; },
        [&](const auto& b) { return formula(b.left, depth + 1) && formula(b.right, depth + 1); },
    });
  }

  bool command(const PCommand<Symbol>& c) {
    const Value& lhs = c.lhs();
    if (const auto* a = lhs.get_if<Value::Array>()) {
      product_ = 1;
      if (!expression(a->index, 1)) return false;
    }
    if (const auto* n = c.get_if<PCommand<Symbol>::NumericalAssign>()) {
      product_ = 1;
      return expression(n->expression, 0);
    }
    return formula(std::get<PCommand<Symbol>::BooleanAssign>(c.node()).formula, 0);
  }

 private:
  // Far below the depth limit of any stack a run gets, whatever the depth at
  // which the conversion starts.
  static constexpr std::size_t kMaxDepth = 1000;
  // Trees that share sub-trees are walked as the conversion walks them,
  // unfolded; past this many nodes the answer is "may fail".
  static constexpr std::size_t kMaxNodes = std::size_t{1} << 20;
  static constexpr unsigned __int128 kMaxProduct = static_cast<unsigned __int128>(1) << 62;

  bool visit(std::size_t depth) { return depth <= kMaxDepth && ++nodes_ <= kMaxNodes; }

  // The constants of e join the current unit's product.
  bool expression(const PExpression<Symbol>& e, std::size_t depth) {
    if (!visit(depth)) return false;
    using E = PExpression<Symbol>;
    return e.visit(expr_detail::Overloaded{
        [&](const E::Value& v) {
          if (const auto* c = v.v.get_if<Value::Const>()) return constant(c->c);
          // A subscript is a conversion of its own; its constants are
          // counted with this unit's, which only makes the bound larger.
          if (const auto* a = v.v.get_if<Value::Array>()) return expression(a->index, depth + 1);
          return true;
        },
        [&](const E::Neg& n) { return expression(n.e, depth + 1); },
        [&](const auto& b) { return expression(b.left, depth + 1) && expression(b.right, depth + 1); },
    });
  }

  bool constant(const Const& c) {
    const Rational& r = c.as_rational();
    const std::uint64_t num = r.num < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(r.num)
                                        : static_cast<std::uint64_t>(r.num);
    const unsigned __int128 factor =
        static_cast<unsigned __int128>(num) + static_cast<unsigned __int128>(static_cast<std::uint64_t>(r.den));
    // The product so far is below 2^62 and the factor below 2^65: no wrap.
    product_ *= factor;
    return product_ < kMaxProduct;
  }

  unsigned __int128 product_ = 1;
  std::size_t nodes_ = 0;
};

}  // namespace

bool conversion_cannot_fail(const PFormula<Symbol>& g) { return ConversionBound().formula(g, 0); }

bool conversion_cannot_fail(const PCommand<Symbol>& c) { return ConversionBound().command(c); }

}  // namespace linear_detail

}  // namespace tally
