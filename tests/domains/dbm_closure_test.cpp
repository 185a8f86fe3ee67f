#include "domains/dbm_closure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tally {
namespace {

using Cells = std::vector<Bound>;
constexpr std::int64_t kInf = std::numeric_limits<std::int64_t>::max();

// Rows of integers, kInf for +infinity.
Cells cells(const std::vector<std::vector<std::int64_t>>& rows) {
  Cells c;
  for (const auto& row : rows)
    for (std::int64_t x : row) c.push_back(x == kInf ? Bound::pinfty() : Bound::finite(x));
  return c;
}

std::string text(const Cells& c, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      Bound x = c[i * n + j];
      s += (j ? " " : "") + (x.is_finite() ? std::to_string(x.value()) : std::string("~"));
    }
    s += ";";
  }
  return s;
}

TEST(DbmClosure, FullClosureOnSmallGraphs) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::int64_t>> rows;
    bool consistent;
    std::string closed;
  };
  const Case cases[] = {
      {"one index", {{0}}, true, "0;"},
      {"a cycle of four",
       {{0, 4, kInf, kInf}, {kInf, 0, 1, kInf}, {kInf, kInf, 0, 2}, {1, kInf, kInf, 0}},
       true,
       "0 4 5 7;4 0 1 3;3 7 0 2;1 5 6 0;"},
      {"no edges", {{0, kInf}, {kInf, 0}}, true, "0 ~;~ 0;"},
      {"a negative cycle", {{0, -2}, {1, 0}}, false, ""},
      {"a negative self-loop", {{-1}}, false, ""},
      {"a zero cycle", {{0, -2}, {2, 0}}, true, "0 -2;2 0;"},
  };
  for (const Case& k : cases) {
    Cells c = cells(k.rows);
    int n = static_cast<int>(k.rows.size());
    EXPECT_EQ(dbm_closure::close(c.data(), n), k.consistent) << k.name;
    if (k.consistent) {
      EXPECT_EQ(text(c, n), k.closed) << k.name;
    }
  }
}

// Tightening the constraints of one index and closing again, fully or
// around that index, gives the same matrix.
TEST(DbmClosure, AroundOneIndexOnASmallGraph) {
  Cells m = cells({{0, 4, kInf, kInf}, {kInf, 0, 1, kInf}, {kInf, kInf, 0, 2}, {1, kInf, kInf, 0}});
  ASSERT_TRUE(dbm_closure::close(m.data(), 4));
  Cells a = m, b = m;
  a[2 * 4 + 0] = b[2 * 4 + 0] = Bound::finite(1);
  ASSERT_TRUE(dbm_closure::close(a.data(), 4));
  ASSERT_TRUE(dbm_closure::close_around(b.data(), 4, 2));
  EXPECT_EQ(text(a, 4), "0 4 5 7;2 0 1 3;1 5 0 2;1 5 6 0;");
  EXPECT_EQ(text(b, 4), text(a, 4));
}

TEST(DbmClosure, SumsAreExactBelowTheLimitPerIndex) {
  const std::int64_t limit = (std::int64_t{1} << 61) / 3;
  struct Case {
    std::int64_t element;
    bool exact;
  };
  for (Case k : {Case{0, true}, Case{limit - 1, true}, Case{-(limit - 1), true}, Case{limit, false},
                 Case{-limit, false}, Case{std::numeric_limits<std::int64_t>::min(), false}}) {
    Cells c = cells({{0, k.element, kInf}, {kInf, 0, kInf}, {kInf, kInf, 0}});
    EXPECT_EQ(dbm_closure::sums_are_exact(c.data(), 3), k.exact) << k.element;
  }
  EXPECT_TRUE(dbm_closure::sums_are_exact(nullptr, 0));
}

