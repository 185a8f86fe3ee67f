#include "domains/dbm.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "domains/dbm_closure.hpp"
#include "support/depth_guard.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

namespace {

using Mat = Dbm::Mat;
using Id = Dbm::Id;
using Var = Dbm::Var;
using Lin = Dbm::Lin;

const Bound kInf = Bound::pinfty();
const Bound kZero = Bound::finite(0);

Mat& abs_of(const Dbm::t& a) { return std::get<Mat>(*a); }

constexpr int kBlock = Mat::kBlock;

// The matrix over `target` (sorted): entries of m where both indices are
// in m, +infinity elsewhere and 0 on the new diagonal. Restricting a closed
// matrix or adding free dimensions keeps it closed.
Mat reshape(const Mat& m, const std::vector<Id>& target) {
  if (target.size() == m.indexes().size() &&
      std::equal(target.begin(), target.end(), m.indexes().begin(),
                 [](const Id& a, const Id& b) { return Var::compare(a, b) == 0; }))
    return m;
  return m.reshaped(target, kInf, kZero, m.is_closed());
}

std::vector<Id> merge_indices(const std::vector<Id>& a, const std::vector<Id>& b, bool keep_union) {
  std::vector<Id> r;
  r.reserve(keep_union ? a.size() + b.size() : std::min(a.size(), b.size()));
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    int c = i == a.size() ? 1 : j == b.size() ? -1 : Var::compare(a[i], b[j]);
    if (c == 0) {
      r.push_back(a[i]);
      ++i;
      ++j;
    } else if (c < 0) {
      if (keep_union) r.push_back(a[i]);
      ++i;
    } else {
      if (keep_union) r.push_back(b[j]);
      ++j;
    }
  }
  return r;
}

// The largest absolute value of a finite element of tile (R, C), -1 when
// it has none; cached in the tile's note.
std::int64_t tile_magnitude(const Mat& m, int R, int C) {
  std::int64_t note = m.note(R, C);
  if (note != Mat::kNoNote) return note;
  const Bound* t = m.tile(R, C);
  const int h = m.extent(R), w = m.extent(C), st = m.stride(R, C);
  std::int64_t largest = -1;
  for (int r = 0; r < h; ++r)
    for (int k = 0; k < w; ++k) {
      const Bound e = t[r * st + k];
      if (!e.is_finite()) continue;
      std::int64_t v = e.value();
      largest = std::max(largest, v == Bound::kMin ? Bound::kMax : v < 0 ? -v : v);
    }
  m.set_note(R, C, largest);
  return largest;
}

// The largest of tile_magnitude over group (G, H), cached in its note.
std::int64_t group_magnitude(const Mat& m, int G, int H) {
  std::int64_t note = m.group_note(G, H);
  if (note != Mat::kNoNote) return note;
  std::int64_t largest = -1;
  for (int R = Mat::first_block(G); R < m.end_block(G); ++R)
    for (int C = Mat::first_block(H); C < m.end_block(H); ++C) largest = std::max(largest, tile_magnitude(m, R, C));
  m.set_group_note(G, H, largest);
  return largest;
}

// Whether the closures of m, and of m with one more element `extra`,
// compute exactly (dbm_closure::exact_limit).
bool sums_are_exact(const Mat& m, Bound extra = kZero) {
  const std::int64_t limit = dbm_closure::exact_limit(m.size());
  if (extra.is_finite() && (extra.value() >= limit || extra.value() <= -limit)) return false;
  std::int64_t largest = m.matrix_note();
  if (largest == Mat::kNoNote) {
    largest = -1;
    for (int G = 0; G < m.groups(); ++G)
      for (int H = 0; H < m.groups(); ++H) largest = std::max(largest, group_magnitude(m, G, H));
    m.set_matrix_note(largest);
  }
  return largest < limit;
}

// A matrix as dbm_closure::ZoneCells; a tile is copied on its first write.
class TiledCells {
 public:
  explicit TiledCells(Mat& m) : m_(m) {}
  int size() const { return m_.size(); }
  [[gnu::always_inline]] Bound get(int i, int j) const { return m_.at(i, j); }
  // Row i and column j, a tile at a time.
  void row(int i, Bound* out) const {
    const int R = i >> Mat::kShift, r = i & (kBlock - 1);
    for (int C = 0; C < m_.blocks(); ++C) std::copy_n(m_.tile(R, C) + r * m_.stride(R, C), m_.extent(C), out + C * kBlock);
  }
  void column(int j, Bound* out) const {
    const int C = j >> Mat::kShift, k = j & (kBlock - 1);
    for (int R = 0; R < m_.blocks(); ++R) {
      const Bound* t = m_.tile(R, C) + k;
      const int st = m_.stride(R, C), h = m_.extent(R);
      for (int r = 0; r < h; ++r) out[R * kBlock + r] = t[r * st];
    }
  }
  void set(int i, int j, Bound b) {
    const int R = i >> Mat::kShift, C = j >> Mat::kShift;
    if (R != last_row_ || C != last_column_) {
      last_ = m_.mutable_tile(R, C);
      last_stride_ = m_.stride(R, C);
      last_row_ = R;
      last_column_ = C;
    }
    last_[(i & (kBlock - 1)) * last_stride_ + (j & (kBlock - 1))] = b;
  }

