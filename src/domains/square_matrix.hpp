// Square matrices whose rows and columns are named by identifiers.
//
// MappeSquareMatrix<I, E> is a persistent matrix over the identifiers of an
// identifier component I (with `t`, `compare` and `print`), elements E.
// Its meaning is that of a cell holding an immutable map from row index to
// row, each row a map from column index to element, both ordered by
// I::compare:
//   - a C++ copy (or `copy()`) is a new cell holding the same map: constant
//     time, and a later update of either never shows in the other;
//   - set, change, project, modify and modifyi update the cell in place;
//     every other operation returns a new matrix;
//   - index_iter and print visit indices in increasing order; fold, foldi,
//     iter and iteri go from the largest index down (rows, then columns).
//
// Storage: a sorted index list and the elements in square tiles of
// kBlock x kBlock positions (the last row and column of tiles are cut to
// the size), each tile row-major and shared between matrices until one of
// them writes it. The tiles are held in square groups of kGroup x kGroup
// tiles, shared the same way: a copy shares every group; an update copies
// only the groups and tiles it writes, so matrices computed from one
// another share most of their storage, and operations on two of them can
// skip the groups and tiles they share (a change of one row and one column
// touches a row and a column of groups, so such an operation costs the
// groups plus the tiles of the changed ones, not every tile). The domains
// built on the matrix work on groups and tiles directly (`tile`,
// `mutable_tile`, `Builder`) and may cache one number per tile and per
// group (`note`, `group_note`).
//
// Reads may write: the notes, and the storage of equal tiles and groups made
// one (`unify_tile`, `unify_group`), are changed in data that other matrices share, without
// locks, so matrices that share storage belong to one thread.
//
// The matrix also carries a `closed` flag for the zone domain, which knows
// when its content is its own shortest-path closure, and may hold its
// closure computed ahead (`known_closure`): every update made through the
// operations below clears both; only `set_closed` and `set_known_closure`
// set them.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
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
  class Builder;

  // Tiles are kBlock x kBlock positions.
  static constexpr int kShift = 4;
  static constexpr int kBlock = 1 << kShift;
  // Groups are kGroup x kGroup tiles.
  static constexpr int kGroupShift = 2;
  static constexpr int kGroup = 1 << kGroupShift;
  // The note of a tile nobody has computed yet.
  static constexpr std::int64_t kNoNote = INT64_MIN;

 private:
  // A tile: its elements, rows of `stride` elements, with a count of the
  // matrices' references to it and what is known of it. A matrix uses the
  // first extent(R) rows and extent(C) columns (a tile shared with a matrix
  // that has more indices in that block is a view of its larger tile). The
  // count is not atomic: matrices that share storage belong to one thread.
  class TileRef {
   public:
    TileRef() = default;
    // rows x stride elements, default-initialised.
    static TileRef make(int rows, int stride) {
      const std::size_t count = static_cast<std::size_t>(rows) * stride;
      void* raw = ::operator new(kHeader + count * sizeof(E));
      Block* b = new (raw) Block{1, rows, stride, kNoNote, next_serial()};
      try {
        std::uninitialized_default_construct_n(b->cells(), count);
      } catch (...) {
        ::operator delete(raw);
        throw;
      }
      TileRef r;
      r.p_ = b;
      return r;
    }
    TileRef(const TileRef& o) : p_(o.p_) {
      if (p_) ++p_->refs;
    }
    TileRef(TileRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TileRef& operator=(TileRef o) noexcept {
      std::swap(p_, o.p_);
      return *this;
    }
    ~TileRef() {
      if (p_ && --p_->refs == 0) {
        std::destroy_n(p_->cells(), static_cast<std::size_t>(p_->rows) * p_->stride);
        p_->~Block();
        ::operator delete(static_cast<void*>(p_));
      }
    }
    std::size_t use_count() const { return p_ ? p_->refs : 0; }
    E* cells() const { return p_->cells(); }
    int rows() const { return p_->rows; }
    int stride() const { return p_->stride; }
    // A number cached with the whole tile, and when the tile was made (a
    // later one has a larger number).
    std::int64_t& note() const { return p_->note; }
    std::uint64_t serial() const { return p_->serial; }
    bool operator==(const TileRef& o) const { return p_ == o.p_; }

   private:
    struct Block {
      std::size_t refs;
      int rows, stride;
      std::int64_t note;
      std::uint64_t serial;
      E* cells() { return std::launder(reinterpret_cast<E*>(reinterpret_cast<char*>(this) + kHeader)); }
    };
    static constexpr std::size_t kHeader = (sizeof(Block) + alignof(E) - 1) / alignof(E) * alignof(E);
    Block* p_ = nullptr;
  };
  // A group: kGroup x kGroup tile references, row-major, with a count of the
  // matrices' references to it, what is known of it and when it was made.
  // The references past a matrix's last row or column of tiles are empty or
  // unused.
  class GroupRef {
   public:
    GroupRef() = default;
    static GroupRef make() {
      GroupRef r;
      r.p_ = new Block;
      r.p_->serial = next_serial();
      return r;
    }
    // A new group holding the same tiles.
    GroupRef clone() const {
      GroupRef r = make();
      for (int k = 0; k < kGroup * kGroup; ++k) r.p_->tiles[k] = p_->tiles[k];
      return r;
    }
    GroupRef(const GroupRef& o) : p_(o.p_) {
      if (p_) ++p_->refs;
    }
    GroupRef(GroupRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    GroupRef& operator=(GroupRef o) noexcept {
      std::swap(p_, o.p_);
      return *this;
    }
    ~GroupRef() {
      if (p_ && --p_->refs == 0) delete p_;
    }
    explicit operator bool() const { return p_ != nullptr; }
    std::size_t use_count() const { return p_ ? p_->refs : 0; }
    TileRef& tile(int k) const { return p_->tiles[k]; }
    // A number cached with the group, and the matrix size it holds for.
    std::int64_t& note() const { return p_->note; }
    int& note_size() const { return p_->note_size; }
    std::uint64_t serial() const { return p_->serial; }
    bool operator==(const GroupRef& o) const { return p_ == o.p_; }

   private:
    struct Block {
      std::size_t refs = 1;
      TileRef tiles[kGroup * kGroup];
      std::int64_t note = kNoNote;
      int note_size = -1;
      std::uint64_t serial = 0;
    };
    Block* p_ = nullptr;
  };
  static std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  using Indices = std::shared_ptr<const std::vector<Index>>;
  struct Data {
    Indices indices;
    // Rows (and columns) of tiles, and of groups.
    int blocks = 0, groups = 0;
    // groups x groups, row-major.
    std::vector<GroupRef> table;
    bool closed = false;
    std::shared_ptr<Data> closure;
    // A number cached with the whole matrix.
    std::int64_t note = kNoNote;
  };

 public:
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
    const std::vector<Index>& old = *d.indices;
    std::size_t p = lower_bound(i);
    if (p < old.size() && I::compare(old[p], i) == 0)
      throw InvalidArgument("attempt to add to a square matrix an index already present");
    std::size_t n = old.size(), m = n + 1;
    std::vector<Index> indices;
    indices.reserve(m);
    indices.insert(indices.end(), old.begin(), old.begin() + p);
    indices.push_back(i);
    indices.insert(indices.end(), old.begin() + p, old.end());
    std::vector<E> cells(m * m);
    for (std::size_t a = 0; a < m; ++a) {
      for (std::size_t b = 0; b < m; ++b) {
        if (a == p || b == p)
          cells[a * m + b] = f(indices[a], indices[b]);
        else
          cells[a * m + b] = at(static_cast<int>(old_pos(a, p)), static_cast<int>(old_pos(b, p)));
      }
    }
    return from_cells(std::move(indices), std::move(cells), false);
  }

  // A new matrix without row i and without column i.
  MappeSquareMatrix remove(const Index& i) const {
    int p = position(i);
    if (p < 0) throw InvalidArgument("attempt to remove to a square a matrix an unknown index");
    std::vector<Index> indices = *data_->indices;
    indices.erase(indices.begin() + p);
    // A restriction of a closed matrix is closed.
    return reshaped(indices, E{}, E{}, data_->closed);
  }

  bool mem(const Index& i) const { return position(i) >= 0; }
  int size() const { return static_cast<int>(data_->indices->size()); }

  // Throws NotFound when i or j is not an index.
  const E& get(const Index& i, const Index& j) const {
    int p = position(i), q = position(j);
    if (p < 0 || q < 0) throw NotFound();
    return at(p, q);
  }
  void set(const Index& i, const Index& j, E x) {
    int p = position(i), q = position(j);
    if (p < 0 || q < 0) throw NotFound();
    mutable_at(p, q) = std::move(x);
  }
  template <class F>
  void change(const Index& i, const Index& j, F&& f) {
    int p = position(i), q = position(j);
    if (p < 0 || q < 0) throw NotFound();
    E& e = mutable_at(p, q);
    e = f(static_cast<const E&>(e));
  }

  // Every element of row i and of column i, (i, i) included, becomes x.
  void project(const Index& i, const E& x) {
    int p = position(i);
    if (p < 0) throw InvalidArgument("attempt to project w.r.t. to a non present index into a square matrix");
    project_at(p, x);
  }
  // The same at position p; tiles whose part of the row or column already
  // holds x only are left shared.
  void project_at(int p, const E& x) {
    begin_write();
    const int b = data_->blocks, pb = p >> kShift, pr = p & (kBlock - 1), pe = extent(pb);
    (void)pe;
    for (int J = 0; J < b; ++J) {
      const int w = extent(J);
      const E* row = tile(pb, J) + pr * stride(pb, J);
      if (std::all_of(row, row + w, [&](const E& e) { return e == x; })) continue;
      E* t = mutable_tile(pb, J) + pr * stride(pb, J);
      std::fill(t, t + w, x);
    }
    for (int K = 0; K < b; ++K) {
      const int h = extent(K), st = stride(K, pb);
      const E* c = tile(K, pb);
      bool same = true;
      for (int r = 0; r < h && same; ++r) same = c[r * st + pr] == x;
      if (same) continue;
      E* t = mutable_tile(K, pb);
      const int wst = stride(K, pb);
      for (int r = 0; r < h; ++r) t[r * wst + pr] = x;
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
    const std::vector<Index>& ix = indexes();
    int n = size();
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q) init = f(ix[p], ix[q], at(p, q), std::move(init));
    return init;
  }
  template <class F>
  void iter(F&& f) const {
    iteri([&](const Index&, const Index&, const E& x) { f(x); });
  }
  template <class F>
  void iteri(F&& f) const {
    const std::vector<Index>& ix = indexes();
    int n = size();
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q) f(ix[p], ix[q], at(p, q));
  }
  // f over the indices in increasing order.
  template <class F>
  void index_iter(F&& f) const {
    for (const Index& i : indexes()) f(i);
  }

  template <class F>
  auto map(F&& f) const {
    return mapi([&](const Index&, const Index&, const E& x) { return f(x); });
  }
  template <class F>
  auto mapi(F&& f) const {
    using R = std::decay_t<std::invoke_result_t<F&, const Index&, const Index&, const E&>>;
    const std::vector<Index>& ix = indexes();
    int n = size();
    std::vector<R> cells(static_cast<std::size_t>(n) * n);
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q) cells[p * n + q] = f(ix[p], ix[q], at(p, q));
    return MappeSquareMatrix<I, R>::from_cells(ix, std::move(cells), false);
  }
  // Over the indices of this matrix; m2 must have them (NotFound otherwise).
  template <class F, class E2>
  auto map2(F&& f, const MappeSquareMatrix<I, E2>& m2) const {
    return mapi2([&](const Index&, const Index&, const E& x, const E2& y) { return f(x, y); }, m2);
  }
  template <class F, class E2>
  auto mapi2(F&& f, const MappeSquareMatrix<I, E2>& m2) const {
    std::vector<int> pos = m2.positions_of(indexes());
    for (int p : pos)
      if (p < 0) throw NotFound();
    int n = size();
    using R = std::decay_t<std::invoke_result_t<F&, const Index&, const Index&, const E&, const E2&>>;
    std::vector<R> cells(static_cast<std::size_t>(n) * n);
    for (int p = n - 1; p >= 0; --p)
      for (int q = n - 1; q >= 0; --q)
        cells[p * n + q] = f(index_at(p), index_at(q), at(p, q), m2.at(pos[p], pos[q]));
    return MappeSquareMatrix<I, R>::from_cells(indexes(), std::move(cells), false);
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
    for (int R = 0; R < blocks(); ++R)
      for (int C = 0; C < blocks(); ++C) {
        const int h = extent(R), w = extent(C), st = stride(R, C);
        const E* c = tile(R, C);
        for (int r = 0; r < h; ++r)
          for (int k = 0; k < w; ++k)
            if (f(c[r * st + k])) return true;
      }
    return false;
  }
  template <class F, class E2>
  bool exists2(F&& f, const MappeSquareMatrix<I, E2>& m2) const {
    std::vector<int> pos = m2.positions_of(indexes());
    for (int p : pos)
      if (p < 0) throw NotFound();
    int n = size();
    for (int p = 0; p < n; ++p)
      for (int q = 0; q < n; ++q)
        if (f(at(p, q), m2.at(pos[p], pos[q]))) return true;
    return false;
  }
  template <class F>
  bool exists_index(F&& f) const {
    for (const Index& i : indexes())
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
    const std::vector<Index>& ix = indexes();
    int n = size();
    fprintf_dynamic(fmt, "\t");
    for (int p = 0; p < n; ++p) {
      if (p > 0) fprintf_dynamic(fmt, "\t");
      I::print(fmt, ix[p]);
    }
    fprintf_dynamic(fmt, "\n");
    for (int p = 0; p < n; ++p) {
      I::print(fmt, ix[p]);
      fprintf_dynamic(fmt, "\t");
      for (int q = 0; q < n; ++q) {
        if (q > 0) fprintf_dynamic(fmt, "\t");
        print_data(fmt, at(p, q));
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
    const std::vector<Index>& ix = indexes();
    std::size_t n = ix.size();
    std::vector<bool> is_source(n, false);
    for (const auto& [from, to] : pairs) {
      int p = position(from);
      if (p < 0) throw InvalidArgument("attempt to rename an unknown dimension of a matrix");
      is_source[p] = true;
    }
    // The keys of the result with the old position whose content each takes.
    std::vector<std::pair<Index, int>> keys;
    for (std::size_t p = 0; p < n; ++p)
      if (!is_source[p]) keys.emplace_back(ix[p], static_cast<int>(p));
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
    std::vector<Index> indices;
    indices.reserve(m);
    for (const auto& k : keys) indices.push_back(k.first);
    std::vector<E> cells(m * m);
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = 0; b < m; ++b) cells[a * m + b] = at(keys[a].second, keys[b].second);
    return from_cells(std::move(indices), std::move(cells), false);
  }

  // The indices, in increasing order.
  const std::vector<Index>& indexes() const { return *data_->indices; }

  // Positional access for the domains built on this matrix. Positions follow
  // the increasing order of the indices.
  int position(const Index& i) const {
    std::size_t p = lower_bound(i);
    if (p < indexes().size() && I::compare(indexes()[p], i) == 0) return static_cast<int>(p);
    return -1;
  }
  const Index& index_at(int p) const { return indexes()[p]; }
  // Inlined: the closures read the matrix through it.
  [[gnu::always_inline]] const E& at(int p, int q) const {
    const TileRef& t = tile_ref(p >> kShift, q >> kShift);
    return t.cells()[(p & (kBlock - 1)) * t.stride() + (q & (kBlock - 1))];
  }
  // The element for writing (its tile copied first when shared).
  E& mutable_at(int p, int q) {
    const int R = p >> kShift, C = q >> kShift;
    E* t = mutable_tile(R, C);
    return t[(p & (kBlock - 1)) * stride(R, C) + (q & (kBlock - 1))];
  }
  // For each index of `of`, its position in this matrix (-1 when absent).
  std::vector<int> positions_of(const std::vector<Index>& of) const {
    std::vector<int> r;
    r.reserve(of.size());
    const auto& mine = indexes();
    std::size_t p = 0;
    for (const Index& i : of) {
      while (p < mine.size() && I::compare(mine[p], i) < 0) ++p;
      r.push_back(p < mine.size() && I::compare(mine[p], i) == 0 ? static_cast<int>(p) : -1);
    }
    return r;
  }
  // Whether the two matrices have the same indices.
  bool same_indices(const MappeSquareMatrix& other) const {
    if (data_->indices == other.data_->indices) return true;
    const auto &a = indexes(), &b = other.indexes();
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Index& x, const Index& y) { return I::compare(x, y) == 0; });
  }

  // Builds a matrix from sorted distinct indices and row-major cells.
  static MappeSquareMatrix from_cells(std::vector<Index> indices, std::vector<E> cells, bool closed) {
    Builder b(std::move(indices));
    const int n = b.size();
    for (int R = 0; R < b.blocks(); ++R)
      for (int C = 0; C < b.blocks(); ++C) {
        E* t = b.fresh(R, C);
        const int h = b.extent(R), w = b.extent(C);
        for (int r = 0; r < h; ++r)
          std::copy_n(cells.begin() + static_cast<std::size_t>(R * kBlock + r) * n + C * kBlock, w, t + r * w);
        (void)h;
      }
    return b.finish(closed);
  }
  // The elements, row-major.
  std::vector<E> to_cells() const {
    int n = size();
    std::vector<E> cells(static_cast<std::size_t>(n) * n);
    for (int R = 0; R < blocks(); ++R)
      for (int C = 0; C < blocks(); ++C) {
        const E* t = tile(R, C);
        const int st = stride(R, C), w = extent(C);
        for (int r = 0; r < extent(R); ++r)
          std::copy_n(t + r * st, w, cells.begin() + static_cast<std::size_t>(R * kBlock + r) * n + C * kBlock);
      }
    return cells;
  }

  // The matrix over `target` (sorted, distinct): the element of this matrix
  // where both indices are here, `diagonal` on the diagonal of a new index
  // and `absent` elsewhere. Tiles whose rows and columns sit at the same
  // positions here are shared.
  MappeSquareMatrix reshaped(const std::vector<Index>& target, const E& absent, const E& diagonal,
                             bool closed) const {
    std::vector<int> pos = positions_of(target);
    Builder b(target);
    const int blocks = b.blocks();
    // Whether block K of the target holds the indices at the same positions
    // here (a prefix of the block here).
    std::vector<char> aligned(static_cast<std::size_t>(blocks));
    for (int K = 0; K < blocks; ++K) {
      bool same = K < data_->blocks && b.extent(K) <= extent(K);
      for (int r = 0; same && r < b.extent(K); ++r) same = pos[K * kBlock + r] == K * kBlock + r;
      aligned[K] = same;
    }
    // The columns of block K at the start that are at the same positions
    // here, and within this matrix's block K.
    std::vector<int> prefix(static_cast<std::size_t>(blocks));
    for (int K = 0; K < blocks; ++K) {
      int l = 0;
      const int limit = K < data_->blocks ? std::min(b.extent(K), extent(K)) : 0;
      while (l < limit && pos[K * kBlock + l] == K * kBlock + l) ++l;
      prefix[K] = l;
    }
    // Whether every block of group G is aligned.
    std::vector<char> group_aligned(static_cast<std::size_t>(b.groups()));
    for (int G = 0; G < b.groups(); ++G) {
      bool all = G < data_->groups;
      for (int K = G * kGroup; all && K < std::min(blocks, (G + 1) * kGroup); ++K) all = aligned[K];
      group_aligned[G] = all;
    }
    for (int GR = 0; GR < b.groups(); ++GR)
      for (int GC = 0; GC < b.groups(); ++GC) {
        if (group_aligned[GR] && group_aligned[GC]) {
          b.share_group(GR, GC, *this);
          continue;
        }
        for (int R = GR * kGroup; R < std::min(blocks, (GR + 1) * kGroup); ++R)
          for (int C = GC * kGroup; C < std::min(blocks, (GC + 1) * kGroup); ++C)
            reshape_tile(b, R, C, pos, aligned, prefix, absent, diagonal);
      }
    return b.finish(closed);
  }

 private:
  // Tile (R, C) of reshaped's result.
  void reshape_tile(Builder& b, int R, int C, const std::vector<int>& pos, const std::vector<char>& aligned,
                    const std::vector<int>& prefix, const E& absent, const E& diagonal) const {
        if (aligned[R] && aligned[C]) {
          b.share(R, C, *this, R, C);
          return;
        }
        E* t = b.fresh(R, C);
        const int h = b.extent(R), w = b.extent(C);
        for (int r = 0; r < h; ++r) {
          const int p = R * kBlock + r;
          E* out = t + r * w;
          if (pos[p] < 0) {
            std::fill(out, out + w, absent);
            if (p >= C * kBlock && p < C * kBlock + w) out[p - C * kBlock] = diagonal;
            continue;
          }
          int c = 0;
          if (prefix[C] > 0) {
            const int sp = pos[p], SR = sp >> kShift;
            const TileRef& src = tile_ref(SR, C);
            std::copy_n(src.cells() + (sp & (kBlock - 1)) * src.stride(), prefix[C], out);
            c = prefix[C];
          }
          // The rest element by element, from the source row's part in the
          // tile of each column (the positions increase, so it seldom changes).
          const int sp = pos[p], SR = sp >> kShift, sr = sp & (kBlock - 1);
          int last = -1;
          const E* source = nullptr;
          for (; c < w; ++c) {
            const int q = pos[C * kBlock + c];
            if (q < 0) {
              out[c] = absent;
              continue;
            }
            if ((q >> kShift) != last) {
              last = q >> kShift;
              const TileRef& src = tile_ref(SR, last);
              source = src.cells() + sr * src.stride();
            }
            out[c] = source[q & (kBlock - 1)];
          }
        }
  }

 public:

  // Tiles: blocks() x blocks() of them, tile (R, C) covering the positions
  // R * kBlock ... and C * kBlock ..., extent(R) rows of extent(C) elements.
  int blocks() const { return data_->blocks; }
  int extent(int k) const { return std::min(kBlock, size() - k * kBlock); }
  // Row r of tile (R, C) starts at tile(R, C) + r * stride(R, C).
  [[gnu::always_inline]] const E* tile(int R, int C) const { return tile_ref(R, C).cells(); }
  [[gnu::always_inline]] int stride(int R, int C) const { return tile_ref(R, C).stride(); }
  // Whether tile (R, C) is the same storage as tile (R, C) of `other` (which
  // must have the same indices in blocks R and C).
  [[gnu::always_inline]] bool same_tile(int R, int C, const MappeSquareMatrix& other) const {
    return tile_ref(R, C) == other.tile_ref(R, C);
  }
  // The tile for writing: copied first when shared (with its group); clears
  // the closed flag, the known closure and the notes of the tile and of its
  // group.
  E* mutable_tile(int R, int C) {
    begin_write();
    TileRef& t = owned_tile_ref(*data_, R, C);
    if (t.use_count() != 1) {
      const int h = extent(R), w = extent(C);
      TileRef copy = TileRef::make(h, w);
      for (int r = 0; r < h; ++r) std::copy_n(t.cells() + r * t.stride(), w, copy.cells() + r * w);
      t = std::move(copy);
    }
    t.note() = kNoNote;
    return t.cells();
  }
  // Tiles (R, C) here and in `other` hold the same elements (the caller
  // checks): both become the storage written first, for every matrix that
  // shares their data. Nothing any matrix holds changes, only where it is
  // stored; matrices computed from each other again and again then keep
  // sharing their tiles. Pointers to the other storage become invalid. A
  // reference to a tile only part of which the matrix uses, in a group other
  // matrices share, is kept: one of them may use more of it.
  void unify_tile(int R, int C, const MappeSquareMatrix& other) const {
    TileRef& a = tile_ref(R, C);
    TileRef& b = other.tile_ref(R, C);
    if (a == b) return;
    bool into_b = a.serial() <= b.serial();
    if (!(into_b ? other : *this).replaceable(R, C)) into_b = !into_b;
    if (!(into_b ? other : *this).replaceable(R, C)) return;
    if (into_b)
      b = a;
    else
      a = b;
  }
  // Groups: groups() x groups() of them, group (G, H) holding the tiles
  // (R, C) with R >> kGroupShift == G and C >> kGroupShift == H.
  int groups() const { return data_->groups; }
  // The rows (or columns) of tiles of group G: first_block(G) ... end_block(G) - 1.
  static int first_block(int G) { return G << kGroupShift; }
  int end_block(int G) const { return std::min(blocks(), (G + 1) << kGroupShift); }
  // Whether group (G, H) is the same storage as group (G, H) of `other`
  // (which must have the same indices); then so is each of its tiles.
  bool same_group(int G, int H, const MappeSquareMatrix& other) const {
    return group_ref(*data_, G, H) == group_ref(*other.data_, G, H);
  }
  // Every tile of group (G, H) is the same storage here and in `other`
  // (which has the same indices; the caller checks): both groups become the
  // one made first, for every matrix that shares their data.
  void unify_group(int G, int H, const MappeSquareMatrix& other) const {
    GroupRef& a = data_->table[G * data_->groups + H];
    GroupRef& b = other.data_->table[G * other.data_->groups + H];
    if (a == b) return;
    if (a.serial() <= b.serial())
      b = a;
    else
      a = b;
  }
  // A number cached with group (G, H) and shared with it (kNoNote when
  // none); it holds for matrices of this size, whose tiles in the group use
  // the same parts of their storage.
  std::int64_t group_note(int G, int H) const {
    const GroupRef& g = group_ref(*data_, G, H);
    return g.note_size() == size() ? g.note() : kNoNote;
  }
  void set_group_note(int G, int H, std::int64_t v) const {
    const GroupRef& g = group_ref(*data_, G, H);
    g.note() = v;
    g.note_size() = size();
  }
  // A number cached with the matrix (kNoNote when none), cleared by writes.
  std::int64_t matrix_note() const { return data_->note; }
  void set_matrix_note(std::int64_t v) const {
    if (!data_->table.empty()) data_->note = v;  // the empty matrix is shared by all
  }
  // A number cached with tile (R, C) and shared with it (kNoNote when none).
  // The note is over the whole tile, so it is kept only when the matrix uses
  // all of it.
  std::int64_t note(int R, int C) const {
    const TileRef& t = tile_ref(R, C);
    return whole_tile(R, C) ? t.note() : kNoNote;
  }
  void set_note(int R, int C, std::int64_t v) const {
    if (whole_tile(R, C)) tile_ref(R, C).note() = v;
  }

  // A new matrix over given indices, tile by tile: each tile shared from a
  // matrix where the same positions hold the same indices, or written.
  class Builder {
   public:
    explicit Builder(std::vector<Index> indices)
        : Builder(std::make_shared<const std::vector<Index>>(std::move(indices))) {}
    // Over the indices of `like`.
    explicit Builder(const MappeSquareMatrix& like) : Builder(like.data_->indices) {}
    // Over the indices of `like`, starting with its groups and tiles, which
    // share and fresh then replace.
    static Builder copy_of(const MappeSquareMatrix& like) { return Builder(like.data_->indices, &like.data_->table); }
    int size() const { return static_cast<int>(d_->indices->size()); }
    int blocks() const { return d_->blocks; }
    int groups() const { return d_->groups; }
    int extent(int k) const { return std::min(kBlock, size() - k * kBlock); }
    // Tile (fR, fC) of `from`, which must hold at least the rows and
    // columns of tile (R, C) here.
    void share(int R, int C, const MappeSquareMatrix& from, int fR, int fC) {
      slot(R, C) = from.tile_ref(fR, fC);
    }
    // Group (G, H) of `from`, which must hold the same indices at the
    // positions of the group's rows and columns here.
    void share_group(int G, int H, const MappeSquareMatrix& from) {
      d_->table[G * d_->groups + H] = from.data_->table[G * from.data_->groups + H];
    }
    // A new tile of default-initialised elements, for the caller to write;
    // its rows are extent(C) elements apart.
    E* fresh(int R, int C) {
      TileRef& t = slot(R, C);
      t = TileRef::make(extent(R), extent(C));
      return t.cells();
    }
    MappeSquareMatrix finish(bool closed) {
      d_->closed = closed;
      return MappeSquareMatrix(std::move(d_));
    }

   private:
    // With the groups of `table` when given, empty ones otherwise.
    explicit Builder(Indices indices, const std::vector<GroupRef>* table = nullptr) : d_(std::make_shared<Data>()) {
      d_->indices = std::move(indices);
      const int n = static_cast<int>(d_->indices->size());
      d_->blocks = (n + kBlock - 1) >> kShift;
      d_->groups = (d_->blocks + kGroup - 1) >> kGroupShift;
      if (table)
        d_->table = *table;
      else
        d_->table.resize(static_cast<std::size_t>(d_->groups) * d_->groups);
    }
    TileRef& slot(int R, int C) {
      GroupRef& g = d_->table[(R >> kGroupShift) * d_->groups + (C >> kGroupShift)];
      if (!g) g = GroupRef::make();
      return owned_tile_ref(*d_, R, C);
    }
    std::shared_ptr<Data> d_;
  };

  bool is_closed() const { return data_->closed; }
  // Also forgets the known closure.
  void set_closed(bool closed) {
    if (data_->closed == closed && !data_->closure) return;
    own_data();
    data_->closed = closed;
    data_->closure.reset();
  }
  // The closure of this matrix, computed ahead; `closure` must be closed.
  void set_known_closure(const MappeSquareMatrix& closure) {
    own_data();
    data_->closure = closure.data_;
  }
  bool has_known_closure() const { return data_->closure != nullptr; }
  // Becomes its known closure, when there is one.
  bool take_known_closure() {
    if (!data_->closure) return false;
    std::shared_ptr<Data> c = data_->closure;
    data_ = std::move(c);
    return true;
  }
  // Whether the two matrices share their storage (a copy not yet written).
  bool shares_storage_with(const MappeSquareMatrix& other) const { return data_ == other.data_; }

 private:
  template <class, class>
  friend class MappeSquareMatrix;

  explicit MappeSquareMatrix(std::shared_ptr<Data> d) : data_(std::move(d)) {}

  static std::shared_ptr<Data> empty_data() {
    static const std::shared_ptr<Data> e = [] {
      auto d = std::make_shared<Data>();
      d->indices = std::make_shared<const std::vector<Index>>();
      return d;
    }();
    return e;
  }
  bool whole_tile(int R, int C) const {
    const TileRef& t = tile_ref(R, C);
    return t.rows() == extent(R) && t.stride() == extent(C);
  }
  // Whether the reference to tile (R, C) may become another storage holding
  // the same elements where this matrix uses it.
  bool replaceable(int R, int C) const {
    return whole_tile(R, C) || group_ref(*data_, R >> kGroupShift, C >> kGroupShift).use_count() == 1;
  }
  static const GroupRef& group_ref(const Data& d, int G, int H) { return d.table[G * d.groups + H]; }
  static int in_group(int R, int C) { return ((R & (kGroup - 1)) << kGroupShift) | (C & (kGroup - 1)); }
  // Tile (R, C); the reference is changed only by unify_tile.
  [[gnu::always_inline]] TileRef& tile_ref(int R, int C) const {
    return group_ref(*data_, R >> kGroupShift, C >> kGroupShift).tile(in_group(R, C));
  }
  // Tile (R, C) of d for writing, its group copied first when shared and its
  // note cleared (the group must exist).
  static TileRef& owned_tile_ref(Data& d, int R, int C) {
    GroupRef& g = d.table[(R >> kGroupShift) * d.groups + (C >> kGroupShift)];
    if (g.use_count() != 1) g = g.clone();
    g.note() = kNoNote;
    return g.tile(in_group(R, C));
  }
  // The data for writing its bookkeeping, copied first when shared.
  void own_data() {
    if (data_.use_count() != 1) data_ = std::make_shared<Data>(*data_);
  }
  // Before an update of the elements.
  void begin_write() {
    own_data();
    data_->closed = false;
    data_->closure.reset();
    data_->note = kNoNote;
  }
  std::size_t lower_bound(const Index& i) const {
    const auto& v = indexes();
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
