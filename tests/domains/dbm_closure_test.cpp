/*
 * Checks the closure of difference-bound matrices, and its cheaper variants, against hand-computed
 * results and against each other. A matrix is a flat row-major vector where element i * n + j
 * bounds x_i - x_j from above, the weight of edge i -> j, so closing it means finding all shortest
 * paths. The algorithms write in place, so tests copy an input they still need. In the random
 * tests dbm_closure::close is the reference whose verdict and matrix add_edge, add_edge_exact and
 * close_widened must reproduce.
 */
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
  // Rows are appended without a length check, so callers must pass n rows of n elements for the i
  // * n + j indexing to hold.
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
    // Compared only when consistent; the inconsistent cases leave it empty because the matrix is
    // not checked after a failed closure.
    std::string closed;
  };
  // In the cycle of four the edges 0->1, 1->2, 2->3, 3->0 weigh 4, 1, 2, 1, so row 1 closes to
  // 1+2+1 = 4 in column 0 and 1+2 = 3 in column 3. A cycle is refused only below zero: -2+1 fails,
  // -2+2 passes.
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

// Tightening one constraint and closing again, fully or through the new
// edge only (both ways), gives the same matrix.
TEST(DbmClosure, OneNewEdgeOnASmallGraph) {
  Cells m = cells({{0, 4, kInf, kInf}, {kInf, 0, 1, kInf}, {kInf, kInf, 0, 2}, {1, kInf, kInf, 0}});
  ASSERT_TRUE(dbm_closure::close(m.data(), 4));
  Cells a = m, b = m, c = m;
  // Element (2, 0) was 3, by way of index 3. At 1 it also shortens 1 -> 0 from 4 to 1+1 = 2 and 2
  // -> 1 from 7 to 1+4 = 5.
  a[2 * 4 + 0] = Bound::finite(1);
  ASSERT_TRUE(dbm_closure::close(a.data(), 4));
  ASSERT_TRUE(dbm_closure::add_edge(b.data(), 4, 2, 0, Bound::finite(1)));
  dbm_closure::FlatCells flat{c.data(), 4};
  ASSERT_TRUE(dbm_closure::add_edge_exact(flat, 2, 0, Bound::finite(1)));
  EXPECT_EQ(text(a, 4), "0 4 5 7;2 0 1 3;1 5 0 2;1 5 6 0;");
  EXPECT_EQ(text(b, 4), text(a, 4));
  EXPECT_EQ(text(c, 4), text(a, 4));
  // x_0 - x_2 <= -6 closes the cycle 0 -> 2 -> 3 -> 0 below 0.
  Cells d = m;
  dbm_closure::FlatCells flat_d{d.data(), 4};
  // The path 2 -> 3 -> 0 weighs 3, so the cycle would weigh -3. Both calls share d, so the final
  // comparison with m covers both refusals.
  EXPECT_FALSE(dbm_closure::add_edge(d.data(), 4, 0, 2, Bound::finite(-6)));
  EXPECT_FALSE(dbm_closure::add_edge_exact(flat_d, 0, 2, Bound::finite(-6)));
  EXPECT_EQ(text(d, 4), text(m, 4));
}

TEST(DbmClosure, SumsAreExactBelowTheLimitPerIndex) {
  // The limit shrinks with the number of indices, here three, and is exclusive for both signs.
  const std::int64_t limit = (std::int64_t{1} << 61) / 3;
  struct Case {
    std::int64_t element;
    bool exact;
  };
  for (Case k : {Case{0, true}, Case{limit - 1, true}, Case{-(limit - 1), true}, Case{limit, false},
                 Case{-limit, false}, Case{std::numeric_limits<std::int64_t>::min(), false}}) {
    // The +infinity elements must not count as large values, or the exact cases would fail.
    Cells c = cells({{0, k.element, kInf}, {kInf, 0, kInf}, {kInf, kInf, 0}});
    EXPECT_EQ(dbm_closure::sums_are_exact(c.data(), 3), k.exact) << k.element;
  }
  EXPECT_TRUE(dbm_closure::sums_are_exact(nullptr, 0));
}