 private:
  Mat& m_;
  // The tile written last.
  Bound* last_ = nullptr;
  int last_stride_ = 0, last_row_ = -1, last_column_ = -1;
};

// The matrix with the indices of `like` and the row-major elements `cells`,
// sharing the tiles of `like` that hold the same elements.
Mat rebuilt(const Mat& like, const std::vector<Bound>& cells, bool closed) {
  Mat::Builder b(like);
  const int n = like.size();
  for (int R = 0; R < b.blocks(); ++R)
    for (int C = 0; C < b.blocks(); ++C) {
      const int h = b.extent(R), w = b.extent(C), st = like.stride(R, C);
      const Bound* old = like.tile(R, C);
      bool same = true;
      for (int r = 0; r < h && same; ++r)
        same = std::equal(old + r * st, old + r * st + w, cells.begin() + static_cast<std::size_t>(R * kBlock + r) * n + C * kBlock);
      if (same) {
        b.share(R, C, like, R, C);
        continue;
      }
      Bound* t = b.fresh(R, C);
      for (int r = 0; r < h; ++r)
        std::copy_n(cells.begin() + static_cast<std::size_t>(R * kBlock + r) * n + C * kBlock, w, t + r * w);
    }
  return b.finish(closed);
}

// Full closure; false when the matrix is inconsistent.
bool close_fully(Mat& m) {
  std::vector<Bound> cells = m.to_cells();
  if (!dbm_closure::close(cells.data(), m.size())) return false;
  m = rebuilt(m, cells, true);
  return true;
}

// Tightens element (a, b) of a closed consistent matrix to `bound` and closes
// it again; false (m unchanged) when the new edge closes a negative cycle.
bool add_to_closed(Mat& m, int a, int b, Bound bound) {
  if (sums_are_exact(m, bound)) {
    TiledCells cells(m);
    if (!dbm_closure::add_edge_exact(cells, a, b, bound)) return false;
  } else {
    std::vector<Bound> cells = m.to_cells();
    if (!dbm_closure::add_edge(cells.data(), m.size(), a, b, bound)) return false;
    m = rebuilt(m, cells, true);
  }
  m.set_closed(true);
  return true;
}

// How tile (R, C) of a compares with b's, element by element (the matrices
// have the same indices), in one pass: `le` when every element of a is at
// most b's, `ge` when at least. Equal tiles (both) then share one storage.
struct TileOrder {
  bool le, ge;
};
TileOrder tile_order(const Mat& a, const Mat& b, int R, int C) {
  const int h = a.extent(R), w = a.extent(C), sa = a.stride(R, C), sb = b.stride(R, C);
  const Bound *ta = a.tile(R, C), *tb = b.tile(R, C);
  bool above = false, below = false;  // some element of b above a's, below it
  if (sa == w && sb == w) {
    // Both tiles whole: one run of elements.
    for (int k = 0; k < h * w; ++k) {
      above |= ta[k] < tb[k];
      below |= tb[k] < ta[k];
    }
  } else {
    for (int r = 0; r < h && !(above && below); ++r)
      for (int k = 0; k < w; ++k) {
        above |= ta[r * sa + k] < tb[r * sb + k];
        below |= tb[r * sb + k] < ta[r * sa + k];
      }
  }
  if (!above && !below) a.unify_tile(R, C, b);
  return {!below, !above};
}

// Whether tile (R, C) holds the same elements in a and b (which have the
// same indices); if so, both now share one storage.
bool unify_if_equal(const Mat& a, const Mat& b, int R, int C) {
  const int h = a.extent(R), w = a.extent(C), sa = a.stride(R, C), sb = b.stride(R, C);
  const Bound *ta = a.tile(R, C), *tb = b.tile(R, C);
  for (int r = 0; r < h; ++r)
    if (!std::equal(ta + r * sa, ta + r * sa + w, tb + r * sb)) return false;
  a.unify_tile(R, C, b);
  return true;
}

// Calls visit(R, C) on every tile that two matrices over the same indices do
// not share, skipping the groups they share whole; stops, returning false, as
// soon as visit does. A group all of whose tiles the visits left one storage
// (comparing equal tiles makes them one) becomes one group.
template <class Visit>
bool for_each_unshared_tile(const Mat& e1, const Mat& e2, Visit&& visit) {
  for (int G = 0; G < e1.groups(); ++G)
    for (int H = 0; H < e1.groups(); ++H) {
      if (e1.same_group(G, H, e2)) continue;
      bool shared = true;
      for (int R = Mat::first_block(G); R < e1.end_block(G); ++R)
        for (int C = Mat::first_block(H); C < e1.end_block(H); ++C) {
          if (e1.same_tile(R, C, e2)) continue;
          if (!visit(R, C)) return false;
          shared = shared && e1.same_tile(R, C, e2);
        }
      if (shared) e1.unify_group(G, H, e2);
    }
  return true;
}

