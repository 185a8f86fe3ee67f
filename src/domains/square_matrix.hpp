// Square matrices whose rows and columns are named by identifiers.
//
// MappeSquareMatrix<I, E> is a persistent matrix over the identifiers of an
// identifier component I (with `t`, `compare` and `print`), elements E.
// Its meaning is that of a cell holding an immutable map from row index to
// row, each row a map from column index to element, both ordered by
// I::compare:
//   - a C++ copy (or `copy()`) is a new cell holding the same map: constant
//     time, and a later update of either never shows in the other;
//   - set, change, project, modify, modifyi and the closures update the
//     cell in place; every other operation returns a new matrix;
//   - index_iter and print visit indices in increasing order; fold, foldi,
//     iter and iteri go from the largest index down (rows, then columns).
// It is stored as a sorted index list and a dense row-major array of
// elements, shared between copies and copied on the first write.
//
// The matrix also carries a `closed` flag for the zone domain, which knows
// when its content is its own shortest-path closure, and the positions
// outside of which a matrix that is not closed is: every update made
// through the operations below clears both; only `set_closed` and
// `set_open_positions` set them.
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

template <class I, class E>
class MappeSquareMatrix {
 public:
  using Index = typename I::t;
  using element = E;

  // The empty matrix.
  MappeSquareMatrix() : data_(empty_data()) {}
  static MappeSquareMatrix empty() { return MappeSquareMatrix(); }
  MappeSquareMatrix copy() const { return *this; }

  // Starting from empty, addf of each index of the list, in list order.
  template <class F>
  static MappeSquareMatrix init(const std::vector<Index>& indices, F&& f) {
    MappeSquareMatrix m;
    for (const Index& i : indices) m = m.addf(i, f);
    return m;
  }

  MappeSquareMatrix add(const Index& i, const E& x) const {
    return addf(i, [&](const Index&, const Index&) { return x; });
  }

  // A new matrix with index i: row i holds f(i, j) for every index j (i
  // included), and every existing row j gains the column i holding f(j, i).
  template <class F>
  MappeSquareMatrix addf(const Index& i, F&& f) const {
    const Data& d = *data_;
    std::size_t p = lower_bound(i);
    if (p < d.indices.size() && I::compare(d.indices[p], i) == 0)
      throw InvalidArgument("attempt to add to a square matrix an index already present");
    std::size_t n = d.indices.size(), m = n + 1;
    auto r = std::make_shared<Data>();
    r->indices.reserve(m);
    r->indices.insert(r->indices.end(), d.indices.begin(), d.indices.begin() + p);
    r->indices.push_back(i);
    r->indices.insert(r->indices.end(), d.indices.begin() + p, d.indices.end());
    r->cells.resize(m * m);
    for (std::size_t a = 0; a < m; ++a) {
      for (std::size_t b = 0; b < m; ++b) {
        if (a == p || b == p)
          r->cells[a * m + b] = f(r->indices[a], r->indices[b]);
        else
          r->cells[a * m + b] = d.cells[old_pos(a, p) * n + old_pos(b, p)];
      }
    }
    return MappeSquareMatrix(std::move(r));
  }

