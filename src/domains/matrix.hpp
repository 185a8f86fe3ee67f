// Matrix<E>: a dense, position-indexed matrix of arbitrary elements, and
// LinearAlgebra<VS>: row operations over a vector space.
//
// A Matrix is a handle: copying it (C++ copy) aliases the same rows, as
// binding a second name to the same value would. `copy()` makes a matrix
// with copies of every row. Structural operations return a new matrix:
// the row operations (add_row, insert_row, remove_row) share the untouched
// rows with their argument, the column operations build every row anew.
// set, change, modify, modifyi, move_row, move_column and the row
// operations of LinearAlgebra update the rows in place, so an update
// through one matrix shows in every matrix that shares the row.
//
// Positions outside the matrix throw InvalidArgument("index out of bounds").
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

template <class E>
class Matrix {
 public:
  using element = E;
  using Row = std::vector<E>;
  using RowPtr = std::shared_ptr<Row>;

  // No rows, no columns.
  Matrix() : values_(std::make_shared<std::vector<RowPtr>>()) {}
  static Matrix empty() { return Matrix(); }

  // A new matrix whose rows are copies.
  Matrix copy() const {
    Matrix r(std::make_shared<std::vector<RowPtr>>(), row_count_, column_count_);
    r.values_->reserve(values_->size());
    for (const RowPtr& row : *values_) r.values_->push_back(std::make_shared<Row>(*row));
    return r;
  }

  // One more row at the end, of column_count() elements equal to value.
  Matrix add_row(const E& value) const { return insert_row(row_count_, value); }
  // value appended to every row.
  Matrix add_column(const E& value) const { return insert_column(column_count_, value); }

  // A row of value inserted at position i (later rows move down).
  Matrix insert_row(int i, const E& value) const {
    if (i < 0 || i > row_count_) throw_bounds();
    auto rows = std::make_shared<std::vector<RowPtr>>(*values_);
    rows->insert(rows->begin() + i,
                 std::make_shared<Row>(static_cast<std::size_t>(column_count_), value));
    return Matrix(std::move(rows), row_count_ + 1, column_count_);
  }

  // value inserted at position j of every row.
  Matrix insert_column(int j, const E& value) const {
    if (j < 0 || j > column_count_) throw_bounds();
    auto rows = std::make_shared<std::vector<RowPtr>>();
    rows->reserve(values_->size());
    for (const RowPtr& row : *values_) {
      auto r = std::make_shared<Row>();
      r->reserve(row->size() + 1);
      r->insert(r->end(), row->begin(), row->begin() + j);
      r->push_back(value);
      r->insert(r->end(), row->begin() + j, row->end());
      rows->push_back(std::move(r));
    }
    return Matrix(std::move(rows), row_count_, column_count_ + 1);
  }

  Matrix remove_row(int i) const {
    check_row(i);
    auto rows = std::make_shared<std::vector<RowPtr>>(*values_);
    rows->erase(rows->begin() + i);
    return Matrix(std::move(rows), row_count_ - 1, column_count_);
  }

  Matrix remove_column(int j) const {
    check_column(j);
    auto rows = std::make_shared<std::vector<RowPtr>>();
    rows->reserve(values_->size());
    for (const RowPtr& row : *values_) {
      auto r = std::make_shared<Row>(*row);
      r->erase(r->begin() + j);
      rows->push_back(std::move(r));
    }
    return Matrix(std::move(rows), row_count_, column_count_ - 1);
  }

  // In place: the row at i1 moves to position i2, the rows between shift by one.
  void move_row(int i1, int i2) {
    check_row(i1);
    check_row(i2);
    move_within(*values_, i1, i2);
  }

  // The same move applied to the columns of every row.
  void move_column(int j1, int j2) {
    check_column(j1);
    check_column(j2);
    for (RowPtr& row : *values_) move_within(*row, j1, j2);
  }

  int row_count() const { return row_count_; }
  int column_count() const { return column_count_; }

  const E& get(int i, int j) const {
    check_row(i);
    check_column(j);
    return (*(*values_)[i])[j];
  }
  void set(int i, int j, E x) {
    check_row(i);
    check_column(j);
    (*(*values_)[i])[j] = std::move(x);
  }
  // The element becomes f of itself.
  template <class F>
  void change(int i, int j, F&& f) {
    check_row(i);
    check_column(j);
    E& e = (*(*values_)[i])[j];
    e = f(e);
  }

