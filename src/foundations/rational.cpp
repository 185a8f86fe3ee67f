/*
 * Exact arithmetic on 64-bit fractions in normal form: positive denominator, no common factor,
 * zero as 0/1. Operations assume operands already in that form and do not check it; make
 * establishes it for arbitrary integers. Sums and products are formed in 128 bits and narrowed
 * last, so they throw Failure only when the reduced result does not fit.
 */
#include "foundations/rational.hpp"

#include <limits>

#include "support/errors.hpp"

namespace tally {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

[[noreturn]] void overflow() { throw Failure("integer overflow"); }

// Casting before negating keeps the negation in unsigned arithmetic, which is defined for every
// value.
u128 magnitude(i128 v) { return v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v); }

// Euclid's algorithm; 64-bit steps as soon as both operands fit.
u128 gcd_u128(u128 a, u128 b) {
  if (a < b) std::swap(a, b);
  while (b != 0 && (a >> 64) != 0) {
    u128 r = a % b;
    a = b;
    b = r;
  }
  auto x = static_cast<std::uint64_t>(a), y = static_cast<std::uint64_t>(b);
  while (y != 0) {
    std::uint64_t r = x % y;
    x = y;
    y = r;
  }
  return x;
}

std::int64_t narrow(i128 v) {
  if (v < kMin || v > kMax) overflow();
  return static_cast<std::int64_t>(v);
}

// The normal form of n/d, d != 0, computed exactly.
Rational normalize(i128 n, i128 d) {
  // The sign moves to the numerator, so 6/-4 becomes -6/4 and then, divided by 2, -3/2. compare
  // depends on positive denominators.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  if (n == 0) return Rational{0, 1};
  u128 g = gcd_u128(magnitude(n), static_cast<u128>(d));
  if (g != 1) {
    n /= static_cast<i128>(g);
    d /= static_cast<i128>(g);
  }
  return Rational{narrow(n), narrow(d)};
}

}  // namespace

// Never negative; gcd(0, 0) is 0. Two INT64_MIN operands, or one with 0, give 2^63, which
// overflows.
std::int64_t Rational::gcd(std::int64_t a, std::int64_t b) {
  u128 g = gcd_u128(magnitude(a), magnitude(b));
  if (g > static_cast<u128>(kMax)) overflow();
  return static_cast<std::int64_t>(g);
}

Rational Rational::make(std::int64_t num, std::int64_t den) {
  if (den == 0) throw InvalidArgument("Rational.make: zero denominator");
  return normalize(num, den);
}

Rational Rational::inv(const Rational& x) {
  if (x.num == 0) throw InvalidArgument("Rational.inv: zero numerator");
  if (x.num > 0) return Rational{x.den, x.num};
  if (x.num == kMin) overflow();
  // Swapping keeps lowest terms; both signs flip so the denominator stays positive, which is
  // impossible for INT64_MIN.
  return Rational{-x.den, -x.num};
}

Rational Rational::neg(const Rational& x) {
  if (x.num == kMin) overflow();
  return Rational{-x.num, x.den};
}

Rational Rational::add(const Rational& x, const Rational& y) {
  if (x.den == 1 && y.den == 1) {
    std::int64_t s;
    if (__builtin_add_overflow(x.num, y.num, &s)) overflow();
    return Rational{s, 1};
  }
  i128 g = gcd_u128(static_cast<u128>(x.den), static_cast<u128>(y.den));
  // For 1/4 + 1/6, g is 2, n is 1*3 + 1*2 = 5 and the denominator 2*6 = 12. Each product stays
  // below 2^126 in size, so the sum fits in 128 bits.
  i128 n = static_cast<i128>(x.num) * (y.den / g) + static_cast<i128>(y.num) * (x.den / g);
  return normalize(n, static_cast<i128>(x.den / g) * y.den);
}

// Not written as add(x, neg(y)): neg throws on a numerator of INT64_MIN even where the difference
// fits, as in -1 - INT64_MIN.
Rational Rational::sub(const Rational& x, const Rational& y) {
  if (x.den == 1 && y.den == 1) {
    std::int64_t s;
    if (__builtin_sub_overflow(x.num, y.num, &s)) overflow();
    return Rational{s, 1};
  }
  i128 g = gcd_u128(static_cast<u128>(x.den), static_cast<u128>(y.den));
  i128 n = static_cast<i128>(x.num) * (y.den / g) - static_cast<i128>(y.num) * (x.den / g);
  return normalize(n, static_cast<i128>(x.den / g) * y.den);
}

Rational Rational::mul(const Rational& x, const Rational& y) {
  // Cross-cancelling keeps the result in normal form.
  i128 gx = gcd_u128(magnitude(x.num), static_cast<u128>(y.den));
  i128 gy = gcd_u128(magnitude(y.num), static_cast<u128>(x.den));
  // For 2/3 * 3/4, gx is 2 and gy is 3, leaving 1/2 with no normalize call.
  i128 n = (x.num / gx) * (y.num / gy);
  i128 d = (x.den / gy) * (y.den / gx);
  if (n == 0) return Rational{0, 1};
  return Rational{narrow(n), narrow(d)};
}

Rational Rational::div(const Rational& x, const Rational& y) {
  if (y.num == 0) throw InvalidArgument("Rational.inv: zero numerator");
  // x * (1/y) computed exactly, so that inverting y = INT64_MIN/d does not fail
  // when the quotient itself fits.
  i128 n = static_cast<i128>(x.num) * y.den;
  i128 d = static_cast<i128>(x.den) * y.num;
  return normalize(n, d);
}

// Cross-multiplying preserves the order because denominators are positive; 128-bit products cannot
// overflow.
int Rational::compare(const Rational& x, const Rational& y) {
  i128 l = static_cast<i128>(x.num) * y.den;
  i128 r = static_cast<i128>(y.num) * x.den;
  return l < r ? -1 : (l > r ? 1 : 0);
}

std::string Rational::to_string(const Rational& x) {
  if (x.den == 1) return std::to_string(x.num);
  return std::to_string(x.num) + "/" + std::to_string(x.den);
}

void Rational::print(Formatter& f, const Rational& x) { f.print_string(to_string(x)); }

}  // namespace tally
