/*
 * Builds small matrices with from_rows, applies an operation and reads the result back through
 * rows_of, so that whole rows are compared. Structural operations such as insert_row hand back a
 * new matrix, while set, move_row, modifyi and the LinearAlgebra row operations change their
 * matrix in place. A new matrix may still share rows with the old one, which one test pins down.
 * The folds are checked through strings, whose text records the visiting order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/matrix.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

using M = Matrix<int>;

// The columns are added while there are no rows yet, so that each add_row(0) makes a row of full
// width for set to overwrite. The width comes from the first row; a later row must not be shorter,
// since rows[i][j] is not checked.
M from_rows(const std::vector<std::vector<int>>& rows) {
  M m;
  int columns = rows.empty() ? 0 : static_cast<int>(rows[0].size());
  for (int j = 0; j < columns; ++j) m = m.add_column(0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    m = m.add_row(0);
    for (int j = 0; j < columns; ++j) m.set(static_cast<int>(i), j, rows[i][j]);
  }
  return m;
}

// Values are appended as they arrive, so the result is right only if iteri visits a row from left
// to right.
std::vector<std::vector<int>> rows_of(const M& m) {
  std::vector<std::vector<int>> r(m.row_count());
  m.iteri([&](int i, int, int x) { r[i].push_back(x); });
  return r;
}

void print_int(Formatter& f, const int& x) { fprintf(f, "%d", x); }

TEST(Matrix, StructuralOperations) {
  using R = std::vector<std::vector<int>>;
  M m = from_rows({{1, 2}, {3, 4}});
  EXPECT_EQ(rows_of(m.insert_row(1, 9)), (R{{1, 2}, {9, 9}, {3, 4}}));
  EXPECT_EQ(rows_of(m.insert_column(0, 7)), (R{{7, 1, 2}, {7, 3, 4}}));
  EXPECT_EQ(rows_of(m.add_column(5)), (R{{1, 2, 5}, {3, 4, 5}}));
  EXPECT_EQ(rows_of(m.remove_row(0)), (R{{3, 4}}));
  EXPECT_EQ(rows_of(m.remove_column(0)), (R{{2}, {4}}));
  EXPECT_EQ(m.remove_column(1).column_count(), 1);
  EXPECT_EQ(rows_of(m), (R{{1, 2}, {3, 4}}));  // the argument is unchanged

  M three = from_rows({{0}, {1}, {2}});
  three.move_row(0, 2);
  EXPECT_EQ(rows_of(three), (R{{1}, {2}, {0}}));
  three.move_row(2, 0);
  EXPECT_EQ(rows_of(three), (R{{0}, {1}, {2}}));
  M wide = from_rows({{0, 1, 2}});
  wide.move_column(2, 0);
  EXPECT_EQ(rows_of(wide), (R{{2, 0, 1}}));

  EXPECT_THROW(m.get(2, 0), InvalidArgument);
  EXPECT_THROW(m.set(0, -1, 0), InvalidArgument);
}

TEST(Matrix, RowOperationsShareUntouchedRowsColumnOperationsDoNot) {
  M m = from_rows({{1, 2}, {3, 4}});
  // The new matrix keeps the old row storage, so the 10 written through it shows up in m. A new
  // column needs longer rows, hence fresh ones, and the later write of 20 leaves m at 4.
  M more_rows = m.add_row(0);
  more_rows.set(0, 0, 10);
  EXPECT_EQ(m.get(0, 0), 10);
  M more_columns = m.add_column(0);
  more_columns.set(1, 1, 20);
  EXPECT_EQ(m.get(1, 1), 4);
  M copied = m.copy();
  copied.set(1, 0, 30);
  EXPECT_EQ(m.get(1, 0), 3);
}

TEST(Matrix, FoldOrders) {
  M m = from_rows({{1, 2}, {3, 4}});
  auto seq = [](int x, std::string acc) { return acc + std::to_string(x); };
  EXPECT_EQ(m.cell_fold(seq, std::string()), "4321");
  EXPECT_EQ(m.cell_foldi([](int i, int j, int x, std::string acc) {
              return acc + std::to_string(i) + std::to_string(j) + ":" + std::to_string(x) + " ";
            }, std::string()),
            "00:1 01:2 10:3 11:4 ");
  EXPECT_EQ(m.row_fold(0, seq, std::string()), "21");
  // Row 1 is 3, 4: j = 0 gives 3 and j = 1 gives 14, hence 314.
  EXPECT_EQ(m.row_foldi(1, [](int j, int x, std::string acc) { return acc + std::to_string(j * 10 + x); },
                        std::string()),
            "314");
  // The row accumulator starts afresh for each row, and both levels run from last to first; foldi
  // below runs from first to last.
  EXPECT_EQ(m.fold(seq, [](std::string r, std::string acc) { return acc + "[" + r + "]"; },
                   std::string(), std::string()),
            "[43][21]");
  EXPECT_EQ(m.foldi([](int, int, int x, std::string r) { return r + std::to_string(x); },
                    [](int i, std::string r, std::string acc) { return acc + std::to_string(i) + "=" + r + " "; },
                    std::string(), std::string()),
            "0=12 1=34 ");
}

TEST(Matrix, MapsAndPredicates) {
  M m = from_rows({{1, 2}, {3, 4}});
  M n = from_rows({{1, 5}, {3, 4}});
  EXPECT_EQ(rows_of(m.map([](int x) { return x * 2; })), (std::vector<std::vector<int>>{{2, 4}, {6, 8}}));
  EXPECT_EQ(rows_of(m.mapi2([](int i, int j, int x, int y) { return i + j + x + y; }, n)),
            (std::vector<std::vector<int>>{{2, 8}, {7, 10}}));
  EXPECT_TRUE(m.exists([](int x) { return x == 4; }));
  EXPECT_FALSE(m.for_all([](int x) { return x < 4; }));
  EXPECT_TRUE(m.exists2([](int x, int y) { return x != y; }, n));
  EXPECT_TRUE(m.for_all2([](int x, int y) { return x <= y; }, n));
  m.modifyi([](int i, int j, int x) { return x + 10 * i + 100 * j; });
  EXPECT_EQ(rows_of(m), (std::vector<std::vector<int>>{{1, 102}, {13, 114}}));
}

TEST(Matrix, Print) {
  auto show = [](const M& m) {
    return sprintf("%a", [](Formatter& f, const M& x) { x.print(print_int, f); }, m);
  };
  EXPECT_EQ(show(from_rows({{1, 2}, {3, 4}})), "[|\t1\t2\t|]\n[|\t3\t4\t|]\n");
  EXPECT_EQ(show(M::empty()), "\n");
}

struct IntegerSpace {
  using v = long;
  using s = long;
  static v plus(v a, v b) { return a + b; }
  static v minus(v a, v b) { return a - b; }
  static v invers(v a) { return -a; }
  static v mul(s c, v a) { return c * a; }
  // The divisor comes first. Division on long truncates, so the test divides a row of even numbers
  // by 2.
  static v div(s c, v a) { return a / c; }
  static v zero() { return 0; }
  static s one() { return 1; }
};

TEST(LinearAlgebra, RowOperationsInPlace) {
  using LA = LinearAlgebra<IntegerSpace>;
  Matrix<long> m = Matrix<long>().add_column(0).add_column(0).add_row(0).add_row(0);
  m.set(0, 0, 2); m.set(0, 1, 4); m.set(1, 0, 3); m.set(1, 1, 1);
  LA::combine_rows(m, 3, 0, -2, 1);  // row 1 = 3 * row 0 - 2 * row 1
  // 3 * 2 - 2 * 3 = 0 and 3 * 4 - 2 * 1 = 10.
  EXPECT_EQ(m.get(1, 0), 0);
  EXPECT_EQ(m.get(1, 1), 10);
  LA::divide_row(m, 2, 0);
  EXPECT_EQ(m.get(0, 1), 2);
  // Row 0 is now 1, 2, and row 1 goes from 0, 10 to 0, -10 before the two change places.
  LA::multiply_row(m, -1, 1);
  LA::exchange_rows(m, 0, 1);
  EXPECT_EQ(m.get(0, 1), -10);
  EXPECT_EQ(m.get(1, 0), 1);
}

}  // namespace
}  // namespace tally