  // f(element, acc) over row i, from its last element to its first.
  template <class F, class A>
  A row_fold(int i, F&& f, A init) const {
    check_row(i);
    const Row& row = *(*values_)[i];
    for (int j = column_count_ - 1; j >= 0; --j) init = f(row[j], std::move(init));
    return init;
  }
  // f(column, element, acc) over row i, from the first to the last.
  template <class F, class A>
  A row_foldi(int i, F&& f, A init) const {
    check_row(i);
    const Row& row = *(*values_)[i];
    for (int j = 0; j < column_count_; ++j) init = f(j, row[j], std::move(init));
    return init;
  }
  // f(element, acc) from the last row to the first, each from its last element.
  template <class F, class A>
  A cell_fold(F&& f, A init) const {
    for (int i = row_count_ - 1; i >= 0; --i) {
      const Row& row = *(*values_)[i];
      for (int j = column_count_ - 1; j >= 0; --j) init = f(row[j], std::move(init));
    }
    return init;
  }
  // f(row, column, element, acc) from the first row to the last.
  template <class F, class A>
  A cell_foldi(F&& f, A init) const {
    for (int i = 0; i < row_count_; ++i) {
      const Row& row = *(*values_)[i];
      for (int j = 0; j < column_count_; ++j) init = f(i, j, row[j], std::move(init));
    }
    return init;
  }
  // For each row from the last: r = fold of f(element, r) over the row from
  // its last element, starting at row_init; then acc = g(r, acc).
  template <class F, class G, class R, class A>
  A fold(F&& f, G&& g, const R& row_init, A matrix_init) const {
    for (int i = row_count_ - 1; i >= 0; --i) {
      const Row& row = *(*values_)[i];
      R r = row_init;
      for (int j = column_count_ - 1; j >= 0; --j) r = f(row[j], std::move(r));
      matrix_init = g(std::move(r), std::move(matrix_init));
    }
    return matrix_init;
  }
  // As fold, rows and elements from the first: f(row, column, element, r)
  // and g(row, r, acc).
  template <class F, class G, class R, class A>
  A foldi(F&& f, G&& g, const R& row_init, A matrix_init) const {
    for (int i = 0; i < row_count_; ++i) {
      const Row& row = *(*values_)[i];
      R r = row_init;
      for (int j = 0; j < column_count_; ++j) r = f(i, j, row[j], std::move(r));
      matrix_init = g(i, std::move(r), std::move(matrix_init));
    }
    return matrix_init;
  }

  template <class F>
  void iter(F&& f) const {
    for (int i = 0; i < row_count_; ++i)
      for (const E& x : *(*values_)[i]) f(x);
  }
  template <class F>
  void iteri(F&& f) const {
    for (int i = 0; i < row_count_; ++i) {
      const Row& row = *(*values_)[i];
      for (int j = 0; j < column_count_; ++j) f(i, j, row[j]);
    }
  }
  // In place: every element x becomes f(x).
  template <class F>
  void modify(F&& f) {
    for (RowPtr& row : *values_)
      for (E& x : *row) x = f(x);
  }
  // In place: every element x at (i, j) becomes f(i, j, x).
  template <class F>
  void modifyi(F&& f) {
    for (int i = 0; i < row_count_; ++i) {
      Row& row = *(*values_)[i];
      for (int j = 0; j < column_count_; ++j) row[j] = f(i, j, row[j]);
    }
  }

  template <class F>
  auto map(F&& f) const {
    return mapi([&](int, int, const E& x) { return f(x); });
  }
  template <class F, class E2>
  auto map2(F&& f, const Matrix<E2>& m2) const {
    return mapi2([&](int, int, const E& x, const E2& y) { return f(x, y); }, m2);
  }
  template <class F>
  auto mapi(F&& f) const {
    using R = std::decay_t<std::invoke_result_t<F&, int, int, const E&>>;
    auto rows = std::make_shared<std::vector<typename Matrix<R>::RowPtr>>();
    rows->reserve(values_->size());
    for (int i = 0; i < row_count_; ++i) {
      const Row& row = *(*values_)[i];
      auto r = std::make_shared<std::vector<R>>();
      r->reserve(row.size());
      for (int j = 0; j < column_count_; ++j) r->push_back(f(i, j, row[j]));
      rows->push_back(std::move(r));
    }
    return Matrix<R>(std::move(rows), row_count_, column_count_);
  }
  // Over the shape of this matrix; m2 must have at least as many rows and columns.
  template <class F, class E2>
  auto mapi2(F&& f, const Matrix<E2>& m2) const {
    return mapi([&](int i, int j, const E& x) { return f(i, j, x, m2.get(i, j)); });
  }

