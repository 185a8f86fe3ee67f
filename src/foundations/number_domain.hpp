// Number types and their common interfaces.
//
// A number type is a component: a struct with a nested value type `t` and
// static operations. `OrderedGroup` and `Domain` are the two interfaces;
// `Integers` and `Rationals` implement `Domain`; `AddInfinitiesToGroup` and
// `AddInfinitiesToDomain` complete any such type with plus and minus infinity
// (values of `Extended<t>`).
//
// Integers are 64-bit. An exact result that does not fit throws
// Failure("integer overflow"); comparisons never overflow.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

#include "foundations/rational.hpp"
#include "support/errors.hpp"
#include "support/formatter.hpp"

namespace tally {

template <class D>
concept OrderedGroup = requires(const typename D::t& a, const typename D::t& b, Formatter& f) {
  { D::zero() } -> std::convertible_to<typename D::t>;
  { D::neg(a) } -> std::convertible_to<typename D::t>;
  { D::add(a, b) } -> std::convertible_to<typename D::t>;
  { D::sub(a, b) } -> std::convertible_to<typename D::t>;
  { D::is_zero(a) } -> std::convertible_to<bool>;
  { D::min(a, b) } -> std::convertible_to<typename D::t>;
  { D::max(a, b) } -> std::convertible_to<typename D::t>;
  { D::is_leq(a, b) } -> std::convertible_to<bool>;
  { D::is_l(a, b) } -> std::convertible_to<bool>;
  { D::is_eq(a, b) } -> std::convertible_to<bool>;
  { D::is_nonnegative(a) } -> std::convertible_to<bool>;
  { D::is_positive(a) } -> std::convertible_to<bool>;
  D::print(f, a);
};

template <class D>
concept Domain = OrderedGroup<D> && requires(const typename D::t& a, const typename D::t& b) {
  { D::one() } -> std::convertible_to<typename D::t>;
  { D::inv(a) } -> std::convertible_to<typename D::t>;
  { D::mul(a, b) } -> std::convertible_to<typename D::t>;
  { D::div(a, b) } -> std::convertible_to<typename D::t>;
  { D::is_one(a) } -> std::convertible_to<bool>;
};

// A number completed with the two infinities: V (a finite value), Pinfty,
// Ninfty. The value of an infinity is T{} and never read.
template <class T>
class Extended {
 public:
  enum class Kind : unsigned char { V, Pinfty, Ninfty };

  constexpr Extended() : kind_(Kind::V), value_() {}
  static constexpr Extended finite(T v) { return Extended(Kind::V, std::move(v)); }
  static constexpr Extended pinfty() { return Extended(Kind::Pinfty, T{}); }
  static constexpr Extended ninfty() { return Extended(Kind::Ninfty, T{}); }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_finite() const { return kind_ == Kind::V; }
  constexpr bool is_pinfty() const { return kind_ == Kind::Pinfty; }
  constexpr bool is_ninfty() const { return kind_ == Kind::Ninfty; }
  // The finite value; InvalidArgument on an infinity.
  const T& value() const {
    if (kind_ != Kind::V) throw InvalidArgument("Extended.value: infinite");
    return value_;
  }

  // Structural equality: the same infinity, or two finite values that are ==.
  friend constexpr bool operator==(const Extended& a, const Extended& b) {
    return a.kind_ == b.kind_ && (a.kind_ != Kind::V || a.value_ == b.value_);
  }

 private:
  constexpr Extended(Kind k, T v) : kind_(k), value_(std::move(v)) {}
  Kind kind_;
  T value_;
};

namespace number_detail {
[[noreturn]] inline void overflow() { throw Failure("integer overflow"); }
}  // namespace number_detail

// The 64-bit integers.
struct Integers {
  using t = std::int64_t;

