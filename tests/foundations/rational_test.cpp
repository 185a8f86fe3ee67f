/*
 * Checks exact fractions in 64-bit fields, checked 64-bit integers, and those integers extended
 * with two infinities. What cannot be answered is expected as an exception: Failure when a result
 * does not fit, InvalidArgument or DivisionByZero for a zero divisor, OperationUndefined where the
 * operation has no meaning. The helper q normalises through Rational::make, whereas braces set the
 * fields directly, which lets the tests state raw expected forms and extreme operands.
 */
#include "foundations/rational.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "foundations/number_domain.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

Rational q(std::int64_t n, std::int64_t d) { return Rational::make(n, d); }

TEST(Rational, MakeGivesTheNormalForm) {
  struct Case {
    std::int64_t num, den, want_num, want_den;
    const char* text;
  };
  // The sign moves to the numerator and the common divisor is taken out: 3/-6 has divisor 3 and
  // becomes -1/2. Zero takes denominator 1, and a denominator of 1 is not printed.
  const Case cases[] = {
      {3, -6, -1, 2, "-1/2"}, {0, -5, 0, 1, "0"},       {4, 2, 2, 1, "2"},
      {-4, -6, 2, 3, "2/3"},  {7, 1, 7, 1, "7"},        {-9, 3, -3, 1, "-3"},
      {kMax, kMax, 1, 1, "1"}, {kMin, 2, kMin / 2, 1, "-4611686018427387904"},
  };
  for (const Case& c : cases) {
    Rational r = Rational::make(c.num, c.den);
    EXPECT_EQ(r.num, c.want_num) << c.num << "/" << c.den;
    EXPECT_EQ(r.den, c.want_den) << c.num << "/" << c.den;
    EXPECT_EQ(Rational::to_string(r), c.text);
  }
}

TEST(Rational, Arithmetic) {
  // 1/6 + 1/10 is 16/60, which reduces by 4 to 4/15.
  EXPECT_EQ(Rational::add(q(1, 6), q(1, 10)), q(4, 15));
  EXPECT_EQ(Rational::sub(q(1, 2), q(1, 2)), (Rational{0, 1}));
  EXPECT_EQ(Rational::mul(q(-3, 1), q(1, 6)), (Rational{-1, 2}));
  EXPECT_EQ(Rational::mul(q(-2, 1), q(1, 2)), (Rational{-1, 1}));
  EXPECT_EQ(Rational::to_string(Rational::mul(q(-2, 1), q(1, 2))), "-1");
  EXPECT_EQ(Rational::mul(q(0, 1), q(5, 7)), (Rational{0, 1}));
  // Swapping the fields of -2/3 gives 3/-2, so inv has to move the sign back to the numerator.
  EXPECT_EQ(Rational::inv(q(-2, 3)), (Rational{-3, 2}));
  EXPECT_EQ(Rational::inv(q(2, 3)), (Rational{3, 2}));
  EXPECT_EQ(Rational::neg(q(2, 3)), (Rational{-2, 3}));
  EXPECT_EQ(Rational::div(q(1, 2), q(-3, 4)), (Rational{-2, 3}));
  EXPECT_EQ(Rational::gcd(0, 7), 7);
  EXPECT_EQ(Rational::gcd(12, 18), 6);
  EXPECT_EQ(sprintf("%a", &Rational::print, q(-5, 10)), "-1/2");
}

TEST(Rational, Errors) {
  try {
    Rational::make(1, 0);
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.describe(), "Invalid_argument(\"Rational.make: zero denominator\")");
  }
  // The unary plus turns both lambdas into plain function pointers of one type, which the braced
  // list needs. Dividing by zero is expected to report inv's message, the same as inverting zero
  // directly.
  for (auto f : {+[] { Rational::inv(Rational{0, 1}); }, +[] { Rational::div(Rational{1, 2}, Rational{0, 1}); }}) {
    try {
      f();
      FAIL();
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(e.message(), "Rational.inv: zero numerator");
    }
  }
}