// The element-wise maximum (`larger`) or minimum of two matrices over the
// same indices. A tile of the result is an operand's own when it is that
// operand's, so tiles the operands share stay shared, and the result is an
// operand itself when it is that operand (with the closed flag asked for).
Mat element_wise(const Mat& e1, const Mat& e2, bool larger, bool closed) {
  // The tiles whose result is not e1's own: 2 when it is e2's, 0 when it is
  // computed. Groups the operands share are skipped whole.
  struct Pick {
    int R, C;
    char from;
  };
  std::vector<Pick> picks;
  bool all1 = true, all2 = true;
  for_each_unshared_tile(e1, e2, [&](int R, int C) {
    // The result's tile is e2's when e2's is the larger (the smaller),
    // e1's when e1's is, e1's too when they are equal (now shared).
    const TileOrder o = tile_order(e1, e2, R, C);
    const char f = o.le && o.ge ? 1 : (larger ? o.le : o.ge) ? 2 : (larger ? o.ge : o.le) ? 1 : 0;
    if (f == 1 && e1.same_tile(R, C, e2)) return true;
    all1 = all1 && f == 1;
    all2 = all2 && f == 2;
    if (f != 1) picks.push_back({R, C, f});
    return true;
  });
  if (all1 && e1.is_closed() == closed) return e1;
  if (all2 && e2.is_closed() == closed) return e2;
  Mat::Builder b = Mat::Builder::copy_of(e1);
  for (const Pick& p : picks) {
    const int R = p.R, C = p.C;
    if (p.from == 2) {
      b.share(R, C, e2, R, C);
      continue;
    }
    const int h = b.extent(R), w = b.extent(C), s1 = e1.stride(R, C), s2 = e2.stride(R, C);
    const Bound *c1 = e1.tile(R, C), *c2 = e2.tile(R, C);
    Bound* t = b.fresh(R, C);
    for (int r = 0; r < h; ++r)
      for (int k = 0; k < w; ++k)
        t[r * w + k] = larger ? Space::max(c1[r * s1 + k], c2[r * s2 + k]) : Space::min(c1[r * s1 + k], c2[r * s2 + k]);
  }
  return b.finish(closed);
}

std::optional<std::int64_t> integer_of(const Const& c) {
  if (!c.is_integer()) return std::nullopt;
  return c.integer();
}

bool fits(__int128 c) { return Bound::of(c).has_value(); }