  // Stops at the first element that satisfies f.
  template <class F>
  bool exists(F&& f) const {
    for (int i = 0; i < row_count_; ++i)
      for (const E& x : *(*values_)[i])
        if (f(x)) return true;
    return false;
  }
  // Over the cells of this matrix, each paired with the same cell of m2.
  template <class F, class E2>
  bool exists2(F&& f, const Matrix<E2>& m2) const {
    for (int i = 0; i < row_count_; ++i)
      for (int j = 0; j < column_count_; ++j)
        if (f(get(i, j), m2.get(i, j))) return true;
    return false;
  }
  template <class F>
  bool for_all(F&& f) const {
    return !exists([&](const E& x) { return !f(x); });
  }
  template <class F, class E2>
  bool for_all2(F&& f, const Matrix<E2>& m2) const {
    return !exists2([&](const E& x, const E2& y) { return !f(x, y); }, m2);
  }

  // Each row as "[|\t", the elements separated by "\t", then "\t|]"; the rows
  // separated by "\n" and followed by "\n".
  template <class P>
  void print(P&& print_data, Formatter& fmt) const {
    for (int i = 0; i < row_count_; ++i) {
      if (i > 0) fprintf_dynamic(fmt, "\n");
      fprintf_dynamic(fmt, "[|\t");
      const Row& row = *(*values_)[i];
      for (int j = 0; j < column_count_; ++j) {
        if (j > 0) fprintf_dynamic(fmt, "\t");
        print_data(fmt, row[j]);
      }
      fprintf_dynamic(fmt, "\t|]");
    }
    fprintf_dynamic(fmt, "\n");
  }

  // Whether the two handles alias the same rows (the same value).
  bool same_as(const Matrix& other) const { return values_ == other.values_; }

 private:
  template <class>
  friend class Matrix;
  template <class>
  friend struct LinearAlgebra;

  Matrix(std::shared_ptr<std::vector<RowPtr>> values, int rows, int columns)
      : values_(std::move(values)), row_count_(rows), column_count_(columns) {}

  [[noreturn]] static void throw_bounds() { throw InvalidArgument("index out of bounds"); }
  void check_row(int i) const {
    if (i < 0 || i >= row_count_) throw_bounds();
  }
  void check_column(int j) const {
    if (j < 0 || j >= column_count_) throw_bounds();
  }
  template <class V>
  static void move_within(std::vector<V>& v, int from, int to) {
    if (from < to)
      std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
    else if (to < from)
      std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
  }
  Row& row(int i) {
    check_row(i);
    return *(*values_)[i];
  }

  std::shared_ptr<std::vector<RowPtr>> values_;
  int row_count_ = 0;
  int column_count_ = 0;
};

// The element type of LinearAlgebra: vectors v and scalars s, with
// plus, minus, invers (additive inverse), mul (s, v), div (s, v: v divided
// by the scalar), zero() (a v) and one() (an s).
template <class VS>
concept VectorSpace = requires(const typename VS::v& x, const typename VS::s& c) {
  { VS::plus(x, x) } -> std::convertible_to<typename VS::v>;
  { VS::minus(x, x) } -> std::convertible_to<typename VS::v>;
  { VS::invers(x) } -> std::convertible_to<typename VS::v>;
  { VS::mul(c, x) } -> std::convertible_to<typename VS::v>;
  { VS::div(c, x) } -> std::convertible_to<typename VS::v>;
  { VS::zero() } -> std::convertible_to<typename VS::v>;
  { VS::one() } -> std::convertible_to<typename VS::s>;
};

// Row operations on a matrix of vectors, all in place.
template <class VS>
struct LinearAlgebra {
  static_assert(VectorSpace<VS>);
  using v = typename VS::v;
  using s = typename VS::s;

  // Row i2 becomes c1 * row i1 + c2 * row i2, element by element.
  static void combine_rows(Matrix<v>& m, const s& c1, int i1, const s& c2, int i2) {
    const auto& r1 = m.row(i1);
    auto& r2 = m.row(i2);
    for (std::size_t j = 0; j < r2.size(); ++j) r2[j] = VS::plus(VS::mul(c1, r1[j]), VS::mul(c2, r2[j]));
  }
  static void exchange_rows(Matrix<v>& m, int i1, int i2) {
    m.check_row(i1);
    m.check_row(i2);
    std::swap((*m.values_)[i1], (*m.values_)[i2]);
  }
  // Every element x of row i becomes mul(c, x).
  static void multiply_row(Matrix<v>& m, const s& c, int i) {
    for (v& x : m.row(i)) x = VS::mul(c, x);
  }
  // Every element x of row i becomes div(c, x).
  static void divide_row(Matrix<v>& m, const s& c, int i) {
    for (v& x : m.row(i)) x = VS::div(c, x);
  }
};

}  // namespace tally