  static t zero() { return 0; }
  static t neg(t a) {
    t r;
    if (__builtin_sub_overflow(t{0}, a, &r)) number_detail::overflow();
    return r;
  }
  static t add(t a, t b) {
    t r;
    if (__builtin_add_overflow(a, b, &r)) number_detail::overflow();
    return r;
  }
  static t sub(t a, t b) {
    t r;
    if (__builtin_sub_overflow(a, b, &r)) number_detail::overflow();
    return r;
  }
  static bool is_zero(t a) { return a == 0; }
  static t min(t a, t b) { return a <= b ? a : b; }
  static t max(t a, t b) { return a <= b ? b : a; }
  static bool is_leq(t a, t b) { return a <= b; }
  static bool is_l(t a, t b) { return a < b; }
  static bool is_eq(t a, t b) { return a == b; }
  static bool is_nonnegative(t a) { return a >= 0; }
  static bool is_positive(t a) { return a > 0; }
  static void print(Formatter& f, t a) { f.print_string(std::to_string(a)); }

  static t one() { return 1; }
  // No integer has an integer inverse: always OperationUndefined("inv").
  static t inv(t) { throw OperationUndefined("inv"); }
  static t mul(t a, t b) {
    t r;
    if (__builtin_mul_overflow(a, b, &r)) number_detail::overflow();
    return r;
  }
  // Quotient truncated toward zero; a zero divisor throws DivisionByZero.
  static t div(t a, t b) {
    if (b == 0) throw DivisionByZero();
    if (b == -1) return neg(a);
    return a / b;
  }
  static bool is_one(t a) { return a == 1; }
};

// The rationals, by the operations of Rational.
struct Rationals {
  using t = Rational;

  static t zero() { return Rational{0, 1}; }
  static t neg(const t& a) { return Rational::neg(a); }
  static t add(const t& a, const t& b) { return Rational::add(a, b); }
  static t sub(const t& a, const t& b) { return Rational::sub(a, b); }
  static bool is_zero(const t& a) { return a.num == 0; }
  // On a tie min returns the first operand, max the second.
  static t min(const t& a, const t& b) { return is_leq(a, b) ? a : b; }
  static t max(const t& a, const t& b) { return is_leq(a, b) ? b : a; }
  static bool is_leq(const t& a, const t& b) { return Rational::compare(a, b) <= 0; }
  static bool is_l(const t& a, const t& b) { return Rational::compare(a, b) < 0; }
  static bool is_eq(const t& a, const t& b) { return Rational::compare(a, b) == 0; }
  static bool is_nonnegative(const t& a) { return a.num >= 0; }
  static bool is_positive(const t& a) { return a.num > 0; }
  static void print(Formatter& f, const t& a) { Rational::print(f, a); }

  static t one() { return Rational{1, 1}; }
  static t inv(const t& a) { return Rational::inv(a); }
  static t mul(const t& a, const t& b) { return Rational::mul(a, b); }
  static t div(const t& a, const t& b) { return Rational::div(a, b); }
  static bool is_one(const t& a) { return a.num == a.den; }
};

// D completed with +infinity and -infinity. Sums and differences of opposite
// infinities have no result and throw OperationUndefined("add") or ("sub").
template <OrderedGroup D>
struct AddInfinitiesToGroup {
  using base = typename D::t;
  using t = Extended<base>;

