#include "foundations/expr.hpp"

#include <gtest/gtest.h>

#include "foundations/symbolic_expression.hpp"

namespace tally {
namespace {

TEST(Expr, Smoke) {
  Expression x = Expression::var(Symbol::add("x"));
  EXPECT_EQ(sprintf("%a", &StdExpression::print_expression, make_plus(x, x)), "x + x");
}

}  // namespace
}  // namespace tally
namespace tally {
namespace {
TEST(Expr, SymbolicSmoke) {
  using S = SymbolicExpression<StdIdentificator>;
  Expression x = Expression::var(Symbol::add("x"));
  auto e = S::from_expression(make_minus(x, Expression::integer(1)));
  EXPECT_EQ(S::compare_expression(e, e), 0);
  Formula phi = Formula::make_and(Formula::predicate(Symbol::add("p")),
                                  Formula::comparison(Comparison::eq(x, x)));
  EXPECT_EQ(S::compare_formula(S::from_formula(phi), S::Guard::from_guard(phi)), 0);
  Command c = Command::numerical(Value::var(Symbol::add("x")), x);
  EXPECT_EQ(S::Command::from_command(c), c);
  auto g = StdExpression::expression_map_values([](const Value& v) { return v; }, x);
  EXPECT_EQ(g, x);
}
}  // namespace
}  // namespace tally
