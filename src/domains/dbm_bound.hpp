// Bounds of the zone matrices: 64-bit integers completed by +infinity.
//
// `Space` is the weighting of the zone closure. Its sums never overflow: a
// sum too large becomes +infinity and one too small the most negative
// bound, so an upper bound is only ever rounded up. The largest 64-bit
// integer stands for +infinity and is no finite bound.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "support/format.hpp"

namespace tally {

class Bound {
 public:
  static constexpr std::int64_t kInfinity = std::numeric_limits<std::int64_t>::max();
  static constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  static constexpr std::int64_t kMax = kInfinity - 1;

  // +infinity.
  constexpr Bound() = default;
  static constexpr Bound pinfty() { return Bound(); }
  // A finite bound; n must not be kInfinity.
  static constexpr Bound finite(std::int64_t n) { return Bound(n); }
  // A finite bound when n is one.
  static constexpr std::optional<Bound> of(__int128 n) {
    if (n < kMin || n > kMax) return std::nullopt;
    return Bound(static_cast<std::int64_t>(n));
  }

  constexpr bool is_finite() const { return v_ != kInfinity; }
  constexpr bool is_pinfty() const { return v_ == kInfinity; }
  // The finite value (only for finite bounds).
  constexpr std::int64_t value() const { return v_; }
  // The stored integer, kInfinity for +infinity, and back.
  constexpr std::int64_t raw() const { return v_; }
  static constexpr Bound from_raw(std::int64_t v) { return Bound(v); }

  friend constexpr bool operator==(Bound, Bound) = default;
  // Bounds compare as numbers, +infinity above every finite bound.
  friend constexpr auto operator<=>(Bound a, Bound b) { return a.v_ <=> b.v_; }

 private:
  constexpr explicit Bound(std::int64_t v) : v_(v) {}
  std::int64_t v_ = kInfinity;
};

// The operations of the bounds, as the closure and the domain use them.
struct Space {
  using t = Bound;
  static constexpr Bound zero() { return Bound::finite(0); }
  static constexpr Bound pinfty() { return Bound::pinfty(); }
  // Saturating: +infinity absorbs, an overflow rounds up.
  static constexpr Bound add(Bound a, Bound b) {
    if (!a.is_finite() || !b.is_finite()) return Bound::pinfty();
    std::int64_t r;
    if (__builtin_add_overflow(a.value(), b.value(), &r))
      return a.value() > 0 ? Bound::pinfty() : Bound::finite(Bound::kMin);
    return r == Bound::kInfinity ? Bound::pinfty() : Bound::finite(r);
  }
  // min(x, add(finite, b)), without branches for the closure's inner loops.
  static constexpr Bound relax(Bound x, Bound finite, Bound b) {
    std::int64_t s = 0;
    bool overflow = __builtin_add_overflow(finite.raw(), b.raw(), &s);
    bool infinite = !b.is_finite() || (overflow && finite.raw() > 0);
    s = infinite ? Bound::kInfinity : overflow ? Bound::kMin : s;
    return Bound::from_raw(s < x.raw() ? s : x.raw());
  }
  static constexpr Bound min(Bound a, Bound b) { return b < a ? b : a; }
  static constexpr Bound max(Bound a, Bound b) { return a < b ? b : a; }
  static constexpr bool is_leq(Bound a, Bound b) { return a <= b; }
  static constexpr bool is_l(Bound a, Bound b) { return a < b; }
  static constexpr bool is_eq(Bound a, Bound b) { return a == b; }
  // "+~" for +infinity, the decimal value otherwise.
  static void print(Formatter& f, const Bound& b) {
    if (b.is_finite())
      fprintf(f, "%d", static_cast<long long>(b.value()));
    else
      fprintf(f, "%s", "+~");
  }
};

}  // namespace tally
