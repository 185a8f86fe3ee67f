#include <gtest/gtest.h>

#include <limits>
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

}  // namespace
}  // namespace tally
