#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "domains/square_matrix.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

struct Ids {
  using t = int;
  static int compare(int a, int b) { return a - b; }
  static void print(Formatter& f, const int& x) { fprintf(f, "v%d", x); }
};

using SM = MappeSquareMatrix<Ids, long>;
static_assert(IndexedSquareMatrix<SM>);

constexpr long kInf = std::numeric_limits<long>::max();

std::string cells(const SM& m) {
  std::string s;
  for (int p = 0; p < m.size(); ++p) {
    for (int q = 0; q < m.size(); ++q) {
      long x = m.at(p, q);
      s += (q ? " " : "") + (x == kInf ? std::string("~") : std::to_string(x));
    }
    s += ";";
  }
  return s;
}

// Indices 1, 2, 3 in the order given, element 10 * row + column.
SM sample(std::vector<int> order = {3, 1, 2}) {
  return SM::init(order, [](int i, int j) { return 10L * i + j; });
}

TEST(SquareMatrix, AddKeepsIndicesOrderedAndFillsBothSides) {
  SM m = sample();
  EXPECT_EQ(m.indexes(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(cells(m), "11 12 13;21 22 23;31 32 33;");
  SM one = SM::empty().addf(5, [](int i, int j) { return 100L * i + j; });
  EXPECT_EQ(cells(one), "505;");
  SM four = m.add(0, -1);
  EXPECT_EQ(cells(four), "-1 -1 -1 -1;-1 11 12 13;-1 21 22 23;-1 31 32 33;");
  EXPECT_EQ(m.size(), 3);
}

TEST(SquareMatrix, FailuresCarryTheirMessages) {
  SM m = sample();
  struct Case {
    std::function<void()> op;
    std::string message;
  } cases[] = {
      {[&] { m.add(2, 0); }, "attempt to add to a square matrix an index already present"},
      {[&] { m.remove(7); }, "attempt to remove to a square a matrix an unknown index"},
      {[&] { m.rename(7, 3); }, "attempt to rename an index to an existing one into a square matrix"},
      {[&] { m.rename(7, 8); }, "attempt to rename an unknown dimension of a matrix"},
      {[&] { m.rename_list({{1, 9}, {7, 8}}); }, "attempt to rename an unknown dimension of a matrix"},
      {[&] { SM c = m; c.project(7, 0); },
       "attempt to project w.r.t. to a non present index into a square matrix"},
  };
  for (const Case& c : cases) {
    try {
      c.op();
      ADD_FAILURE() << c.message;
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  EXPECT_THROW(m.get(1, 9), NotFound);
  EXPECT_EQ(cells(m), "11 12 13;21 22 23;31 32 33;");
}

TEST(SquareMatrix, CopiesArePersistent) {
  SM m = sample();
  SM c = m.copy();
  c.set(1, 2, 0);
  EXPECT_EQ(m.get(1, 2), 12);
  EXPECT_EQ(c.get(1, 2), 0);
  SM d = m;
  d.project(2, -5);
  EXPECT_EQ(cells(d), "11 -5 13;-5 -5 -5;31 -5 33;");
  EXPECT_EQ(cells(m), "11 12 13;21 22 23;31 32 33;");
  d.change(3, 3, [](long x) { return x + 1; });
  EXPECT_EQ(d.get(3, 3), 34);
}

TEST(SquareMatrix, RemoveAndRename) {
  SM m = sample();
  EXPECT_EQ(cells(m.remove(2)), "11 13;31 33;");
  SM r = m.rename(1, 4);  // 1 becomes the largest index
  EXPECT_EQ(r.indexes(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(cells(r), "22 23 21;32 33 31;12 13 11;");
  SM swapped = m.rename_list({{1, 2}, {2, 1}});
  EXPECT_EQ(cells(swapped), "22 21 23;12 11 13;32 31 33;");
}

TEST(SquareMatrix, IterationOrders) {
  SM m = sample();
  std::string s = m.foldi([](int i, int j, long, std::string acc) {
    return acc + std::to_string(i) + std::to_string(j) + " ";
  }, std::string());
  EXPECT_EQ(s, "33 32 31 23 22 21 13 12 11 ");
  std::string idx;
  m.index_iter([&](int i) { idx += std::to_string(i); });
  EXPECT_EQ(idx, "123");
  EXPECT_TRUE(m.diagonal_for_all([](long x) { return x % 11 == 0; }));
  EXPECT_TRUE(m.exists_index([](int i) { return i == 3; }));
  SM sums = m.map2([](long a, long b) { return a + b; }, m.add(0, 1000));
  EXPECT_EQ(cells(sums), "22 24 26;42 44 46;62 64 66;");
  EXPECT_THROW(m.add(0, 1).map2([](long a, long b) { return a + b; }, m), NotFound);
  SM before = m;
  m.modifyi([&](int i, int j, long x) { return x + before.get(j, i); });
  EXPECT_EQ(cells(m), "22 33 44;33 44 55;44 55 66;");
}

TEST(SquareMatrix, Print) {
  SM m = SM::init({1, 2}, [](int i, int j) { return 10L * i + j; });
  auto show = [](const SM& x) {
    return sprintf("%a", [](Formatter& f, const SM& y) {
      y.print([](Formatter& g, const long& v) { fprintf(g, "%d", v); }, f);
    }, x);
  };
  EXPECT_EQ(show(m), "\tv1\tv2\nv1\t11\t12\nv2\t21\t22\n");
}

// A plain model: sorted indices and every element in a map.
struct Model {
  std::vector<int> indices;
  std::map<std::pair<int, int>, long> cells;
  long at(int i, int j) const { return cells.at({i, j}); }
};

void expect_matches(const SM& m, const Model& model, const std::string& what) {
  ASSERT_EQ(m.indexes(), model.indices) << what;
  ASSERT_EQ(m.size(), static_cast<int>(model.indices.size())) << what;
  for (int p = 0; p < m.size(); ++p)
    for (int q = 0; q < m.size(); ++q)
      ASSERT_EQ(m.at(p, q), model.at(model.indices[p], model.indices[q])) << what << " at " << p << ", " << q;
}

// Random updates of matrices over up to 45 indices (several tiles, the last
// ones cut to size), each followed by a check against the model, and every
// fifth by a check of the matrices kept so far: a write to one matrix never
// shows in another, whatever tiles they share.
TEST(SquareMatrix, MatchesAPlainModelAcrossTiles) {
  std::mt19937 rng(17);
  std::vector<std::pair<SM, Model>> kept;
  SM m;
  Model model;
  auto random_index = [&] { return model.indices[rng() % model.indices.size()]; };
  int largest = 0;
  for (int step = 0; step < 1500; ++step) {
    // Sizes go up to about 45 and down to about 15 in turn.
    const std::size_t goal = (step / 250) % 2 ? 15 : 45;
    const int op = model.indices.size() < goal && rng() % 2 ? 0 : 1 + static_cast<int>(rng() % 8);
    const long v = static_cast<long>(rng() % 1000);
    if (model.indices.empty() || op == 0) {
      // A new index, at the end most of the time, as variables come.
      int i = rng() % 4 ? (model.indices.empty() ? 0 : model.indices.back() + 1 + static_cast<int>(rng() % 2))
                        : static_cast<int>(rng() % 60);
      if (std::find(model.indices.begin(), model.indices.end(), i) != model.indices.end()) continue;
      m = m.addf(i, [&](int a, int b) { return 1000L * a + b + v; });
      model.indices.insert(std::upper_bound(model.indices.begin(), model.indices.end(), i), i);
      for (int j : model.indices) {
        model.cells[{i, j}] = 1000L * i + j + v;
        model.cells[{j, i}] = 1000L * j + i + v;
      }
    } else if (op == 1 && model.indices.size() > goal) {
      int i = random_index();
      m = m.remove(i);
      model.indices.erase(std::find(model.indices.begin(), model.indices.end(), i));
    } else if (op == 2) {
      int i = random_index(), j = random_index();
      m.set(i, j, v);
      model.cells[{i, j}] = v;
    } else if (op == 3) {
      int i = random_index();
      m.project(i, v);
      for (int j : model.indices) model.cells[{i, j}] = model.cells[{j, i}] = v;
    } else if (op == 4) {
      // A restriction to some indices and new ones: tiles at the same
      // positions are shared.
      std::vector<int> target;
      for (int i : model.indices)
        if (rng() % 24) target.push_back(i);
      for (int extra = static_cast<int>(rng() % 3); extra > 0; --extra) {
        int i = target.empty() ? 0 : target.back() + 1;
        if (std::find(model.indices.begin(), model.indices.end(), i) == model.indices.end()) target.push_back(i);
      }
      if (target.empty()) continue;
      m = m.reshaped(target, -1, -2, false);
      Model next{target, {}};
      for (int a : target)
        for (int b : target) {
          bool old_a = std::find(model.indices.begin(), model.indices.end(), a) != model.indices.end();
          bool old_b = std::find(model.indices.begin(), model.indices.end(), b) != model.indices.end();
          next.cells[{a, b}] = old_a && old_b ? model.at(a, b) : a == b ? -2 : -1;
        }
      model = next;
    } else if (op == 5) {
      // A write through a tile.
      int p = static_cast<int>(rng() % model.indices.size()), q = static_cast<int>(rng() % model.indices.size());
      m.mutable_at(p, q) = v;
      model.cells[{model.indices[p], model.indices[q]}] = v;
    } else if (op == 6) {
      m.modifyi([](int i, int j, long x) { return x + i - j; });
      for (int a : model.indices)
        for (int b : model.indices) model.cells[{a, b}] += a - b;
    } else if (op == 7) {
      kept.emplace_back(m, model);
      if (kept.size() > 12) kept.erase(kept.begin() + static_cast<long>(rng() % kept.size()));
    } else {
      // Rebuilt from its cells: the same matrix.
      m = SM::from_cells(m.indexes(), m.to_cells(), false);
    }
    expect_matches(m, model, "step " + std::to_string(step));
    largest = std::max(largest, m.size());
    for (std::size_t k = 0; step % 5 == 0 && k < kept.size(); ++k)
      expect_matches(kept[k].first, kept[k].second, "kept " + std::to_string(k) + " at step " + std::to_string(step));
  }
  EXPECT_GT(largest, 2 * SM::kBlock);
}

// Unifying the storage of two equal tiles changes neither matrix, nor the
// matrices that share their data, and a later write to one does not show in
// the other.
TEST(SquareMatrix, UnifiedTilesStayPersistent) {
  auto make = [] {
    std::vector<int> ids(40);
    for (int i = 0; i < 40; ++i) ids[i] = i;
    return SM::init(ids, [](int i, int j) { return 100L * i + j; });
  };
  SM a = make(), b = make();
  SM a_copy = a;
  EXPECT_FALSE(a.same_tile(0, 0, b));
  a.unify_tile(0, 0, b);
  EXPECT_TRUE(a.same_tile(0, 0, b));
  EXPECT_TRUE(a_copy.same_tile(0, 0, b));
  b.set(3, 4, -1);
  EXPECT_EQ(a.get(3, 4), 304);
  EXPECT_EQ(a_copy.get(3, 4), 304);
  EXPECT_EQ(b.get(3, 4), -1);
}

// Tiles are held in groups shared like the tiles. A restriction shares the
// groups of the larger matrix, its last tiles viewing the larger ones; making
// such a view one storage with an equal tile of another matrix must leave
// the larger matrix whole, whichever tile is older. Equal groups made one
// stay persistent too.
TEST(SquareMatrix, GroupsSharedWithARestrictionStayWhole) {
  const int n = 8 * SM::kBlock + 4;  // several groups, a last tile of 4
  auto f = [](int i, int j) { return 1000L * i + j; };
  auto over = [&](int count) {
    std::vector<int> ids(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) ids[i] = i;
    return SM::init(ids, f);
  };
  auto holds = [&](const SM& m, int count) {
    if (m.size() != count) return false;
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < count; ++j)
        if (m.at(i, j) != f(i, j)) return false;
    return true;
  };
  ASSERT_GT(over(n).groups(), 2);
  const int last = over(n).blocks() - 1;
  for (bool view_older : {true, false}) {
    SM equal_first = over(n - 1);  // made before the larger one
    SM big = over(n);
    SM small = big.remove(n - 1);
    SM equal_after = over(n - 1);
    SM& other = view_older ? equal_after : equal_first;
    ASSERT_FALSE(small.same_tile(last, last, other));
    small.unify_tile(last, last, other);
    small.unify_tile(0, last, other);
    EXPECT_TRUE(holds(big, n)) << view_older;
    EXPECT_TRUE(holds(small, n - 1)) << view_older;
    EXPECT_TRUE(holds(other, n - 1)) << view_older;
    // The whole tile of `other` may become the view, never the reverse.
    big.set(n - 1, n - 1, -1);
    EXPECT_TRUE(holds(small, n - 1) && holds(other, n - 1)) << view_older;
  }
  // Two equal matrices: once every tile of a group is one storage, the
  // groups can be made one; writes after that stay apart.
  SM a = over(n), b = over(n);
  for (int R = SM::first_block(1); R < a.end_block(1); ++R)
    for (int C = SM::first_block(2); C < a.end_block(2); ++C) a.unify_tile(R, C, b);
  EXPECT_FALSE(a.same_group(1, 2, b));
  a.unify_group(1, 2, b);
  EXPECT_TRUE(a.same_group(1, 2, b));
  const int p = SM::kBlock * SM::kGroup + 1, q = 2 * SM::kBlock * SM::kGroup + 3;
  a.set(p, q, -5);
  EXPECT_EQ(a.at(p, q), -5);
  EXPECT_EQ(b.at(p, q), f(p, q));
  EXPECT_FALSE(a.same_group(1, 2, b));
  a.set(p, q, f(p, q));
  EXPECT_TRUE(holds(a, n) && holds(b, n));
}

}  // namespace
}  // namespace tally
