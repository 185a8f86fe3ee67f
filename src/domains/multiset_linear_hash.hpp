// An additive hash of the linear expressions that name singletons and
// subscripts, modulo the prime 2^61 - 1:
//
//   H (plus (e1, e2)) = H (e1) + H (e2)      for every e1, e2 with a hash,
//   compare_expression (a, b) = 0  implies  H (a) = H (b).
//
// A sum is the sum of its coefficients times the hashes of its terms plus
// its constant (a constant hashes to its value), which is what `plus` keeps
// when it merges the terms of two sums; any other term (a variable, an array
// cell, a product, a quotient, "?") hashes by its structure. So when no
// expression of a set has the hash H (e) + H (t), plus (e, t) compares equal
// to none of them and need not be built to be looked up.
//
// Only expressions whose constants and coefficients are integers get a hash;
// `small` ones (every constant and coefficient within 2^40 in magnitude) add
// up without any overflow in `plus`, so that skipping a sum of two small
// expressions skips no error either.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "foundations/linear_expression.hpp"
#include "support/depth_guard.hpp"

namespace tally {

class LinearHash {
 public:
  using LE = LinearExpression<StdIdentificator>;
  using Expr = LE::Expression;
  static constexpr std::uint64_t kPrime = (std::uint64_t(1) << 61) - 1;

  struct Result {
    std::uint64_t hash;
    bool small;
  };

  // The hash of e, if its constants are integers within 2^62.
  static std::optional<Result> of(const Expr& e) {
    bool small = true;
    auto h = walk(e, small);
    if (!h) return std::nullopt;
    return Result{*h, small};
  }

  // A hash with its two flags in one word (hashes are below 2^61): what
  // tables of many hashes keep.
  class Packed {
   public:
    Packed() = default;
    explicit Packed(const std::optional<Result>& r)
        : bits_(r ? r->hash | kKnown | (r->small ? kSmallBit : 0) : 0) {}
    bool known() const { return (bits_ & kKnown) != 0; }
    bool small() const { return (bits_ & kSmallBit) != 0; }
    std::uint64_t hash() const { return bits_ & ~(kKnown | kSmallBit); }

   private:
    static constexpr std::uint64_t kKnown = std::uint64_t(1) << 63, kSmallBit = std::uint64_t(1) << 62;
    std::uint64_t bits_ = 0;
  };

  static std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t s = a + b;
    return s >= kPrime ? s - kPrime : s;
  }

 private:
  static constexpr std::int64_t kSmall = std::int64_t(1) << 40;
  static constexpr std::int64_t kLarge = std::int64_t(1) << 62;

  static std::uint64_t mul(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * b) % kPrime);
  }
  static std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return (x ^ (x >> 31)) % kPrime;
  }
  // An integer constant as a residue; none for a rational or a huge one.
  static std::optional<std::uint64_t> constant(const Const& c, bool& small) {
    if (!c.is_integer()) return std::nullopt;
    const std::int64_t v = c.integer();
    if (v > kLarge || v < -kLarge) return std::nullopt;
    if (v > kSmall || v < -kSmall) small = false;
    return v >= 0 ? std::uint64_t(v) : kPrime - std::uint64_t(-v);
  }

  // Leaves take no guarded frame: only the walks into subterms nest.
  static std::optional<std::uint64_t> walk(const Expr& e, bool& small) {
    switch (e.kind()) {
      case LE::ExpressionKind::Value: {
        const LE::Value& v = *e.as_value();
        if (v.is_const()) return constant(*v.as_const(), small);
        if (v.is_variable()) return mix(0x1000003ULL ^ (std::uint64_t(std::hash<Symbol>{}(v.name())) << 8));
        if (v.is_array()) {
          DepthGuard depth;
          auto i = walk(v.index(), small);
          if (!i) return std::nullopt;
          return mix(mix(0x2000005ULL ^ (std::uint64_t(std::hash<Symbol>{}(v.name())) << 8)) ^ *i);
        }
        return mix(0x3000007ULL);  // "?"
      }
      case LE::ExpressionKind::Sum: {
        DepthGuard depth;
        const LE::Sum& s = *e.as_sum();
        auto total = constant(s.constant(), small);
        if (!total) return std::nullopt;
        for (const LE::Term& t : s.terms()) {
          auto c = constant(t.coefficient, small);
          auto h = walk(t.term, small);
          if (!c || !h) return std::nullopt;
          *total = add(*total, mul(*c, *h));
        }
        return total;
      }
      case LE::ExpressionKind::Mul:
      case LE::ExpressionKind::Div: {
        DepthGuard depth;
        auto l = walk(e.left(), small);
        auto r = walk(e.right(), small);
        if (!l || !r) return std::nullopt;
        const std::uint64_t tag = e.kind() == LE::ExpressionKind::Mul ? 0x4000009ULL : 0x500000bULL;
        return mix(mix(tag ^ *l) ^ *r);
      }
    }
    return std::nullopt;
  }
};

}  // namespace tally