std::string decimal(__int128 n) {
  if (n == 0) return "0";
  bool negative = n < 0;
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(n) : static_cast<unsigned __int128>(n);
  std::string s;
  while (u > 0) {
    s.push_back(static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  if (negative) s.push_back('-');
  return {s.rbegin(), s.rend()};
}

// An operand of a printed constraint: a dimension or an integer.
struct Operand {
  bool is_dimension;
  Id id;
  __int128 n;
};

void print_operand(Formatter& f, const Operand& o) {
  if (o.is_dimension)
    Var::print(f, o.id);
  else
    fprintf(f, "%s", decimal(o.n));
}

// " + n", " - |n|" or nothing.
void print_constant_term(Formatter& f, const __int128& n) {
  if (n > 0)
    fprintf(f, " + %s", decimal(n));
  else if (n < 0)
    fprintf(f, " - %s", decimal(-n));
}

// The text that Var::print writes for a dimension: one text, the symbol's
// name for a variable.
static_assert(std::is_same_v<Var, AddSpecialIdentificators<StdIdentificator>>);
std::string dimension_text(const Id& x) {
  switch (x.kind) {
    case Var::Kind::Zero: return "0";
    case Var::Kind::Command: return "1";
    case Var::Kind::Normal: break;
  }
  return Symbol::to_string(x.id);
}

// Texts written one after the other into one growing block: room is made
// ahead for a whole text, whose parts are then copied without checks.
class TextBlock {
 public:
  // Where the next n bytes go; `commit` then records how many were written.
  char* room(std::size_t n) {
    if (size_ + n > capacity_) grow(size_ + n);
    return data_.get() + size_;
  }
  void commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(std::string_view s) {
    char* o = room(s.size());
    if (!s.empty()) std::memcpy(o, s.data(), s.size());
    commit(o + s.size());
  }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  void grow(std::size_t need) {
    std::size_t capacity = std::max({need, 2 * capacity_, std::size_t{256}});
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The widest decimal text of a bound, its negation or either plus one.
constexpr std::size_t kDecimalRoom = 42;

// Copies a short text (a name, a relation) byte by byte.
char* put(char* o, std::string_view s) {
  for (char ch : s) *o++ = ch;
  return o;
}

// Writes the decimal text of n (at most kDecimalRoom bytes).
char* put_decimal(char* o, __int128 n) {
  if (n >= INT64_MIN && n <= INT64_MAX) return std::to_chars(o, o + kDecimalRoom, static_cast<std::int64_t>(n)).ptr;
  return put(o, decimal(n));
}

}  // namespace

Dbm::t Dbm::bottom() { return std::make_shared<t_dbm>(Bottom{}); }

Dbm::t Dbm::top() { return make(Mat::from_cells({Var::zero()}, {kZero}, true)); }

bool Dbm::is_bottom(const t& a) { return std::holds_alternative<Bottom>(*a); }

Dbm::t Dbm::copy(const t& a) {
  if (const Mat* m = matrix(a)) return make(m->copy());
  return bottom();
}

std::pair<Mat, Mat> Dbm::contract_each_to_common_packvariable(const Mat& m1, const Mat& m2) {
  if (m1.same_indices(m2)) return {m1, m2};
  std::vector<Id> common = merge_indices(m1.indexes(), m2.indexes(), false);
  return {reshape(m1, common), reshape(m2, common)};
}

std::pair<Mat, Mat> Dbm::expand_each_to_same_packvariable(const Mat& m1, const Mat& m2) {
  if (m1.same_indices(m2)) return {m1, m2};
  std::vector<Id> all = merge_indices(m1.indexes(), m2.indexes(), true);
  return {reshape(m1, all), reshape(m2, all)};
}

bool Dbm::is_leq(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return true;
  const Mat* m2 = matrix(a2);
  if (!m2) return false;
  auto [e1, e2] = expand_each_to_same_packvariable(*m1, *m2);
  return for_each_unshared_tile(e1, e2, [&](int R, int C) { return tile_order(e1, e2, R, C).le; });
}

Dbm::t Dbm::join(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return a2;
  const Mat* m2 = matrix(a2);
  if (!m2) return a1;
  auto [e1, e2] = contract_each_to_common_packvariable(*m1, *m2);
  // The maximum of two closed matrices is closed.
  return make(element_wise(e1, e2, true, e1.is_closed() && e2.is_closed()));
}

Dbm::t Dbm::join_list(const std::vector<t>& l) {
  t r = bottom();
  for (const t& a : l) r = join(r, a);
  return r;
}

void Dbm::canonical(const t& a) {
  Mat* m = std::get_if<Mat>(a.get());
  if (!m || m->is_closed() || m->take_known_closure()) return;
  if (close_fully(*m))
    m->set_closed(true);
  else
    *a = Bottom{};
}

// The bounds a1 keeps are those of a closed a1, which no path can improve:
// unchanged, a closed a1 stays closed, and otherwise only the bounds it
// dropped need closing again, which is done here when the sums are exact
// (the result is then the one of the full closure) and kept for canonical.
Dbm::t Dbm::widening(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return a2;
  const Mat* m2 = matrix(a2);
  if (!m2) throw InvalidArgument("second operand of widening is empty although first one is not");
  auto [e1, e2] = expand_each_to_same_packvariable(*m1, *m2);
  // Starts as a1; a tile where no bound grew stays a1's.
  Mat::Builder b = Mat::Builder::copy_of(e1);
  // The tiles row by row, skipping the groups the operands share.
  std::vector<std::pair<int, int>> dropped;
  for (int R = 0; R < e1.blocks(); ++R)
    for (int H = 0; H < e1.groups(); ++H) {
      if (e1.same_group(R >> Mat::kGroupShift, H, e2)) continue;
      for (int C = Mat::first_block(H); C < e1.end_block(H); ++C) {
        if (e1.same_tile(R, C, e2) || tile_order(e1, e2, R, C).ge) continue;
        const int h = b.extent(R), w = b.extent(C), s1 = e1.stride(R, C), s2 = e2.stride(R, C);
        const Bound *c1 = e1.tile(R, C), *c2 = e2.tile(R, C);
        Bound* t = b.fresh(R, C);
        for (int r = 0; r < h; ++r)
          for (int k = 0; k < w; ++k) {
            const Bound x1 = c1[r * s1 + k], x2 = c2[r * s2 + k];
            if (x1 < x2) {
              t[r * w + k] = kInf;
              dropped.emplace_back(R * kBlock + r, C * kBlock + k);
            } else {
              t[r * w + k] = x1;
            }
          }
      }
    }
  const bool exact = e1.is_closed() && sums_are_exact(e1);
  Mat w = b.finish(exact && dropped.empty());
  dbm_closure::Dropped cover;
  if (exact && !dropped.empty()) cover = dbm_closure::cover_dropped(w.size(), dropped);
  // With many positions to put back, the full closure is cheaper.
  if (exact && !dropped.empty() && cover.cover.size() <= std::max<std::size_t>(2, w.size() / 8)) {
    Mat closure = w;
    TiledCells cells(closure);
    if (dbm_closure::close_widened(cells, cover)) {
      // Tiles whose bounds all came back are a1's.
      for (int G = 0; G < closure.groups(); ++G)
        for (int H = 0; H < closure.groups(); ++H) {
          if (closure.same_group(G, H, e1)) continue;
          bool shared = true;
          for (int R = Mat::first_block(G); R < closure.end_block(G); ++R)
            for (int C = Mat::first_block(H); C < closure.end_block(H); ++C)
            {
              if (!closure.same_tile(R, C, e1)) unify_if_equal(closure, e1, R, C);
              shared = shared && closure.same_tile(R, C, e1);
            }
          if (shared) closure.unify_group(G, H, e1);
        }
      closure.set_closed(true);
      w.set_known_closure(closure);
    }
  }
  return make(std::move(w));
}

Dbm::t Dbm::meet(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return a1;
  const Mat* m2 = matrix(a2);
  if (!m2) return a2;
  auto [e1, e2] = expand_each_to_same_packvariable(*m1, *m2);
  t r = make(element_wise(e1, e2, false, false));
  canonical(r);
  return r;
}

Dbm::t Dbm::meet_list(const std::vector<t>& l) {
  t r = top();
  for (const t& a : l) r = meet(r, a);
  return r;
}

std::vector<Id> Dbm::dimensions(const t& a) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to ask for variables involved into an empty DBM");
  std::vector<Id> r;
  for (const Id& i : m->indexes())
    if (!i.is_zero()) r.push_back(i);
  return r;
}

Dbm::t Dbm::dimension_add(const t& a, const Id& x) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to add a dimension on an empty DBM");
  if (m->mem(x)) throw InvalidArgument("attempt to add to a square matrix an index already present");
  std::vector<Id> indices = m->indexes();
  indices.insert(std::upper_bound(indices.begin(), indices.end(), x,
                                  [](const Id& p, const Id& q) { return Var::compare(p, q) < 0; }),
                 x);
  return make(reshape(*m, indices));
}

Dbm::t Dbm::dimension_remove(const t& a, const Id& x) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to remove a dimension on an empty DBM");
  return make(m->remove(x));
}

