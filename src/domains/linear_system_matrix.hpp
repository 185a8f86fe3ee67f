// The integer coefficient matrix under a linear system: one row per
// homogeneous equation sum_j a_j * v_j = 0, one column per variable.
//
// Rows are sparse: each keeps its non-zero coefficients in increasing column
// order, so the equations of a program (two or three variables each) cost
// the same whatever the number of columns, and the eliminations visit only
// the rows and columns that hold coefficients.
//
// Every row operation is exact. Products and sums are formed in 128-bit
// arithmetic; a coefficient that does not fit in 64 bits ends the run with
// `Failure` instead of wrapping around. The eliminations (`normalize`,
// `linear_union`) divide intermediate rows by the positive gcd of their
// coefficients: each row then stays a positive multiple of the row that the
// plain integer elimination would compute, so signs, pivots and the final
// primitive rows are the same while the coefficients stay small.
//
// A row keeps a lazy sign: multiplying a row by -1 flips a flag instead of
// touching its coefficients. `normalize` multiplies all the rows but one by
// the sign of each pivot through one shared flag, so renormalising a reduced
// system costs the size of the system, not its number of rows squared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tally {

class CoefficientMatrix {
 public:
  using Coef = std::int64_t;
  // A non-zero coefficient and its column.
  struct Entry {
    std::size_t column;
    Coef value;
  };

  CoefficientMatrix() = default;
  // A matrix of `rows` zero rows over `columns` columns.
  CoefficientMatrix(std::size_t rows, std::size_t columns);

  std::size_t row_count() const noexcept { return rows_.size(); }
  std::size_t column_count() const noexcept { return columns_; }

  Coef get(std::size_t i, std::size_t j) const;
  // get without bounds checks.
  Coef at(std::size_t i, std::size_t j) const noexcept { return at(rows_[i], j); }
  void set(std::size_t i, std::size_t j, Coef x);
  bool row_is_zero(std::size_t i) const;

  // The number of non-zero coefficients of row i.
  std::size_t row_size(std::size_t i) const noexcept { return rows_[i].e.size(); }
  // Whether each column holds a coefficient in some row.
  std::vector<bool> used_column_mask() const;
  // The columns that hold a coefficient in some row, increasing.
  std::vector<std::size_t> used_column_list() const;
  // Calls f (column, coefficient) for the non-zero coefficients of row i in
  // increasing column order.
  template <class F>
  void for_each_in_row(std::size_t i, F&& f) const {
    const Row& r = rows_[i];
    for (const Entry& x : r.e) f(x.column, r.negated ? -x.value : x.value);
  }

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
  // The matrix over from.size () columns whose column j is column from[j] of
  // this one (increasing or not); the columns not listed must be zero.
  void select_columns(const std::vector<std::size_t>& from);
  // A matrix over `new_columns` columns whose column target[j] holds column j
  // of this one (the other columns are zero); target is increasing.
  CoefficientMatrix spread_columns(const std::vector<std::size_t>& target,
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
  // order, each the first row from the pivot position down with a non-zero
  // coefficient, rows combined as -a(k, j) * row p + a(p, j) * row k), then
  // the row normalisation below.
  void normalize();
  // Removes the zero rows and divides every other row by the absolute value
  // of the gcd of its coefficients.
  void normalize_rows();
  // Eliminates column j: with l the last row having a non-zero coefficient in
  // column j, every row k < l becomes -a(k, j) * row l + a(l, j) * row k, then
  // row l is removed. Exact (no gcd division); nothing happens without such a row.
  void eliminate_column(std::size_t j);

  // Whether the rows are as `normalize` leaves them (none changed since).
  bool is_reduced() const noexcept { return reduced_ == rows_.size(); }
  // For two reduced matrices over the same columns: whether every row of
  // `other` is a rational combination of the rows of this one, that is,
  // whether union_of (this, other) has as many rows as `other`. None when
  // some coefficient is too large for the test to stay in 128 bits.
  std::optional<bool> spans(const CoefficientMatrix& other) const;

  // The rows common to the solution spaces' equations, by the pairwise
  // elimination of two systems over the same columns; the result has its
  // rows normalised. Both arguments are consumed.
  static CoefficientMatrix union_of(CoefficientMatrix m1, CoefficientMatrix m2);

 private:
  // The entries of a row: up to kInline of them inside the row itself (an
  // equation between two or three variables needs no allocation), more on
  // the heap.
  class Entries {
   public:
    static constexpr std::uint32_t kInline = 3;
    Entries() noexcept {}
    Entries(const Entries& o) { assign(o.begin(), o.size_); }
    Entries(Entries&& o) noexcept { steal(o); }
    Entries& operator=(const Entries& o) {
      if (this != &o) {
        size_ = 0;
        assign(o.begin(), o.size_);
      }
      return *this;
    }
    Entries& operator=(Entries&& o) noexcept {
      if (this != &o) {
        release();
        steal(o);
      }
      return *this;
    }
    ~Entries() { release(); }

    Entry* begin() noexcept { return on_heap() ? heap_ : inline_; }
    Entry* end() noexcept { return begin() + size_; }
    const Entry* begin() const noexcept { return on_heap() ? heap_ : inline_; }
    const Entry* end() const noexcept { return begin() + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Entry& operator[](std::size_t i) noexcept { return begin()[i]; }
    const Entry& operator[](std::size_t i) const noexcept { return begin()[i]; }
    const Entry& front() const noexcept { return *begin(); }
    void clear() noexcept { size_ = 0; }
    void reserve(std::size_t n);
    void push_back(const Entry& x) {
      if (size_ == cap_) reserve(std::size_t(size_) * 2);
      begin()[size_++] = x;
    }
    void insert(const Entry* pos, const Entry& x);
    void erase(const Entry* pos);
    // Removes the entries that satisfy pred; returns how many.
    template <class P>
    std::size_t erase_if(P&& pred) {
      Entry* out = begin();
      for (Entry* it = begin(); it != end(); ++it)
        if (!pred(*it)) *out++ = *it;
      const std::size_t removed = static_cast<std::size_t>(end() - out);
      size_ = static_cast<std::uint32_t>(size_ - removed);
      return removed;
    }

   private:
    bool on_heap() const noexcept { return cap_ > kInline; }
    void assign(const Entry* from, std::uint32_t n);
    void steal(Entries& o) noexcept;
    void release() noexcept {
      if (on_heap()) delete[] heap_;
      cap_ = kInline;
      size_ = 0;
    }
    std::uint32_t size_ = 0, cap_ = kInline;
    union {
      Entry inline_[kInline];
      Entry* heap_;
    };
  };

  struct Row {
    Entries e;  // increasing columns, no zero value
    bool negated = false;
  };
  friend struct MatrixElimination;

  static Coef at(const Row& r, std::size_t j);
  void check_row(std::size_t i) const;
  void check_column(std::size_t j) const;
  // Row i is about to change: the reduced rows end before it.
  void touch(std::size_t i) {
    if (i < reduced_) reduced_ = i;
  }

  std::vector<Row> rows_;
  std::size_t columns_ = 0;
  // The first `reduced_` rows are as `normalize` leaves rows: each non-zero
  // and primitive, its first coefficient its pivot, pivots increasing, and
  // no other of these rows with a coefficient in a pivot's column.
  std::size_t reduced_ = 0;
};

}  // namespace tally