TEST(Rational, ResultsThatDoNotFitFailInsteadOfWrapping) {
  // True only for a Failure with this exact message; a normal return gives false, and an exception
  // of another type escapes and fails the test.
  auto overflows = [](auto f) {
    try {
      f();
    } catch (const Failure& e) {
      return e.message() == "integer overflow";
    }
    return false;
  };
  EXPECT_TRUE(overflows([] { Rational::add(Rational{kMax, 1}, Rational{1, 1}); }));
  // The exact sum is 5 * kMax / 6, already in lowest terms, so its numerator cannot fit.
  EXPECT_TRUE(overflows([] { Rational::add(Rational{kMax, 2}, Rational{kMax, 3}); }));
  EXPECT_TRUE(overflows([] { Rational::mul(Rational{kMax, 1}, Rational{2, 1}); }));
  // The negative range reaches one further than the positive one: -kMin is 2^63, which is kMax +
  // 1.
  EXPECT_TRUE(overflows([] { Rational::neg(Rational{kMin, 1}); }));
  EXPECT_TRUE(overflows([] { Rational::make(kMin, -1); }));
  // The inverse is -1/2^63 once the sign is moved, and that denominator does not fit.
  EXPECT_TRUE(overflows([] { Rational::inv(Rational{kMin, 1}); }));
  // Consecutive denominators share no factor, so the result needs their full product, near 2^126.
  EXPECT_TRUE(overflows([] { Rational::add(Rational{1, kMax}, Rational{1, kMax - 1}); }));
  // Exact intermediates: the normal form fits although the naive products do not.
  EXPECT_EQ(Rational::add(Rational{kMax, 2}, Rational{-kMax, 2}), (Rational{0, 1}));
  EXPECT_EQ(Rational::mul(Rational{kMax, 3}, Rational{3, kMax}), (Rational{1, 1}));
  // The common divisor is 2^63, itself too large for int64_t, yet the reduced value is plain 1.
  EXPECT_EQ(Rational::make(kMin, kMin), (Rational{1, 1}));
}

TEST(Rationals, ComparisonsDecideByTheExactSign) {
  EXPECT_TRUE(Rationals::is_leq(q(-1, 2), q(1, 3)));
  EXPECT_FALSE(Rationals::is_l(q(1, 3), q(1, 3)));
  EXPECT_TRUE(Rationals::is_one(q(2, 2)));
  EXPECT_TRUE(Rationals::is_eq(q(2, 4), q(1, 2)));
  // Cross products beyond 64 bits.
  EXPECT_TRUE(Rationals::is_l(Rational{kMax - 1, kMax}, Rational{kMax, kMax - 1}));
  // Subtracting the numerators to compare them would overflow here.
  EXPECT_TRUE(Rationals::is_l(Rational{kMin, 1}, Rational{kMax, 1}));
  EXPECT_FALSE(Rationals::is_positive(Rational{kMin, 3}));
  // Ties: min keeps the first operand, max the second (equal values are equal fields).
  EXPECT_EQ(Rationals::min(q(1, 2), q(2, 3)), q(1, 2));
  EXPECT_EQ(Rationals::max(q(1, 2), q(2, 3)), q(2, 3));
}

TEST(Integers, Operations) {
  EXPECT_EQ(Integers::div(7, 2), 3);
  // Division truncates towards zero: -3.5 becomes -3, not -4.
  EXPECT_EQ(Integers::div(-7, 2), -3);
  EXPECT_THROW(Integers::div(1, 0), DivisionByZero);
  // The quotient would be 2^63; the built-in division has undefined behaviour for this pair, so it
  // must be caught beforehand.
  EXPECT_THROW(Integers::div(kMin, -1), Failure);
  EXPECT_THROW(Integers::add(kMax, 1), Failure);
  EXPECT_THROW(Integers::mul(kMin, -1), Failure);
  EXPECT_THROW(Integers::neg(kMin), Failure);
  try {
    // Even 1, whose inverse is an integer, is refused.
    Integers::inv(1);
    FAIL();
  } catch (const OperationUndefined& e) {
    EXPECT_EQ(e.describe(), "Domain.OperationUndefined(\"inv\")");
  }
  EXPECT_EQ(sprintf("%a", &Integers::print, std::int64_t{-12}), "-12");
}