Dbm::t Dbm::dimension_rename(const t& a, const std::pair<Id, Id>& xy) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to rename a dimension on an empty DBM");
  Mat r = m->rename(xy.first, xy.second);
  // A renaming only permutes the rows and columns.
  r.set_closed(m->is_closed());
  return make(std::move(r));
}

Dbm::t Dbm::dimension_use(const t& a, const Id& x) {
  const Mat* m = matrix(a);
  if (m && m->mem(x)) return a;
  return dimension_add(a, x);
}

Dbm::t Dbm::apply_potential_inequality(const t& a, const Id& i1, const Id& i2, std::int64_t c) {
  t a1 = dimension_use(a, i1);
  t a2 = dimension_use(a1, i2);
  Mat& m = abs_of(a2);
  int row = m.position(i2), column = m.position(i1);
  Bound bound = Bound::finite(c);
  if (!(m.at(row, column) <= bound)) {
    if (m.is_closed()) {
      if (!add_to_closed(m, row, column, bound)) *a2 = Bottom{};
      return a2;
    }
    m.mutable_at(row, column) = bound;
  }
  canonical(a2);
  return a2;
}

Dbm::t Dbm::apply_potential_equality(const t& a, const Id& i1, const Id& i2, std::int64_t c) {
  if (!fits(-static_cast<__int128>(c))) throw InvalidArgument("bound out of range");
  t r = apply_potential_inequality(a, i1, i2, c);
  if (is_bottom(r)) return r;
  return apply_potential_inequality(r, i2, i1, -c);
}

void Dbm::forget_variable(const t& a, const Id& x) {
  Mat* m = std::get_if<Mat>(a.get());
  if (!m || !m->mem(x)) return;
  bool closed = m->is_closed();
  int p = m->position(x);
  m->project_at(p, kInf);
  m->mutable_at(p, p) = kZero;
  // Dropping every bound of one dimension keeps a closed matrix closed.
  m->set_closed(closed);
}

