/*
 * Checks sums, order, conversion and printing of 64-bit bounds at the ends of their range. The
 * largest 64-bit value marks infinity, so finite bounds run from -2^63 to 2^63 - 2. One table of
 * sums drives both add and relax, which must therefore agree on every saturated result.
 */
#include "domains/dbm_bound.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/format.hpp"

namespace tally {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// A sum out of range becomes a bound no smaller than the exact one: infinity past the top, kMin
// below the bottom. In range it is exact, as in kMin + (kMax - 1) = -2.
TEST(DbmBound, SumsSaturateUpwards) {
  const Bound inf = Bound::pinfty();
  struct Case {
    Bound a, b, want;
  } cases[] = {
      {Bound::finite(2), Bound::finite(3), Bound::finite(5)},
      {Bound::finite(-2), inf, inf},
      {inf, inf, inf},
      {Bound::finite(kMax - 1), Bound::finite(1), inf},     // lands on the infinity marker
      {Bound::finite(kMax - 1), Bound::finite(kMax - 1), inf},
      {Bound::finite(kMin), Bound::finite(-1), Bound::finite(kMin)},
      {Bound::finite(kMin), Bound::finite(kMin), Bound::finite(kMin)},
      {Bound::finite(kMin), Bound::finite(kMax - 1), Bound::finite(-2)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Space::add(c.a, c.b), c.want);
    EXPECT_EQ(Space::add(c.b, c.a), c.want);
    // relax(x, a, b) is min(x, a + b) for a finite a.
    for (Bound x : {Bound::finite(kMin), Bound::finite(-3), Bound::finite(kMax - 1), inf}) {
      // relax needs a finite first operand, so the pair of infinities is tested through add alone.
      if (c.a.is_finite()) {
        EXPECT_EQ(Space::relax(x, c.a, c.b), Space::min(x, c.want));
      }
      if (c.b.is_finite()) {
        EXPECT_EQ(Space::relax(x, c.b, c.a), Space::min(x, c.want));
      }
    }
  }
}

TEST(DbmBound, OrderAndRepresentableConstants) {
  EXPECT_TRUE(Space::is_l(Bound::finite(kMax - 1), Bound::pinfty()));
  EXPECT_TRUE(Space::is_leq(Bound::pinfty(), Bound::pinfty()));
  EXPECT_FALSE(Space::is_l(Bound::pinfty(), Bound::pinfty()));
  EXPECT_EQ(Space::min(Bound::finite(3), Bound::pinfty()), Bound::finite(3));
  EXPECT_EQ(Space::max(Bound::finite(3), Bound::pinfty()), Bound::pinfty());
  EXPECT_FALSE(Bound::of(kMax).has_value());
  // Widened first, because kMin - 1 would overflow in 64 bits.
  EXPECT_FALSE(Bound::of(static_cast<__int128>(kMin) - 1).has_value());
  EXPECT_EQ(Bound::of(kMin), Bound::finite(kMin));
  EXPECT_EQ(sprintf("%a %a", &Space::print, Bound::finite(-4), &Space::print, Bound::pinfty()), "-4 +~");
}

}  // namespace
}  // namespace tally
