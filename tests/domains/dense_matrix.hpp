// The dense coefficient matrix that the sparse CoefficientMatrix replaced,
// kept as it was to compare with: every row stored in full, the eliminations
// visiting every row and column. Same operations, same arithmetic (128-bit
// products, gcd divisions at the same steps, the same overflow failures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tally::testing {

class DenseMatrix {
 public:
  using Coef = std::int64_t;

  DenseMatrix() = default;
  // A matrix of `rows` zero rows over `columns` columns.
  DenseMatrix(std::size_t rows, std::size_t columns);

  std::size_t row_count() const noexcept { return rows_.size(); }
  std::size_t column_count() const noexcept { return columns_; }

  Coef get(std::size_t i, std::size_t j) const;
  // get without bounds checks, for loops over the whole matrix.
  Coef at(std::size_t i, std::size_t j) const noexcept { return at(rows_[i], j); }
  void set(std::size_t i, std::size_t j, Coef x);
  bool row_is_zero(std::size_t i) const;

  // Structural operations.
  // Appends a zero row and returns its index.
  std::size_t add_row();
  void remove_row(std::size_t i);
  // Inserts a zero column at position j (0 <= j <= column_count).
  void insert_column(std::size_t j);
  void remove_column(std::size_t j);
  // The column at j1 moves to position j2; the columns between shift by one.
  void move_column(std::size_t j1, std::size_t j2);
  // Column j of the result is column from[j] of this matrix.
  void permute_columns(const std::vector<std::size_t>& from);
  // A matrix over `new_columns` columns whose column target[j] holds column j
  // of this one (the other columns are zero); target is increasing.
  DenseMatrix spread_columns(const std::vector<std::size_t>& target,
                                   std::size_t new_columns) const;

  // Row operations, exact.
  // Row i becomes c * row i; nothing happens when c = 1.
  void multiply_row(Coef c, std::size_t i);
  // Row i becomes row i / c (c divides every coefficient).
  void divide_row(Coef c, std::size_t i);
  // Row i2 becomes c1 * row i1 + c2 * row i2; with c1 = 0 it is multiply_row (c2, i2).
  void combine_rows(Coef c1, std::size_t i1, Coef c2, std::size_t i2);
  void exchange_rows(std::size_t i1, std::size_t i2);
  // Coefficient j of row i becomes itself + k * coefficient l of row i.
  void add_column_multiple(std::size_t i, std::size_t j, Coef k, std::size_t l);

  // Gauss-Jordan elimination over the integers (pivots in increasing column
  // order, rows combined as -a(k, j) * row p + a(p, j) * row k), then the row
  // normalisation below.
  void normalize();
  // Removes the zero rows and divides every other row by the absolute value
  // of the gcd of its coefficients.
  void normalize_rows();
  // Eliminates column j: with l the last row having a non-zero coefficient in
  // column j, every row k < l becomes -a(k, j) * row l + a(l, j) * row k, then
  // row l is removed. Exact (no gcd division); nothing happens without such a row.
  void eliminate_column(std::size_t j);

  // The rows common to the solution spaces' equations, by the pairwise
  // elimination of two systems over the same columns; the result has its
  // rows normalised. Both arguments are consumed.
  static DenseMatrix union_of(DenseMatrix m1, DenseMatrix m2);

 private:
  struct Row {
    std::vector<Coef> c;
    bool negated = false;
  };

  Coef at(const Row& r, std::size_t j) const { return r.negated ? -r.c[j] : r.c[j]; }
  // Turns the lazy sign into real coefficients.
  static void materialize(Row& r);
  // The positive gcd of the row's coefficients (0 for a zero row).
  static Coef row_gcd(const Row& r);
  // Divides the row by the positive gcd of its coefficients.
  static void reduce(Row& r);
  // Divides both rows by the positive gcd of all their coefficients together.
  static void reduce_pair(Row& r1, Row& r2);
  // r2 becomes c1 * r1 + c2 * r2 (multipliers that must fit in 64 bits).
  // A coefficient out of range fails, unless `may_reduce` allows dividing
  // the row by its gcd first. Returns the largest magnitude of the new
  // coefficients (0 when c1 = 0: the row was only scaled).
  static std::uint64_t combine(const Row& r1, __int128 c1, Row& r2, __int128 c2, bool may_reduce = false);
  static void scale(Row& r, __int128 c);
  void check_row(std::size_t i) const;
  void check_column(std::size_t j) const;

  std::vector<Row> rows_;
  std::size_t columns_ = 0;
};

}  // namespace tally::testing