// x := y - c on a closed matrix, in O(n): the closure of the five steps
// below has row x equal to row y minus c and column x equal to column y
// plus c, everything else unchanged (the paths through x are those
// through y, shifted). A consistent zone has one closure, so this is the
// same matrix.
Dbm::t Dbm::apply_assignment(const t& a, const Id& x, const Id& y, std::int64_t c) {
  if (!fits(c) || !fits(-static_cast<__int128>(c))) throw InvalidArgument("bound out of range");
  if (const Mat* m0 = matrix(a); m0 && m0->is_closed()) {
    t a1 = dimension_use(dimension_use(a, x), y);
    // A fresh cell from dimension_use gives its matrix up.
    Mat m = a1 == a ? *matrix(a1) : std::move(abs_of(a1));
    int n = m.size(), px = m.position(x), py = m.position(y);
    Bound minus_c = Bound::finite(-c), plus_c = Bound::finite(c);
    thread_local std::vector<Bound> row, column;
    row.resize(static_cast<std::size_t>(n));
    column.resize(static_cast<std::size_t>(n));
    // Row and column y, a tile at a time.
    {
      const int yr = py & (kBlock - 1), yb = py >> Mat::kShift;
      for (int K = 0; K < m.blocks(); ++K) {
        const int w = m.extent(K);
        const Bound* r = m.tile(yb, K) + yr * m.stride(yb, K);
        for (int k = 0; k < w; ++k) row[K * kBlock + k] = Space::add(r[k], minus_c);
        const Bound* c = m.tile(K, yb) + yr;
        const int st = m.stride(K, yb);
        for (int k = 0; k < w; ++k) column[K * kBlock + k] = Space::add(c[k * st], plus_c);
      }
    }
    row[px] = column[px] = kZero;
    // Row and column x, writing only the tiles whose part changes.
    const int pr = px & (kBlock - 1), pb = px >> Mat::kShift;
    for (int C = 0; C < m.blocks(); ++C) {
      const int w = m.extent(C);
      const Bound* old = m.tile(pb, C) + pr * m.stride(pb, C);
      if (std::equal(old, old + w, row.begin() + C * kBlock)) continue;
      Bound* t = m.mutable_tile(pb, C);
      std::copy_n(row.begin() + C * kBlock, w, t + pr * m.stride(pb, C));
    }
    for (int R = 0; R < m.blocks(); ++R) {
      const int h = m.extent(R);
      const Bound* old = m.tile(R, pb);
      const int st = m.stride(R, pb);
      bool same = true;
      for (int r = 0; r < h && same; ++r) same = old[r * st + pr] == column[R * kBlock + r];
      if (same) continue;
      Bound* t = m.mutable_tile(R, pb);
      const int wst = m.stride(R, pb);
      for (int r = 0; r < h; ++r) t[r * wst + pr] = column[R * kBlock + r];
    }
    m.set_closed(true);
    return make(std::move(m));
  }
  t a1 = dimension_add(a, Var::command());
  t a2 = apply_potential_equality(a1, Var::command(), y, c);
  forget_variable(a2, x);
  t a3 = apply_potential_equality(a2, Var::command(), x, 0);
  return dimension_remove(a3, Var::command());
}