  // A new matrix without row i and without column i.
  MappeSquareMatrix remove(const Index& i) const {
    int p = position(i);
    if (p < 0) throw InvalidArgument("attempt to remove to a square a matrix an unknown index");
    const Data& d = *data_;
    std::size_t n = d.indices.size(), m = n - 1, q = static_cast<std::size_t>(p);
    auto r = std::make_shared<Data>();
    r->indices = d.indices;
    r->indices.erase(r->indices.begin() + p);
    r->cells.resize(m * m);
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = 0; b < m; ++b)
        r->cells[a * m + b] = d.cells[(a < q ? a : a + 1) * n + (b < q ? b : b + 1)];
    r->closed = d.closed;  // a restriction of a closed matrix is closed
    return MappeSquareMatrix(std::move(r));
  }

  bool mem(const Index& i) const { return position(i) >= 0; }
  int size() const { return static_cast<int>(data_->indices.size()); }

  // Throws NotFound when i or j is not an index.
  const E& get(const Index& i, const Index& j) const {
    int p = position(i), q = position(j);
    if (p < 0 || q < 0) throw NotFound();
    return at(p, q);
  }
  void set(const Index& i, const Index& j, E x) {
    int p = position(i), q = position(j);
    if (p < 0 || q < 0) throw NotFound();
    mutable_cells()[p * size() + q] = std::move(x);
  }
  template <class F>
  void change(const Index& i, const Index& j, F&& f) {
    int p = position(i), q = position(j);
    if (p < 0 || q < 0) throw NotFound();
    E& e = mutable_cells()[p * size() + q];
    e = f(static_cast<const E&>(e));
  }

  // Every element of row i and of column i, (i, i) included, becomes x.
  void project(const Index& i, const E& x) {
    int p = position(i);
    if (p < 0) throw InvalidArgument("attempt to project w.r.t. to a non present index into a square matrix");
    int n = size();
    E* c = mutable_cells();
    for (int k = 0; k < n; ++k) {
      c[p * n + k] = x;
      c[k * n + p] = x;
    }
  }

  // f(element, acc), rows from the largest index down, columns likewise.
  template <class F, class A>
  A fold(F&& f, A init) const {
    return foldi([&](const Index&, const Index&, const E& x, A acc) { return f(x, std::move(acc)); },
                 std::move(init));
  }
  template <class F, class A>
  A foldi(F&& f, A init) const {
    const Data& d = *data_;
    int n = size();
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q)
        init = f(d.indices[p], d.indices[q], d.cells[p * n + q], std::move(init));
    return init;
  }
  template <class F>
  void iter(F&& f) const {
    iteri([&](const Index&, const Index&, const E& x) { f(x); });
  }
  template <class F>
  void iteri(F&& f) const {
    const Data& d = *data_;
    int n = size();
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q) f(d.indices[p], d.indices[q], d.cells[p * n + q]);
  }
  // f over the indices in increasing order.
  template <class F>
  void index_iter(F&& f) const {
    for (const Index& i : data_->indices) f(i);
  }

  template <class F>
  auto map(F&& f) const {
    return mapi([&](const Index&, const Index&, const E& x) { return f(x); });
  }
  template <class F>
  auto mapi(F&& f) const {
    using R = std::decay_t<std::invoke_result_t<F&, const Index&, const Index&, const E&>>;
    const Data& d = *data_;
    int n = size();
    std::vector<R> cells(d.cells.size());
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q) cells[p * n + q] = f(d.indices[p], d.indices[q], d.cells[p * n + q]);
    return MappeSquareMatrix<I, R>::from_cells(d.indices, std::move(cells), false);
  }
  // Over the indices of this matrix; m2 must have them (NotFound otherwise).
  template <class F, class E2>
  auto map2(F&& f, const MappeSquareMatrix<I, E2>& m2) const {
    return mapi2([&](const Index&, const Index&, const E& x, const E2& y) { return f(x, y); }, m2);
  }
  template <class F, class E2>
  auto mapi2(F&& f, const MappeSquareMatrix<I, E2>& m2) const {
    std::vector<int> pos = m2.positions_of(data_->indices);
    for (int p : pos)
      if (p < 0) throw NotFound();
    int n = size(), n2 = m2.size();
    const E2* c2 = m2.cells();
    using R = std::decay_t<std::invoke_result_t<F&, const Index&, const Index&, const E&, const E2&>>;
    std::vector<R> cells(data_->cells.size());
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q)
        cells[p * n + q] = f(index_at(p), index_at(q), at(p, q), c2[pos[p] * n2 + pos[q]]);
    return MappeSquareMatrix<I, R>::from_cells(data_->indices, std::move(cells), false);
  }

  // In place: the new content is computed from the old one, then stored.
  template <class F>
  void modify(F&& f) {
    modifyi([&](const Index&, const Index&, const E& x) { return f(x); });
  }
  // In place; while f runs, reads through `get` see the matrix as it was.
  template <class F>
  void modifyi(F&& f) {
    MappeSquareMatrix next = mapi(f);
    data_ = std::move(next.data_);
  }

  template <class F>
  bool exists(F&& f) const {
    for (const E& x : data_->cells)
      if (f(x)) return true;
    return false;
  }
  template <class F, class E2>
  bool exists2(F&& f, const MappeSquareMatrix<I, E2>& m2) const {
    std::vector<int> pos = m2.positions_of(data_->indices);
    for (int p : pos)
      if (p < 0) throw NotFound();
    int n = size(), n2 = m2.size();
    for (int p = 0; p < n; ++p)
      for (int q = 0; q < n; ++q)
        if (f(at(p, q), m2.data_->cells[pos[p] * n2 + pos[q]])) return true;
    return false;
  }
  template <class F>
  bool exists_index(F&& f) const {
    for (const Index& i : data_->indices)
      if (f(i)) return true;
    return false;
  }
  template <class F>
  bool diagonal_exists(F&& f) const {
    for (int p = 0; p < size(); ++p)
      if (f(at(p, p))) return true;
    return false;
  }
  template <class F>
  bool for_all(F&& f) const {
    return !exists([&](const E& x) { return !f(x); });
  }
  template <class F, class E2>
  bool for_all2(F&& f, const MappeSquareMatrix<I, E2>& m2) const {
    return !exists2([&](const E& x, const E2& y) { return !f(x, y); }, m2);
  }
  template <class F>
  bool for_all_index(F&& f) const {
    return !exists_index([&](const Index& i) { return !f(i); });
  }
  template <class F>
  bool diagonal_for_all(F&& f) const {
    return !diagonal_exists([&](const E& x) { return !f(x); });
  }

  // A header line ("\t", the indices separated by "\t", "\n"), then each row:
  // its index, "\t", its elements separated by "\t", "\n".
  template <class P>
  void print(P&& print_data, Formatter& fmt) const {
    const Data& d = *data_;
    int n = size();
    fprintf_dynamic(fmt, "\t");
    for (int p = 0; p < n; ++p) {
      if (p > 0) fprintf_dynamic(fmt, "\t");
      I::print(fmt, d.indices[p]);
    }
    fprintf_dynamic(fmt, "\n");
    for (int p = 0; p < n; ++p) {
      I::print(fmt, d.indices[p]);
      fprintf_dynamic(fmt, "\t");
      for (int q = 0; q < n; ++q) {
        if (q > 0) fprintf_dynamic(fmt, "\t");
        print_data(fmt, d.cells[p * n + q]);
      }
      fprintf_dynamic(fmt, "\n");
    }
  }

  // Fails when `to` is already an index (tested first) or `from` is not one;
  // otherwise a new matrix where `from` is called `to`.
  MappeSquareMatrix rename(const Index& from, const Index& to) const {
    if (mem(to)) throw InvalidArgument("attempt to rename an index to an existing one into a square matrix");
    if (!mem(from)) throw InvalidArgument("attempt to rename an unknown dimension of a matrix");
    return rename_list({{from, to}});
  }

  // A simultaneous change of keys: the sources are removed, then each target
  // is added with its source's old content (a later pair wins on a shared
  // target, and a target replaces an index of the same name).
  MappeSquareMatrix rename_list(const std::vector<std::pair<Index, Index>>& pairs) const {
    const Data& d = *data_;
    std::size_t n = d.indices.size();
    std::vector<bool> is_source(n, false);
    for (const auto& [from, to] : pairs) {
      int p = position(from);
      if (p < 0) throw InvalidArgument("attempt to rename an unknown dimension of a matrix");
      is_source[p] = true;
    }
    // The keys of the result with the old position whose content each takes.
    std::vector<std::pair<Index, int>> keys;
    for (std::size_t p = 0; p < n; ++p)
      if (!is_source[p]) keys.emplace_back(d.indices[p], static_cast<int>(p));
    for (const auto& pair : pairs) {
      // Named, not bound: a lambda cannot capture a structured binding on
      // every compiler.
      const auto& to = pair.second;
      int origin = position(pair.first);
      auto it = std::find_if(keys.begin(), keys.end(),
                             [&](const auto& k) { return I::compare(k.first, to) == 0; });
      if (it != keys.end())
        it->second = origin;
      else
        keys.emplace_back(to, origin);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return I::compare(a.first, b.first) < 0; });
    std::size_t m = keys.size();
    auto r = std::make_shared<Data>();
    r->indices.reserve(m);
    for (const auto& k : keys) r->indices.push_back(k.first);
    r->cells.resize(m * m);
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = 0; b < m; ++b)
        r->cells[a * m + b] = d.cells[keys[a].second * n + keys[b].second];
    return MappeSquareMatrix(std::move(r));
  }

  // The indices, in increasing order.
  const std::vector<Index>& indexes() const { return data_->indices; }

  // Positional access for the domains built on this matrix. Positions follow
  // the increasing order of the indices.
  int position(const Index& i) const {
    std::size_t p = lower_bound(i);
    if (p < data_->indices.size() && I::compare(data_->indices[p], i) == 0) return static_cast<int>(p);
    return -1;
  }
  const Index& index_at(int p) const { return data_->indices[p]; }
  const E& at(int p, int q) const { return data_->cells[p * size() + q]; }
  const E* cells() const { return data_->cells.data(); }
  // The cells for writing: copies them first when they are shared, and
  // clears the closed flag and the open positions.
  E* mutable_cells() {
    if (data_.use_count() != 1) data_ = std::make_shared<Data>(*data_);
    data_->closed = false;
    data_->open.clear();
    return data_->cells.data();
  }
  // For each index of `of`, its position in this matrix (-1 when absent).
  std::vector<int> positions_of(const std::vector<Index>& of) const {
    std::vector<int> r;
    r.reserve(of.size());
    const auto& mine = data_->indices;
    std::size_t p = 0;
    for (const Index& i : of) {
      while (p < mine.size() && I::compare(mine[p], i) < 0) ++p;
      r.push_back(p < mine.size() && I::compare(mine[p], i) == 0 ? static_cast<int>(p) : -1);
    }
    return r;
  }
  // Builds a matrix from sorted distinct indices and row-major cells.
  static MappeSquareMatrix from_cells(std::vector<Index> indices, std::vector<E> cells, bool closed) {
    auto r = std::make_shared<Data>();
    r->indices = std::move(indices);
    r->cells = std::move(cells);
    r->closed = closed;
    return MappeSquareMatrix(std::move(r));
  }

  bool is_closed() const { return data_->closed; }
  // Also forgets the open positions.
  void set_closed(bool closed) {
    if (data_->closed == closed && data_->open.empty()) return;
    if (data_.use_count() != 1) data_ = std::make_shared<Data>(*data_);
    data_->closed = closed;
    data_->open.clear();
  }
  // Positions whose rows and columns are the only ones that keep a matrix
  // that is not closed from being so: without them it is closed. Empty when
  // the matrix is closed or nothing is known.
  const std::vector<int>& open_positions() const { return data_->open; }
  // The matrix becomes not closed, closed outside the positions `open`.
  void set_open_positions(std::vector<int> open) {
    if (data_.use_count() != 1) data_ = std::make_shared<Data>(*data_);
    data_->closed = false;
    data_->open = std::move(open);
  }
  // Whether the two matrices share their storage (a copy not yet written).
  bool shares_storage_with(const MappeSquareMatrix& other) const { return data_ == other.data_; }

 private:
  template <class, class>
  friend class MappeSquareMatrix;

  struct Data {
    std::vector<Index> indices;
    std::vector<E> cells;
    bool closed = false;
    std::vector<int> open;
  };

  explicit MappeSquareMatrix(std::shared_ptr<Data> d) : data_(std::move(d)) {}

  static std::shared_ptr<Data> empty_data() {
    static const std::shared_ptr<Data> e = std::make_shared<Data>();
    return e;
  }
  std::size_t lower_bound(const Index& i) const {
    const auto& v = data_->indices;
    return static_cast<std::size_t>(
        std::lower_bound(v.begin(), v.end(), i,
                         [](const Index& a, const Index& b) { return I::compare(a, b) < 0; }) -
        v.begin());
  }
  static std::size_t old_pos(std::size_t a, std::size_t inserted) { return a < inserted ? a : a - 1; }

  std::shared_ptr<Data> data_;

};

// The interfaces the implementation above offers, as far as a concept can
// state them: named rows and columns with structural updates.
template <class M>
concept SquareMatrix = requires(const M& m, M& w, const typename M::Index& i,
                                const typename M::element& x) {
  { M::empty() } -> std::same_as<M>;
  { m.copy() } -> std::same_as<M>;
  { m.add(i, x) } -> std::same_as<M>;
  { m.remove(i) } -> std::same_as<M>;
  { m.mem(i) } -> std::same_as<bool>;
  { m.size() } -> std::same_as<int>;
  { m.get(i, i) } -> std::convertible_to<typename M::element>;
  w.set(i, i, x);
  w.project(i, x);
};

template <class M>
concept IndexedSquareMatrix = SquareMatrix<M> && requires(const M& m, const typename M::Index& i) {
  { m.rename(i, i) } -> std::same_as<M>;
  { m.rename_list({{i, i}}) } -> std::same_as<M>;
  { m.indexes() } -> std::convertible_to<std::vector<typename M::Index>>;
};

}  // namespace tally
