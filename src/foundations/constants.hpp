// Expression constants: a machine integer or a rational.
//
// The kind of a constant is never normalised: an operation on two Integer
// constants gives an Integer; an operation with a Rational operand converts
// the Integer one to i/1 and gives a Rational, even a whole one (Rational 2/1
// stays Rational and prints as 2). Equality (==) is structural, so Integer 2
// differs from Rational 2/1.
#pragma once

#include <cstdint>

#include "foundations/number_domain.hpp"
#include "foundations/rational.hpp"
#include "support/formatter.hpp"

namespace tally {

class Const {
 public:
  enum class Kind : unsigned char { Integer, Rational };

  // Integer 0.
  constexpr Const() = default;
  static constexpr Const integer(std::int64_t i) { return Const(Kind::Integer, Rational{i, 1}); }
  static constexpr Const rational(Rational r) { return Const(Kind::Rational, r); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_integer() const { return kind_ == Kind::Integer; }
  constexpr bool is_rational() const { return kind_ == Kind::Rational; }
  // The integer of an Integer constant (InvalidArgument for a Rational).
  std::int64_t integer() const;
  // The rational of a Rational constant, i/1 for an Integer i.
  constexpr const Rational& as_rational() const { return r_; }

  friend constexpr bool operator==(const Const&, const Const&) = default;

 private:
  constexpr Const(Kind k, Rational r) : kind_(k), r_(r) {}
  Kind kind_ = Kind::Integer;
  Rational r_{0, 1};
};

// Arithmetic and comparisons of constants, by the Integers and Rationals
// operations of the same names. It satisfies Domain.
struct Constants {
  using t = Const;

  // Lifting: intop on two Integers, rationalop otherwise (Integers converted).
  template <class IntOp, class RatOp>
  static Const unop(const IntOp& intop, const RatOp& ratop, const Const& c) {
    return c.is_integer() ? Const::integer(intop(c.integer())) : Const::rational(ratop(c.as_rational()));
  }
  template <class IntOp, class RatOp>
  static Const binop(const IntOp& intop, const RatOp& ratop, const Const& a, const Const& b) {
    if (a.is_integer() && b.is_integer()) return Const::integer(intop(a.integer(), b.integer()));
    return Const::rational(ratop(a.as_rational(), b.as_rational()));
  }
  template <class IntRel, class RatRel>
  static bool unrel(const IntRel& intrel, const RatRel& ratrel, const Const& c) {
    return c.is_integer() ? intrel(c.integer()) : ratrel(c.as_rational());
  }
  template <class IntRel, class RatRel>
  static bool binrel(const IntRel& intrel, const RatRel& ratrel, const Const& a, const Const& b) {
    if (a.is_integer() && b.is_integer()) return intrel(a.integer(), b.integer());
    return ratrel(a.as_rational(), b.as_rational());
  }

  static Const add(const Const& a, const Const& b);
  static Const sub(const Const& a, const Const& b);
  static Const neg(const Const& a);
  static Const mul(const Const& a, const Const& b);
  // Integers: truncated quotient, DivisionByZero on 0; Rationals: a zero
  // divisor throws InvalidArgument("Rational.inv: zero numerator").
  static Const div(const Const& a, const Const& b);
  // OperationUndefined("inv") for every Integer.
  static Const inv(const Const& a);
  static bool is_leq(const Const& a, const Const& b);
  static bool is_l(const Const& a, const Const& b);
  static bool is_eq(const Const& a, const Const& b);
  static bool is_nonnegative(const Const& a);
  static bool is_positive(const Const& a);
  static bool is_zero(const Const& a);
  static bool is_one(const Const& a);
  static bool is_minusone(const Const& a);
  static Const min(const Const& a, const Const& b);
  static Const max(const Const& a, const Const& b);
  static Const zero() { return Const::integer(0); }
  static Const one() { return Const::integer(1); }
  static void print(Formatter& f, const Const& c);
};

static_assert(Domain<Constants>);

// A total order on constants: every Integer before every Rational, each kind
// by value. Negative, zero or positive (only the sign is meaningful).
int compare_const(const Const& a, const Const& b);

}  // namespace tally