// A random closed consistent matrix of n indices with about `density` of
// its elements finite: x_i - x_j <= v_i - v_j + slack for random v and
// slack, so that no cycle is negative, then closed.
Cells random_closed(std::mt19937& rng, int n, double density, std::int64_t range) {
  std::vector<std::int64_t> v(static_cast<std::size_t>(n));
  for (auto& x : v) x = static_cast<std::int64_t>(rng() % (range + 1)) - range / 2;
  Cells c(static_cast<std::size_t>(n) * n, Bound::pinfty());
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (i == j)
        c[i * n + j] = Bound::finite(0);
      else if (u(rng) < density)
        c[i * n + j] = Bound::finite(v[i] - v[j] + static_cast<std::int64_t>(rng() % (range / 2 + 1)));
  EXPECT_TRUE(dbm_closure::close(c.data(), n));
  return c;
}

// Row and column p of m replaced by random bounds, some tighter and some
// looser than they were.
void scramble(std::mt19937& rng, Cells& m, int n, int p, std::int64_t range) {
  for (int k = 0; k < n; ++k)
    for (Bound* e : {&m[p * n + k], &m[k * n + p]}) {
      switch (rng() % 4) {
        case 0: *e = Bound::pinfty(); break;
        case 1: *e = Bound::finite(static_cast<std::int64_t>(rng() % (range + 1)) - range / 4); break;
        case 2:
          if (e->is_finite()) *e = Bound::finite(e->value() - static_cast<std::int64_t>(rng() % 3));
          break;
        default: break;
      }
    }
  if (rng() % 4 == 0) m[p * n + p] = Bound::finite(0);
}

// Both closures agree on the verdict and, when consistent, on every element.
void expect_same_closure(Cells fast, bool fast_consistent, Cells full, int n, const std::string& what) {
  bool full_consistent = dbm_closure::close(full.data(), n);
  ASSERT_EQ(fast_consistent, full_consistent) << what;
  if (full_consistent) {
    ASSERT_EQ(text(fast, n), text(full, n)) << what;
  }
}

TEST(DbmClosure, AroundOneIndexMatchesTheFullClosure) {
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    int n = 1 + static_cast<int>(rng() % 9);
    double density = (rng() % 4 + 1) / 4.0;
    Cells m = random_closed(rng, n, density, 20);
    int p = static_cast<int>(rng() % n);
    scramble(rng, m, n, p, 20);
    Cells fast = m;
    bool consistent = dbm_closure::close_around(fast.data(), n, p);
    expect_same_closure(fast, consistent, m, n, "round " + std::to_string(round));
  }
}

TEST(DbmClosure, ExceptSomeIndicesMatchesTheFullClosure) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    int n = 1 + static_cast<int>(rng() % 12);
    Cells m = random_closed(rng, n, (rng() % 4 + 1) / 4.0, 30);
    std::vector<int> open;
    for (int p = 0; p < n; ++p)
      if (rng() % 3 == 0) open.push_back(p);
    std::shuffle(open.begin(), open.end(), rng);
    for (int p : open) scramble(rng, m, n, p, 30);
    Cells fast = m;
    bool consistent = dbm_closure::close_except(fast.data(), n, open);
    expect_same_closure(fast, consistent, m, n, "round " + std::to_string(round));
  }
}

TEST(DbmClosure, AddingOneEdgeMatchesTheFullClosure) {
  std::mt19937 rng(9);
  for (int round = 0; round < 400; ++round) {
    int n = 2 + static_cast<int>(rng() % 9);
    Cells m = random_closed(rng, n, (rng() % 4 + 1) / 4.0, 20);
    int a = static_cast<int>(rng() % n), b = static_cast<int>((a + 1 + rng() % (n - 1)) % n);
    Bound bound = Bound::finite(static_cast<std::int64_t>(rng() % 30) - 12);
    Cells fast = m, full = m;
    full[a * n + b] = Space::min(full[a * n + b], bound);
    bool consistent = dbm_closure::add_edge(fast.data(), n, a, b, bound);
    if (!consistent) {
      ASSERT_EQ(text(fast, n), text(m, n)) << "an inconsistent edge leaves the matrix as it was";
    }
    expect_same_closure(fast, consistent, full, n, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace tally
