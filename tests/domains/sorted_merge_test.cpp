/*
 * Checks place_sorted, which finds where the elements of one sorted list fall in another, first
 * for its answers and then for its cost. walked gives the expected positions by a linear walk over
 * fixed cases and over random lists from sorted_sample. The cost test wraps cmp in a counter and
 * compares the number of calls with a limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <set>
#include <vector>

#include "domains/sorted_merge.hpp"

namespace tally {
namespace {

int cmp(int x, int y) { return x < y ? -1 : (x > y ? 1 : 0); }

// The placement by a plain linear walk, for comparison.
Placement walked(const std::vector<int>& a, const std::vector<int>& b) {
  Placement out;
  // i carries over from one element of b to the next, which is right only while b is ascending.
  // For a = {1, 3, 5} and b = {2, 3, 6} the positions are 1, 1 and 3, and only the 3 is marked
  // equal.
  std::size_t i = 0;
  for (int x : b) {
    while (i < a.size() && a[i] < x) ++i;
    out.position.push_back(i);
    out.equal.push_back(i < a.size() && a[i] == x);
  }
  return out;
}

std::vector<int> sorted_sample(std::mt19937& rng, int count, int range) {
  // The set sorts the draws and drops repeats, so the list can be shorter than count.
  std::set<int> s;
  std::uniform_int_distribution<int> d(0, range - 1);
  for (int k = 0; k < count; ++k) s.insert(d(rng));
  return {s.begin(), s.end()};
}

TEST(SortedMerge, PlacementMatchesALinearWalk) {
  struct Case {
    std::vector<int> a, b;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{}, {1, 2}},
      {{1, 2}, {}},
      {{1, 3, 5}, {0, 1, 2, 3, 4, 5, 6}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {-1, 4, 8}},
      {{0, 2, 4, 6, 8, 10, 12, 14, 16}, {1, 3, 15, 17}},
  };
  for (const Case& c : cases) {
    const Placement p = place_sorted(c.a, c.b, cmp), w = walked(c.a, c.b);
    EXPECT_EQ(p.position, w.position);
    EXPECT_EQ(p.equal, w.equal);
  }
  std::mt19937 rng(15);
  for (int round = 0; round < 2000; ++round) {
    // The range cycles from 1 to 300: narrow ranges make the lists share many elements, wide ones
    // leave gaps.
    const int range = 1 + round % 300;
    const auto a = sorted_sample(rng, static_cast<int>(rng() % 200), range);
    const auto b = sorted_sample(rng, static_cast<int>(rng() % 40), range);
    const Placement p = place_sorted(a, b, cmp), w = walked(a, b);
    ASSERT_EQ(p.position, w.position) << "round " << round;
    ASSERT_EQ(p.equal, w.equal) << "round " << round;
  }
}

TEST(SortedMerge, FewComparisonsForAShortListOrAnEqualOne) {
  std::vector<int> a(4096);
  for (int k = 0; k < 4096; ++k) a[static_cast<std::size_t>(k)] = 2 * k;
  int calls = 0;
  auto counted = [&](int x, int y) {
    ++calls;
    return cmp(x, y);
  };
  // Four elements spread over 4096: a few dozen comparisons, not thousands.
  place_sorted(a, std::vector<int>{1000, 3001, 6000, 9000}, counted);
  // The limit is 104, or 26 calls per element; as 4096 is 2^12, a logarithmic search fits and a
  // walk does not.
  EXPECT_LE(calls, 4 * 2 * 13);
  // An equal list: one comparison per element.
  calls = 0;
  const Placement p = place_sorted(a, a, counted);
  EXPECT_EQ(calls, 4096);
  EXPECT_TRUE(std::all_of(p.equal.begin(), p.equal.end(), [](char e) { return e != 0; }));
}

}  // namespace
}  // namespace tally