using Z = AddInfinitiesToGroup<Integers>;
using ZD = AddInfinitiesToDomain<Integers>;
const Z::t P = Z::t::pinfty();
const Z::t N = Z::t::ninfty();
Z::t v(std::int64_t x) { return Z::t::finite(x); }

// Returns the operation's name carried by the exception, or an empty string when nothing was
// thrown, so a missing exception fails the comparison.
std::string undefined_op(const std::function<void()>& f) {
  try {
    f();
  } catch (const OperationUndefined& e) {
    return e.message();
  }
  return "";
}

TEST(AddInfinitiesToGroup, SumsAndDifferences) {
  struct Case {
    Z::t a, b, result;
  };
  const Case sums[] = {{v(2), v(3), v(5)}, {P, v(3), P}, {v(5), P, P}, {N, v(3), N},
                       {v(5), N, N},       {P, P, P},    {N, N, N}};
  for (const Case& c : sums) EXPECT_EQ(Z::add(c.a, c.b), c.result);
  // An infinite first operand is kept; otherwise an infinite second one is negated, as in 5 - P =
  // N.
  const Case differences[] = {{v(2), v(3), v(-1)}, {P, v(3), P}, {v(5), P, N}, {N, v(3), N},
                              {v(5), N, P},        {P, N, P},    {N, P, N}};
  for (const Case& c : differences) EXPECT_EQ(Z::sub(c.a, c.b), c.result);
  EXPECT_EQ(undefined_op([] { Z::add(P, N); }), "add");
  EXPECT_EQ(undefined_op([] { Z::add(N, P); }), "add");
  // Subtracting an infinity from itself is the same undefined case as adding opposite infinities.
  EXPECT_EQ(undefined_op([] { Z::sub(P, P); }), "sub");
  EXPECT_EQ(undefined_op([] { Z::sub(N, N); }), "sub");
  EXPECT_EQ(Z::neg(P), N);
  EXPECT_EQ(Z::neg(v(4)), v(-4));
}

TEST(AddInfinitiesToGroup, OrderAndPrinting) {
  EXPECT_EQ(Z::min(P, v(3)), v(3));
  EXPECT_EQ(Z::min(v(3), N), N);
  EXPECT_EQ(Z::max(N, v(3)), v(3));
  EXPECT_EQ(Z::max(v(3), P), P);
  EXPECT_TRUE(Z::is_leq(N, N));
  EXPECT_FALSE(Z::is_l(N, N));
  EXPECT_TRUE(Z::is_l(N, v(0)));
  EXPECT_FALSE(Z::is_l(P, P));
  EXPECT_TRUE(Z::is_leq(P, P));
  EXPECT_FALSE(Z::is_leq(P, v(7)));
  EXPECT_FALSE(Z::is_leq(v(7), N));
  EXPECT_TRUE(Z::is_eq(P, P));
  EXPECT_FALSE(Z::is_eq(P, v(1)));
  EXPECT_TRUE(Z::is_nonnegative(P));
  EXPECT_FALSE(Z::is_positive(N));
  EXPECT_FALSE(Z::is_zero(P));
  EXPECT_EQ(sprintf("%a %a %a", &Z::print, P, &Z::print, N, &Z::print, v(-2)), "+~ -~ -2");
}

TEST(AddInfinitiesToDomain, ProductsAndQuotients) {
  EXPECT_EQ(ZD::mul(P, N), N);
  EXPECT_EQ(ZD::mul(N, N), P);
  EXPECT_EQ(ZD::mul(v(-2), P), P);  // the infinite operand, unchanged
  EXPECT_EQ(ZD::div(P, v(-2)), N);
  EXPECT_EQ(ZD::div(N, v(3)), N);
  // A finite value over an infinity is zero, while infinity over infinity is undefined.
  EXPECT_EQ(ZD::div(v(3), P), v(0));
  EXPECT_EQ(ZD::div(v(7), v(2)), v(3));
  EXPECT_THROW(ZD::div(P, v(0)), DivisionByZero);
  EXPECT_EQ(undefined_op([] { ZD::div(P, N); }), "div");
  EXPECT_EQ(ZD::inv(P), v(0));
  EXPECT_TRUE(ZD::is_one(v(1)));
  EXPECT_FALSE(ZD::is_one(P));
}

}  // namespace
}  // namespace tally
