#include "foundations/constants.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

Const I(std::int64_t i) { return Const::integer(i); }
// Rational::make reduces the fraction, so R(4, 2) and R(2, 1) are the same constant. Tests that
// need an exact pair write Rational{n, d} instead.
Const R(std::int64_t n, std::int64_t d) { return Const::rational(Rational::make(n, d)); }
std::string show(const Const& c) { return sprintf("%a", &Constants::print, c); }

TEST(Constants, TheKindFollowsTheOperands) {
  struct Case {
    Const got, want;
    const char* text;
  };
  // One rational operand makes the result rational even when it is whole: 1/2 + 1/2 is R(1, 1),
  // and min(1, 3/2) gives R(1, 1) although the integer was chosen. Two integers stay integers, so
  // -7 / 2 truncates toward zero to -3.
  const Case cases[] = {
      {Constants::add(I(1), R(1, 2)), R(3, 2), "3/2"},
      {Constants::add(R(1, 2), R(1, 2)), R(1, 1), "1"},
      {Constants::add(I(2), I(3)), I(5), "5"},
      {Constants::div(I(7), I(2)), I(3), "3"},
      {Constants::div(I(-7), I(2)), I(-3), "-3"},
      {Constants::div(I(7), R(2, 1)), R(7, 2), "7/2"},
      {Constants::mul(R(2, 3), I(3)), R(2, 1), "2"},
      {Constants::sub(I(1), I(4)), I(-3), "-3"},
      {Constants::neg(R(1, 3)), R(-1, 3), "-1/3"},
      {Constants::inv(R(-2, 3)), R(-3, 2), "-3/2"},
      {Constants::min(I(1), R(3, 2)), R(1, 1), "1"},
      {Constants::max(I(1), R(3, 2)), R(3, 2), "3/2"},
      {Constants::zero(), I(0), "0"},
      {Constants::one(), I(1), "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.text;
    EXPECT_EQ(show(c.got), c.text);
  }
  EXPECT_NE(R(2, 1), I(2));  // same number, different constants
}

TEST(Constants, Predicates) {
  EXPECT_TRUE(Constants::is_zero(R(0, 3)));
  EXPECT_TRUE(Constants::is_one(R(2, 2)));
  EXPECT_TRUE(Constants::is_minusone(I(-1)));
  EXPECT_TRUE(Constants::is_minusone(R(-3, 3)));
  EXPECT_FALSE(Constants::is_minusone(R(-1, 2)));
  EXPECT_TRUE(Constants::is_leq(I(1), R(3, 2)));
  EXPECT_TRUE(Constants::is_l(R(-1, 2), I(0)));
  EXPECT_TRUE(Constants::is_eq(R(2, 1), I(2)));
  EXPECT_TRUE(Constants::is_positive(R(1, 9)));
  EXPECT_FALSE(Constants::is_nonnegative(I(-1)));
}

TEST(Constants, Errors) {
  try {
    // Integers have no inverse here, not even 1, whose inverse would be whole.
    Constants::inv(I(1));
    FAIL();
  } catch (const OperationUndefined& e) {
    EXPECT_EQ(e.message(), "inv");
  }
  EXPECT_THROW(Constants::div(I(1), I(0)), DivisionByZero);
  try {
    // A rational zero divisor fails while being inverted, hence a different exception from the
    // integer case above.
    Constants::div(I(1), R(0, 1));
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), "Rational.inv: zero numerator");
  }
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(Constants::add(I(max), I(1)), Failure);
  EXPECT_THROW(Constants::mul(I(max), R(2, 1)), Failure);
  EXPECT_THROW(Const::rational(Rational{1, 2}).integer(), InvalidArgument);
}

TEST(CompareConst, IntegersBeforeRationalsEachByValue) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_LT(compare_const(I(5), R(1, 2)), 0);
  EXPECT_GT(compare_const(R(1, 2), I(5)), 0);
  EXPECT_LT(compare_const(R(1, 3), R(1, 2)), 0);
  EXPECT_EQ(compare_const(R(4, 2), R(2, 1)), 0);
  EXPECT_NE(compare_const(R(2, 1), I(2)), 0);
  EXPECT_LT(compare_const(I(-3), I(2)), 0);
  EXPECT_EQ(compare_const(I(7), I(7)), 0);
  // A wrapped subtraction would get these wrong.
  EXPECT_LT(compare_const(I(min), I(max)), 0);
  EXPECT_GT(compare_const(I(max), I(-1)), 0);
  // Cross products such as min * 2 and max * 3 do not fit in 64 bits, so the comparison must not
  // form them there.
  EXPECT_LT(compare_const(Const::rational(Rational{min, 3}), Const::rational(Rational{max, 2})), 0);
  // Both fractions lie so close to 1 that a comparison through double would call them equal.
  EXPECT_GT(compare_const(Const::rational(Rational{max, max - 1}), Const::rational(Rational{max - 1, max})), 0);
}

}  // namespace
}  // namespace tally
