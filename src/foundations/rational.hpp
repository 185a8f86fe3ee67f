// Exact rational numbers in normal form.
//
// Every value an operation returns has a positive denominator, a numerator
// and denominator without common factor, and zero as 0/1, so two rationals
// are equal exactly when both fields are equal (the defaulted ==).
//
// Numerators and denominators are 64-bit. Intermediate results are computed
// exactly in 128 bits; a normal form that does not fit in 64 bits throws
// Failure("integer overflow") instead of wrapping.
#pragma once

#include <cstdint>
#include <string>

#include "support/formatter.hpp"

namespace tally {

struct Rational {
  std::int64_t num = 0;
  std::int64_t den = 1;

  friend bool operator==(const Rational&, const Rational&) = default;

  // Euclid's algorithm on the magnitudes; gcd(0, n) = n. Throws
  // Failure("integer overflow") only for gcd(INT64_MIN, 0).
  static std::int64_t gcd(std::int64_t a, std::int64_t b);
  // The normal form of num/den. A zero denominator throws
  // InvalidArgument("Rational.make: zero denominator").
  static Rational make(std::int64_t num, std::int64_t den);
  // The rational n/1.
  static Rational of_int(std::int64_t n) { return Rational{n, 1}; }
  // 1/x; x = 0 throws InvalidArgument("Rational.inv: zero numerator").
  static Rational inv(const Rational& x);
  static Rational neg(const Rational& x);
  static Rational add(const Rational& x, const Rational& y);
  static Rational sub(const Rational& x, const Rational& y);
  static Rational mul(const Rational& x, const Rational& y);
  // mul x (inv y): a zero divisor throws as inv does.
  static Rational div(const Rational& x, const Rational& y);
  // The sign (-1, 0 or 1) of x - y, decided exactly.
  static int compare(const Rational& x, const Rational& y);
  // "n" when the denominator is 1, otherwise "n/d" (the sign on the numerator).
  static std::string to_string(const Rational& x);
  // Writes to_string x as one text token.
  static void print(Formatter& f, const Rational& x);
};

}  // namespace tally
