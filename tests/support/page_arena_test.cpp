// The page arena: aligned, disjoint allocations across blocks of any size,
// and the standard containers drawing from it.
#include "support/page_arena.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace tally {
namespace {

TEST(PageArena, AllocationsAreAlignedAndDisjoint) {
  struct Case {
    std::size_t bytes;
    std::size_t align;
  };
  // Small ones fill blocks; the large ones need blocks bigger than the first
  // and than the largest.
  const Case cases[] = {{1, 1}, {3, 2}, {8, 8}, {24, 8}, {104, 8}, {7, 16}, {4096, 64},
                        {100000, 8}, {1, 4096}, {(std::size_t{17} << 20) + 5, 16}, {40, 8}};
  PageArena arena;
  std::vector<std::pair<unsigned char*, std::size_t>> taken;
  for (int round = 0; round < 300; ++round) {
    for (const Case& c : cases) {
      if (c.bytes > 1000000 && round % 100 != 0) continue;
      auto* p = static_cast<unsigned char*>(arena.allocate(c.bytes, c.align));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u) << c.bytes << " " << c.align;
      std::memset(p, static_cast<int>(taken.size() % 251), c.bytes);
      taken.emplace_back(p, c.bytes);
    }
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const auto& [p, n] = taken[i];
    for (std::size_t k : {std::size_t{0}, n / 2, n - 1}) ASSERT_EQ(p[k], i % 251) << i;
  }
  EXPECT_GE(arena.mapped(), std::size_t{3} * (std::size_t{17} << 20));
}

// Positions grow with every allocation, across blocks; giving back the pages
// of a run leaves what lies before and after it as it was.
TEST(PageArena, ReleasedRunsLeaveTheRestIntact) {
  PageArena arena;
  EXPECT_EQ(arena.position(), 0u);
  struct Piece {
    unsigned char* p;
    std::size_t before, after;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < 60000; ++i) {
    std::size_t n = 8 + i % 120;
    std::size_t before = arena.position();
    auto* p = static_cast<unsigned char*>(arena.allocate(n, 8));
    std::size_t after = arena.position();
    ASSERT_LE(before + n, after) << i;
    if (!pieces.empty()) {
      ASSERT_LE(pieces.back().after, before) << i;
    }
    std::memset(p, static_cast<int>(i % 251), n);
    pieces.push_back(Piece{p, before, after});
  }
  ASSERT_GT(arena.mapped(), std::size_t{4} << 20);  // several blocks
  // Three runs given back, one of them within a single page.
  const std::pair<std::size_t, std::size_t> runs[] = {{100, 20000}, {20010, 20012}, {30000, 50000}};
  for (const auto& [from, to] : runs) arena.release(pieces[from].before, pieces[to].before);
  auto released = [&](std::size_t i) {
    for (const auto& [from, to] : runs)
      if (from <= i && i < to) return true;
    return false;
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (released(i)) continue;
    std::size_t n = 8 + i % 120;
    ASSERT_EQ(pieces[i].p[0], i % 251) << i;
    ASSERT_EQ(pieces[i].p[n - 1], i % 251) << i;
  }
}

TEST(PageArena, StandardContainers) {
  PageArena arena;
  {
    std::deque<std::string, ArenaAllocator<std::string>> d{ArenaAllocator<std::string>(&arena)};
    std::vector<int, ArenaAllocator<int>> v{ArenaAllocator<int>(&arena)};
    for (int i = 0; i < 100000; ++i) {
      d.emplace_back("a name longer than the small buffer " + std::to_string(i));
      v.push_back(i);
    }
    for (int i = 0; i < 100000; i += 997) {
      EXPECT_EQ(d[static_cast<std::size_t>(i)], "a name longer than the small buffer " + std::to_string(i));
      EXPECT_EQ(v[static_cast<std::size_t>(i)], i);
    }
  }
  EXPECT_GT(arena.mapped(), 0u);
  PageArena empty;
  EXPECT_EQ(empty.mapped(), 0u);
}

}  // namespace
}  // namespace tally