namespace {

// A comparison the domain interprets: x_i2 - x_i1 <= c, or = c when
// `equality` (a strict comparison has already lost 1 from its constant).
struct Constraint {
  Id i1, i2;
  std::int64_t c;
  bool equality;
};

// The constraint of e = 0, e >= 0 or e > 0 when e has one of the
// interpreted shapes and its constant gives finite bounds; nothing otherwise
// (the comparison is then left uninterpreted).
std::optional<Constraint> classify(const Lin::Comparison& cmp) {
  using K = Lin::ComparisonKind;
  if (cmp.kind() == K::NotNul) return std::nullopt;
  const Lin::Expression& e = cmp.expression();
  Id i1, i2;
  __int128 c = 0;
  auto variable_term = [](const Lin::Term& t, std::int64_t coefficient) -> const Lin::Value* {
    auto k = integer_of(t.coefficient);
    if (!k || *k != coefficient) return nullptr;
    const Lin::Value* v = t.term.as_value();
    return v && v->is_variable() ? v : nullptr;
  };
  if (const Lin::Value* v = e.as_value()) {
    if (!v->is_variable()) return std::nullopt;
    i1 = Var::from_base(v->name());
    i2 = Var::zero();
  } else if (const Lin::Sum* s = e.as_sum()) {
    auto n = integer_of(s->constant());
    if (!n) return std::nullopt;
    c = *n;
    const auto& terms = s->terms();
    if (terms.size() == 1) {
      if (const Lin::Value* x = variable_term(terms[0], 1)) {
        i1 = Var::from_base(x->name());
        i2 = Var::zero();
      } else if (const Lin::Value* y = variable_term(terms[0], -1)) {
        i1 = Var::zero();
        i2 = Var::from_base(y->name());
      } else {
        return std::nullopt;
      }
    } else if (terms.size() == 2) {
      if (const Lin::Value *x = variable_term(terms[0], 1), *y = variable_term(terms[1], -1); x && y) {
        i1 = Var::from_base(x->name());
        i2 = Var::from_base(y->name());
      } else if (const Lin::Value *mx = variable_term(terms[0], -1), *py = variable_term(terms[1], 1);
                 mx && py) {
        i1 = Var::from_base(py->name());
        i2 = Var::from_base(mx->name());
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  switch (cmp.kind()) {
    case K::Nul:
      if (!fits(c) || !fits(-c)) return std::nullopt;
      return Constraint{i1, i2, static_cast<std::int64_t>(c), true};
    case K::PositiveNul:
      if (!fits(c)) return std::nullopt;
      return Constraint{i1, i2, static_cast<std::int64_t>(c), false};
    case K::Positive:
      // e > 0 is e - 1 >= 0 over the integers.
      if (!fits(c - 1)) return std::nullopt;
      return Constraint{i1, i2, static_cast<std::int64_t>(c - 1), false};
    case K::NotNul: break;
  }
  return std::nullopt;
}

Dbm::t apply_constraint(const Dbm::t& a, const Constraint& k) {
  return k.equality ? Dbm::apply_potential_equality(a, k.i1, k.i2, k.c)
                    : Dbm::apply_potential_inequality(a, k.i1, k.i2, k.c);
}

using FK = Lin::FormulaKind;

// The operands of the nested And nodes at the top of g, left to right (g
// itself when it is no And). Iterative: a conjunction may be very long.
std::vector<const Lin::Formula*> conjuncts(const Lin::Formula& g) {
  std::vector<const Lin::Formula*> leaves, todo{&g};
  while (!todo.empty()) {
    const Lin::Formula* f = todo.back();
    todo.pop_back();
    if (f->kind() == FK::And) {
      todo.push_back(&f->right());
      todo.push_back(&f->left());
    } else {
      leaves.push_back(f);
    }
  }
  return leaves;
}

}  // namespace

// The conjunction of a non-empty value with guards g1 and g2 is the closed
// meet of the value restricted by each, both from the same value. Meets are
// associative and a consistent zone has one closure, determined by its
// solutions and its dimensions, so a whole chain of conjunctions is one
// closed meet of all its conjuncts: the comparisons among them are added one
// after the other to a single copy (each closing in O(n^2)), the other
// conjuncts are applied to the value itself, left to right, and their results
// taken in by minimum before one final closure. The tag of a comparison
// depends only on its shape.
Transfer<Dbm::t> Dbm::apply_guard(const t& a, const Guard::t& g) {
  DepthGuard depth;
  t av = copy(a);
  if (is_bottom(av)) return {av, SemanticResult::Exact};
  switch (g.kind()) {
    case FK::True: return {av, SemanticResult::Exact};
    case FK::False: return {bottom(), SemanticResult::Exact};
    case FK::And: {
      std::vector<const Lin::Formula*> leaves = conjuncts(g);
      SemanticResult tag = SemanticResult::Exact;
      // First the conjuncts that are not comparisons, from the value as given.
      std::vector<t> others;
      for (const Lin::Formula* leaf : leaves) {
        FK kind = leaf->kind();
        if (kind == FK::Comparison || kind == FK::True || kind == FK::False) continue;
        auto r = apply_guard(av, *leaf);
        tag = combine_semantic_result(tag, r.semantic_result);
        others.push_back(std::move(r.value));
      }
      t r = av;
      for (const Lin::Formula* leaf : leaves) {
        switch (leaf->kind()) {
          case FK::True: continue;
          case FK::False: r = bottom(); continue;
          case FK::Comparison: break;
          default: continue;
        }
        auto k = classify(leaf->comparison());
        if (!k) {
          tag = combine_semantic_result(tag, SemanticResult::Abstracted);
          continue;
        }
        if (!is_bottom(r)) r = apply_constraint(r, *k);
      }
      for (const t& o : others) {
        if (is_bottom(r)) break;
        const Mat* mo = matrix(o);
        if (!mo) {
          r = bottom();
          break;
        }
        auto [e1, e2] = expand_each_to_same_packvariable(*matrix(r), *mo);
        r = make(element_wise(e1, e2, false, false));
      }
      // A meet is closed, also when no conjunct was interpreted.
      canonical(r);
      return {r, tag};
    }
    case FK::Or: {
      auto r1 = apply_guard(av, g.left());
      auto r2 = apply_guard(av, g.right());
      return {join(r1.value, r2.value), combine_semantic_result(r1.semantic_result, r2.semantic_result)};
    }
    case FK::Not:
    case FK::Predicate: throw NotImplemented("guard not admitted by the analysis");
    case FK::Comparison: {
      if (auto k = classify(g.comparison())) return {apply_constraint(av, *k), SemanticResult::Exact};
      return {av, SemanticResult::Abstracted};
    }
  }
  return {av, SemanticResult::Abstracted};
}

Transfer<Dbm::t> Dbm::apply_command(const t& a, const Command::t& cmd) {
  t av = copy(a);
  if (is_bottom(av)) return {av, SemanticResult::Exact};
  const auto* assignment = cmd.get_if<Command::t::NumericalAssign>();
  if (!assignment) throw NotImplemented("command not admitted for assignment by the analysis");
  const Lin::Value& lhs = assignment->value;
  if (!lhs.is_variable()) return {av, SemanticResult::Skip};
  Id x = Var::from_base(lhs.name());
  const Lin::Expression& e = assignment->expression;
  // x := y - c with y and c, when the right-hand side has an interpreted shape.
  std::optional<std::pair<Id, __int128>> source;
  if (const Lin::Value* v = e.as_value()) {
    if (const Const* k = v->as_const()) {
      if (auto n = integer_of(*k)) source = {{Var::zero(), -static_cast<__int128>(*n)}};
    } else if (v->is_variable()) {
      source = {{Var::from_base(v->name()), 0}};
    }
  } else if (const Lin::Sum* s = e.as_sum()) {
    const auto& terms = s->terms();
    if (terms.size() == 1) {
      auto k = integer_of(terms[0].coefficient);
      auto n = integer_of(s->constant());
      const Lin::Value* y = terms[0].term.as_value();
      if (k && *k == 1 && n && y && y->is_variable())
        source = {{Var::from_base(y->name()), -static_cast<__int128>(*n)}};
    }
  }
  // The constant and its negation must both be finite bounds.
  if (source && fits(source->second) && fits(-source->second))
    return {apply_assignment(av, x, source->first, static_cast<std::int64_t>(source->second)),
            SemanticResult::Exact};
  forget_variable(av, x);
  return {av, SemanticResult::Abstracted};
}

void Dbm::print(Formatter& fmt, const t& a) {
  const Mat* mp = matrix(a);
  if (!mp) {
    fprintf_dynamic(fmt, "BOTTOM");
    return;
  }
  const Mat& m = *mp;
  const int n = m.size();
  // The name and the kind of each dimension, once.
  std::vector<std::string> names(static_cast<std::size_t>(n));
  std::vector<Var::Kind> kinds(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) {
    names[p] = dimension_text(m.index_at(p));
    kinds[p] = m.index_at(p).kind;
  }
  // Visited from the largest row down and, within a row, from the largest
  // column down; the texts are kept one after the other in `buffer`, each
  // starting at its offset, and printed in the reverse order.
  TextBlock buffer;
  std::vector<std::size_t> starts;
  // Where each tile's part of row i starts.
  std::vector<const Bound*> row(static_cast<std::size_t>(m.blocks()));
  for (int i = n - 1; i >= 0; --i) {
    const bool row_zero = kinds[i] == Var::Kind::Zero;
    for (int C = 0; C < m.blocks(); ++C)
      row[C] = m.tile(i >> Mat::kShift, C) + (i & (kBlock - 1)) * m.stride(i >> Mat::kShift, C);
    for (int j = n - 1; j >= 0; --j) {
      Bound e = row[j >> Mat::kShift][j & (kBlock - 1)];
      if (!e.is_finite()) continue;
      if (kinds[i] == Var::Kind::Command || kinds[j] == Var::Kind::Command)
        throw InvalidArgument("Command special identificator should not be here");
      if (i == j) continue;
      const __int128 c = e.value();
      Bound back = m.at(j, i);
      bool equality = back.is_finite() && static_cast<__int128>(back.value()) == -c;
      if (equality && i > j) continue;
      const bool column_zero = kinds[j] == Var::Kind::Zero;
      // x_j >= -c, c >= x_i, or x_j >= x_i - c (as x_j > x_i - c - 1 when c != 0).
      const __int128 k = row_zero || column_zero ? 0 : c;
      const __int128 constant = equality || k == 0 ? -k : -k - 1;
      starts.push_back(buffer.size());
      if (starts.size() == 1) {
        // The first text is built in the shared string formatter, which is
        // then emptied. Each further one would be built there from the same
        // emptied state, with no box and no break hint, so it is the plain
        // concatenation of its parts and leaves that state unchanged.
        Operand p, q;
        if (row_zero) {
          p = {true, m.index_at(j), 0};
          q = {false, {}, -c};
        } else if (column_zero) {
          p = {false, {}, c};
          q = {true, m.index_at(i), 0};
        } else {
          p = {true, m.index_at(j), 0};
          q = {true, m.index_at(i), 0};
        }
        Formatter& sf = str_formatter();
        if (equality) {
          fprintf(sf, "%a = %a%a", &print_operand, p, &print_operand, q, &print_constant_term, constant);
        } else if (k == 0) {
          fprintf(sf, "%a >= %a%a", &print_operand, p, &print_operand, q, &print_constant_term, constant);
        } else {
          fprintf(sf, "%a > %a%a", &print_operand, p, &print_operand, q, &print_constant_term, constant);
        }
        buffer.append(flush_str_formatter());
        continue;
      }
      const std::string_view relation = equality ? " = " : k == 0 ? " >= " : " > ";
      char* o = buffer.room(names[j].size() + names[i].size() + 2 * kDecimalRoom + 8);
      o = column_zero ? put_decimal(o, c) : put(o, names[j]);
      o = put(o, relation);
      o = row_zero ? put_decimal(o, -c) : put(o, names[i]);
      if (constant > 0) {
        o = put_decimal(put(o, " + "), constant);
      } else if (constant < 0) {
        o = put_decimal(put(o, " - "), -constant);
      }
      // Every text but the one printed last is followed by a comma, which
      // the engine lays out as it would the comma printed on its own (two
      // texts in a row print as their concatenation).
      *o++ = ',';
      buffer.commit(o);
    }
  }
  // As fprintf (fmt, "%s", first) then fprintf (fmt, ",@ %s", next) would.
  starts.push_back(buffer.size());
  const std::string_view all = buffer.view();
  for (std::size_t t = starts.size() - 1; t-- > 0;) {
    if (t + 2 != starts.size()) fmt.print_break(1, 0);
    fmt.print_string(all.substr(starts[t], starts[t + 1] - starts[t]));
  }
}

}  // namespace tally