// A random closed consistent matrix of n indices with about `density` of
// its elements finite: x_i - x_j <= v_i - v_j + slack for random v and
// slack, so that no cycle is negative, then closed.
Cells random_closed(std::mt19937& rng, int n, double density, std::int64_t range) {
  // Around any cycle the differences v_i - v_j cancel and only the slacks remain, whose sum is
  // never negative; this is what makes the matrix consistent.
  std::vector<std::int64_t> v(static_cast<std::size_t>(n));
  // The cast comes before the subtraction because the draw is unsigned and could wrap below zero.
  // A range of 30 gives values in -15..15.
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

// Both closures agree on the verdict and, when consistent, on every element.
void expect_same_closure(Cells fast, bool fast_consistent, Cells full, int n, const std::string& what) {
  // full is a by-value copy, so closing it leaves the caller's matrix alone. A failed ASSERT ends
  // only this helper, not the caller's loop.
  bool full_consistent = dbm_closure::close(full.data(), n);
  ASSERT_EQ(fast_consistent, full_consistent) << what;
  if (full_consistent) {
    ASSERT_EQ(text(fast, n), text(full, n)) << what;
  }
}

// A widening of a closed matrix drops the bounds that grew to +infinity;
// closing only those gives the full closure's matrix.
TEST(DbmClosure, ClosingAWideningMatchesTheFullClosure) {
  std::mt19937 rng(5);
  for (int round = 0; round < 600; ++round) {
    const int n = 1 + static_cast<int>(rng() % 14);
    Cells old = random_closed(rng, n, (rng() % 4 + 1) / 4.0, 30);
    // Dropped: the elements of a few rows and columns, or scattered ones.
    std::vector<int> lines;
    for (int p = 0; p < n; ++p)
      if (rng() % 4 == 0) lines.push_back(p);
    // About one round in three drops scattered elements; the others drop about two thirds of the
    // elements in the chosen rows and columns.
    const bool scattered = rng() % 3 == 0;
    Cells widened = old;
    std::vector<std::pair<int, int>> dropped;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        bool in_line = std::find(lines.begin(), lines.end(), i) != lines.end() ||
                       std::find(lines.begin(), lines.end(), j) != lines.end();
        // Only finite elements count as dropped. The diagonal is not excluded, so a 0 there can go
        // too.
        bool drop = (scattered ? rng() % 5 == 0 : in_line && rng() % 3 != 0) && old[i * n + j].is_finite();
        if (!drop) continue;
        widened[i * n + j] = Bound::pinfty();
        dropped.emplace_back(i, j);
      }
    dbm_closure::Dropped d = dbm_closure::cover_dropped(n, dropped);
    Cells fast = widened;
    // flat points into fast's storage, so the result lands in fast while widened stays as input
    // for the reference.
    dbm_closure::FlatCells flat{fast.data(), n};
    bool consistent = dbm_closure::close_widened(flat, d);
    expect_same_closure(fast, consistent, widened, n, "round " + std::to_string(round));
  }
}

// Every dropped element has its row or its column in the cover, listed under
// it; the position with the most dropped elements comes first.
TEST(DbmClosure, CoverOfTheDroppedElements) {
  struct Case {
    const char* name;
    int n;
    std::vector<std::pair<int, int>> dropped;
    std::vector<int> cover;
  };
  // Ties go to the lower position: in "two rows" 0 and 3 each have four elements, so 0 comes
  // first, and 3 then covers the remaining (3, 1) and (3, 2).
  const Case cases[] = {
      {"nothing", 3, {}, {}},
      {"one element", 3, {{2, 0}}, {0}},
      {"a row and a column", 4, {{1, 0}, {1, 2}, {1, 3}, {0, 1}, {3, 1}}, {1}},
      {"a diagonal element", 2, {{1, 1}}, {1}},
      {"two rows", 4, {{0, 1}, {0, 2}, {0, 3}, {3, 0}, {3, 1}, {3, 2}}, {0, 3}},
      {"a matching", 4, {{0, 1}, {2, 3}}, {0, 2}},
  };
  for (const Case& k : cases) {
    dbm_closure::Dropped d = dbm_closure::cover_dropped(k.n, k.dropped);
    EXPECT_EQ(d.cover, k.cover) << k.name;
    // rows[c] and columns[c] belong to cover[c]; the sizes are asserted because the loop below
    // indexes all three together.
    ASSERT_EQ(d.rows.size(), d.cover.size()) << k.name;
    ASSERT_EQ(d.columns.size(), d.cover.size()) << k.name;
    for (auto [i, j] : k.dropped) {
      bool listed = false;
      for (std::size_t c = 0; c < d.cover.size(); ++c) {
        const auto &row = d.rows[c], &column = d.columns[c];
        if (d.cover[c] == i && std::find(row.begin(), row.end(), j) != row.end()) listed = true;
        if (d.cover[c] == j && std::find(column.begin(), column.end(), i) != column.end()) listed = true;
      }
      EXPECT_TRUE(listed) << k.name << ": " << i << ", " << j;
    }
  }
}

TEST(DbmClosure, AddingOneEdgeMatchesTheFullClosure) {
  std::mt19937 rng(9);
  for (int round = 0; round < 400; ++round) {
    int n = 2 + static_cast<int>(rng() % 9);
    Cells m = random_closed(rng, n, (rng() % 4 + 1) / 4.0, 20);
    // b never equals a: the offset 1 + draw runs over 1..n-1, and n >= 2 keeps the modulus above
    // zero. With n = 4, a = 3 and a draw of 2, b is 6 % 4 = 2.
    int a = static_cast<int>(rng() % n), b = static_cast<int>((a + 1 + rng() % (n - 1)) % n);
    Bound bound = Bound::finite(static_cast<std::int64_t>(rng() % 30) - 12);
    Cells fast = m, exact = m, full = m;
    // A bound looser than the present one must change nothing, hence the minimum in the reference.
    full[a * n + b] = Space::min(full[a * n + b], bound);
    bool consistent = dbm_closure::add_edge(fast.data(), n, a, b, bound);
    dbm_closure::FlatCells flat{exact.data(), n};
    ASSERT_EQ(dbm_closure::add_edge_exact(flat, a, b, bound), consistent);
    if (!consistent) {
      ASSERT_EQ(text(fast, n), text(m, n)) << "an inconsistent edge leaves the matrix as it was";
      ASSERT_EQ(text(exact, n), text(m, n)) << "an inconsistent edge leaves the matrix as it was";
    }
    expect_same_closure(fast, consistent, full, n, "round " + std::to_string(round));
    expect_same_closure(exact, consistent, full, n, "exact, round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace tally
