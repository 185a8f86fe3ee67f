/*
 * Arithmetic, order tests, printing and a total comparison for constants that are either integers
 * or rationals. Most operations hand the integer and the rational version of the same function to
 * a shared helper, together with the operands. The minus-one test, printing and `compare_const`
 * look at the constant directly instead.
 */
#include "foundations/constants.hpp"

#include <string>

#include "support/errors.hpp"

namespace tally {

// The value is the numerator of the stored rational, so the kind is checked first: a rational
// constant throws InvalidArgument, whatever its value.
std::int64_t Const::integer() const {
  if (kind_ != Kind::Integer) throw InvalidArgument("Const.integer: a rational constant");
  return r_.num;
}

Const Constants::add(const Const& a, const Const& b) { return binop(Integers::add, Rationals::add, a, b); }
Const Constants::sub(const Const& a, const Const& b) { return binop(Integers::sub, Rationals::sub, a, b); }
Const Constants::neg(const Const& a) { return unop(Integers::neg, Rationals::neg, a); }
Const Constants::mul(const Const& a, const Const& b) { return binop(Integers::mul, Rationals::mul, a, b); }
Const Constants::div(const Const& a, const Const& b) { return binop(Integers::div, Rationals::div, a, b); }
Const Constants::inv(const Const& a) { return unop(Integers::inv, Rationals::inv, a); }
bool Constants::is_leq(const Const& a, const Const& b) { return binrel(Integers::is_leq, Rationals::is_leq, a, b); }
bool Constants::is_l(const Const& a, const Const& b) { return binrel(Integers::is_l, Rationals::is_l, a, b); }
bool Constants::is_eq(const Const& a, const Const& b) { return binrel(Integers::is_eq, Rationals::is_eq, a, b); }
bool Constants::is_nonnegative(const Const& a) {
  return unrel(Integers::is_nonnegative, Rationals::is_nonnegative, a);
}
bool Constants::is_positive(const Const& a) { return unrel(Integers::is_positive, Rationals::is_positive, a); }
bool Constants::is_zero(const Const& a) { return unrel(Integers::is_zero, Rationals::is_zero, a); }
bool Constants::is_one(const Const& a) { return unrel(Integers::is_one, Rationals::is_one, a); }
// Tests both kinds through the rational view, without needing lowest terms: -1/1 and -3/3 both
// pass.
bool Constants::is_minusone(const Const& a) {
  const Rational& r = a.as_rational();
  return r.num == -r.den;
}
Const Constants::min(const Const& a, const Const& b) { return binop(Integers::min, Rationals::min, a, b); }
Const Constants::max(const Const& a, const Const& b) { return binop(Integers::max, Rationals::max, a, b); }

void Constants::print(Formatter& f, const Const& c) {
  // The kind test must come first, since `integer()` throws on a rational constant.
  if (c.is_integer()) f.print_string(std::to_string(c.integer()));
  else Rational::print(f, c.as_rational());
}

// Kind decides before value: integer 5 sorts before rational 1/2, and constants of different kinds
// never compare as 0.
int compare_const(const Const& a, const Const& b) {
  if (a.is_integer() != b.is_integer()) return a.is_integer() ? -1 : 1;
  return Rational::compare(a.as_rational(), b.as_rational());
}

}  // namespace tally