  static t zero() { return t::finite(D::zero()); }
  static t neg(const t& x) {
    switch (x.kind()) {
      case t::Kind::Pinfty: return t::ninfty();
      case t::Kind::Ninfty: return t::pinfty();
      default: return t::finite(D::neg(x.value()));
    }
  }
  static t add(const t& x, const t& y) {
    if (x.is_finite() && y.is_finite()) return t::finite(D::add(x.value(), y.value()));
    if ((x.is_pinfty() && y.is_ninfty()) || (x.is_ninfty() && y.is_pinfty()))
      throw OperationUndefined("add");
    return x.is_finite() ? y : x;
  }
  static t sub(const t& x, const t& y) {
    if (x.is_finite() && y.is_finite()) return t::finite(D::sub(x.value(), y.value()));
    if ((x.is_pinfty() && y.is_pinfty()) || (x.is_ninfty() && y.is_ninfty()))
      throw OperationUndefined("sub");
    if (!x.is_finite()) return x;                     // +inf - y, -inf - y
    return y.is_pinfty() ? t::ninfty() : t::pinfty();  // a - +inf, a - -inf
  }
  static bool is_zero(const t& x) { return x.is_finite() && D::is_zero(x.value()); }
  static t min(const t& x, const t& y) {
    if (x.is_ninfty() || y.is_ninfty()) return t::ninfty();
    if (x.is_pinfty()) return y;
    if (y.is_pinfty()) return x;
    return t::finite(D::min(x.value(), y.value()));
  }
  static t max(const t& x, const t& y) {
    if (x.is_pinfty() || y.is_pinfty()) return t::pinfty();
    if (x.is_ninfty()) return y;
    if (y.is_ninfty()) return x;
    return t::finite(D::max(x.value(), y.value()));
  }
  static bool is_leq(const t& x, const t& y) {
    if (x.is_ninfty()) return true;
    if (x.is_pinfty()) return y.is_pinfty();
    if (y.is_pinfty()) return true;
    if (y.is_ninfty()) return false;
    return D::is_leq(x.value(), y.value());
  }
  static bool is_l(const t& x, const t& y) {
    if (x.is_pinfty()) return false;
    if (x.is_ninfty()) return !y.is_ninfty();
    if (y.is_pinfty()) return true;
    if (y.is_ninfty()) return false;
    return D::is_l(x.value(), y.value());
  }
  static bool is_eq(const t& x, const t& y) {
    if (x.is_finite() && y.is_finite()) return D::is_eq(x.value(), y.value());
    return x.kind() == y.kind();
  }
  static bool is_nonnegative(const t& x) {
    return x.is_pinfty() || (x.is_finite() && D::is_nonnegative(x.value()));
  }
  static bool is_positive(const t& x) {
    return x.is_pinfty() || (x.is_finite() && D::is_positive(x.value()));
  }
  // "+~" and "-~" for the infinities.
  static void print(Formatter& f, const t& x) {
    if (x.is_pinfty()) f.print_string("+~");
    else if (x.is_ninfty()) f.print_string("-~");
    else D::print(f, x.value());
  }
};

// D completed with the infinities, with the field operations. The product of
// a finite value and an infinity is the infinite operand unchanged, whatever
// the finite value's sign.
template <Domain D>
struct AddInfinitiesToDomain : AddInfinitiesToGroup<D> {
  using group = AddInfinitiesToGroup<D>;
  using t = typename group::t;

  static t one() { return t::finite(D::one()); }
  static t inv(const t& x) { return x.is_finite() ? t::finite(D::inv(x.value())) : t::finite(D::zero()); }
  static t mul(const t& x, const t& y) {
    if (x.is_finite() && y.is_finite()) return t::finite(D::mul(x.value(), y.value()));
    if (!x.is_finite() && !y.is_finite()) return x.kind() == y.kind() ? t::pinfty() : t::ninfty();
    return x.is_finite() ? y : x;
  }
  static t div(const t& x, const t& y) {
    if (x.is_finite() && y.is_finite()) return t::finite(D::div(x.value(), y.value()));
    if (!x.is_finite() && !y.is_finite()) throw OperationUndefined("div");
    if (x.is_finite()) return t::finite(D::zero());
    if (D::is_zero(y.value())) throw DivisionByZero();
    return D::is_positive(y.value()) ? x : group::neg(x);
  }
  static bool is_one(const t& x) { return x.is_finite() && D::is_one(x.value()); }
};

static_assert(Domain<Integers>);
static_assert(Domain<Rationals>);
static_assert(OrderedGroup<AddInfinitiesToGroup<Integers>>);
static_assert(Domain<AddInfinitiesToDomain<Rationals>>);

}  // namespace tally
