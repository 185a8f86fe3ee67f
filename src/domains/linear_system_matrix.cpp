#include "domains/linear_system_matrix.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <queue>
#include <utility>

#include "support/errors.hpp"

namespace tally {

namespace {

using Coef = CoefficientMatrix::Coef;
using Entry = CoefficientMatrix::Entry;
using Wide = __int128;

constexpr Coef kMax = std::numeric_limits<Coef>::max();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Stored coefficients lie in [-kMax, kMax], so negating one never overflows.
bool fits(Wide v) { return v <= Wide(kMax) && v >= -Wide(kMax); }

// A multiplier that can make coefficients grow.
bool grows(Wide c) { return c > 1 || c < -1; }
// Rows combined with unit multipliers are divided by their gcd only once
// their coefficients get this large (dividing is never needed for the result).
constexpr std::uint64_t kReduceAbove = std::uint64_t(1) << 32;

[[noreturn]] void overflow() { throw Failure("linear system: coefficient overflow"); }

Coef narrow(Wide v) {
  if (!fits(v)) overflow();
  return static_cast<Coef>(v);
}

unsigned __int128 magnitude(Wide v) { return v < 0 ? -static_cast<unsigned __int128>(v) : v; }

Wide wide_gcd(Wide a, Wide b) {
  unsigned __int128 x = magnitude(a), y = magnitude(b);
  if ((x >> 64) == 0 && (y >> 64) == 0)
    return static_cast<Wide>(std::gcd(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)));
  while (y != 0) {
    unsigned __int128 r = x % y;
    x = y;
    y = r;
  }
  return static_cast<Wide>(x);
}

std::uint64_t coef_magnitude(Coef x) {
  return x < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

// The position of column j among the entries, or where it would go.
template <class Entries>
const Entry* find_column(const Entries& e, std::size_t j) {
  return std::lower_bound(e.begin(), e.end(), j, [](const Entry& x, std::size_t c) { return x.column < c; });
}

// The distinct columns that hold a coefficient in some row, increasing.
template <class Rows>
std::vector<std::size_t> used_columns(const Rows& rows) {
  std::vector<std::size_t> cols;
  for (const auto& r : rows)
    for (const Entry& x : r.e) cols.push_back(x.column);
  std::sort(cols.begin(), cols.end());
  cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
  return cols;
}

// For each used column, the items (rows or pairs of rows) that may hold a
// coefficient in it: lists in one pool, with stale and repeated items that
// the reader skips.
class ColumnIndex {
 public:
  explicit ColumnIndex(std::vector<std::size_t> cols) : cols_(std::move(cols)), head_(cols_.size(), kNone) {}

  std::size_t slots() const { return cols_.size(); }
  std::size_t column(std::size_t slot) const { return cols_[slot]; }
  std::size_t slot_of(std::size_t column) const {
    return static_cast<std::size_t>(std::lower_bound(cols_.begin(), cols_.end(), column) - cols_.begin());
  }
  void add(std::size_t slot, std::size_t item) {
    pool_.push_back({item, head_[slot]});
    head_[slot] = pool_.size() - 1;
  }
  // Adds the item to the columns after `after` where the entries have a coefficient.
  template <class Entries>
  void add_entries(const Entries& e, std::size_t after, std::size_t item) {
    auto it = std::upper_bound(e.begin(), e.end(), after, [](std::size_t c, const Entry& x) { return c < x.column; });
    if (it == e.end()) return;
    std::size_t slot = slot_of(it->column);
    for (; it != e.end(); ++it) {
      while (cols_[slot] < it->column) ++slot;
      add(slot, item);
    }
  }
  template <class F>
  void for_each(std::size_t slot, F&& f) const {
    for (std::size_t n = head_[slot]; n != kNone; n = pool_[n].next) f(pool_[n].item);
  }

 private:
  struct Node {
    std::size_t item, next;
  };
  std::vector<std::size_t> cols_;
  std::vector<std::size_t> head_;
  std::vector<Node> pool_;
};

}  // namespace

// The row arithmetic, on rows whose effective sign is their own flag
// exclusive-or an extra `flip` (the shared sign of `normalize`).
struct MatrixElimination {
  using Row = CoefficientMatrix::Row;

  static Coef value(const Row& r, std::size_t j, bool flip = false) {
    auto it = find_column(r.e, j);
    if (it == r.e.end() || it->column != j) return 0;
    return r.negated != flip ? -it->value : it->value;
  }

  // The positive gcd of the row's coefficients (0 for a zero row).
  static Coef row_gcd(const Row& r) {
    std::uint64_t g = 0;
    for (const Entry& x : r.e) {
      g = std::gcd(g, coef_magnitude(x.value));
      if (g == 1) break;
    }
    return static_cast<Coef>(g);
  }

  // Divides the row by the positive gcd of its coefficients.
  static void reduce(Row& r) {
    Coef g = row_gcd(r);
    if (g <= 1) return;
    for (Entry& x : r.e) x.value /= g;
  }

  // Divides both rows by the positive gcd of all their coefficients together.
  static void reduce_pair(Row& r1, Row& r2) {
    Coef g = row_gcd(r1);
    if (g == 1) return;
    Coef g2 = row_gcd(r2);
    g = static_cast<Coef>(std::gcd(static_cast<std::uint64_t>(g), static_cast<std::uint64_t>(g2)));
    if (g <= 1) return;
    for (Entry& x : r1.e) x.value /= g;
    for (Entry& x : r2.e) x.value /= g;
  }

  static void scale(Row& r, Wide c) {
    if (c == 1) return;
    if (c == -1) {
      r.negated = !r.negated;
      return;
    }
    if (c == 0) {
      r.e.clear();
      return;
    }
    for (Entry& x : r.e) x.value = narrow(c * Wide(x.value));
  }

  // r2 becomes c1 * r1 + c2 * r2 (multipliers that must fit in 64 bits),
  // stored with its sign flag equal to `flip`. A coefficient out of range
  // fails, unless `may_reduce` allows dividing the row by its gcd first.
  // Returns the largest magnitude of the new coefficients (0 when c1 = 0:
  // the row was only scaled).
  static std::uint64_t combine(const Row& r1, Wide c1, Row& r2, Wide c2, bool may_reduce = false,
                               bool flip = false) {
    if (c1 == 0) {
      scale(r2, c2);
      return 0;
    }
    if (!fits(c1) || !fits(c2)) overflow();
    const Wide s1 = r1.negated != flip ? -c1 : c1;
    const Wide s2 = r2.negated != flip ? -c2 : c2;
    const CoefficientMatrix::Entries& a = r1.e;
    const CoefficientMatrix::Entries& b = r2.e;
    CoefficientMatrix::Entries out;
    out.reserve(a.size() + b.size());
    bool all_fit = true;
    std::uint64_t largest = 0;
    // Visits the merged columns with s1 * a + s2 * b.
    auto merge = [&](auto&& emit) {
      std::size_t i = 0, k = 0;
      while (i < a.size() || k < b.size()) {
        if (k == b.size() || (i < a.size() && a[i].column < b[k].column)) {
          emit(a[i].column, s1 * a[i].value);
          ++i;
        } else if (i == a.size() || b[k].column < a[i].column) {
          emit(b[k].column, s2 * b[k].value);
          ++k;
        } else {
          emit(a[i].column, s1 * a[i].value + s2 * b[k].value);
          ++i;
          ++k;
        }
      }
    };
    merge([&](std::size_t col, Wide v) {
      if (v == 0) return;
      if (!fits(v)) {
        all_fit = false;
        return;
      }
      out.push_back({col, static_cast<Coef>(v)});
      largest = std::max(largest, coef_magnitude(static_cast<Coef>(v)));
    });
    if (!all_fit) {
      if (!may_reduce) overflow();
      // Form the row in 128 bits, divide it by its gcd, then store it.
      std::vector<std::pair<std::size_t, Wide>> wide;
      merge([&](std::size_t col, Wide v) {
        if (v != 0) wide.emplace_back(col, v);
      });
      Wide g = 0;
      for (const auto& [col, v] : wide) g = wide_gcd(g, v);
      out.clear();
      largest = 0;
      for (const auto& [col, v] : wide) {
        const Entry x{col, narrow(v / g)};
        out.push_back(x);
        largest = std::max(largest, coef_magnitude(x.value));
      }
    }
    r2.e = std::move(out);
    r2.negated = flip;
    return largest;
  }

  static void set(Row& r, std::size_t j, Coef x) {
    Entry* it = r.e.begin() + (find_column(r.e, j) - r.e.begin());
    const bool present = it != r.e.end() && it->column == j;
    if (x == 0) {
      if (present) r.e.erase(it);
      return;
    }
    const Coef stored = r.negated ? -x : x;
    if (present) it->value = stored;
    else r.e.insert(it, Entry{j, stored});
  }
};

using Ops = MatrixElimination;

void CoefficientMatrix::Entries::reserve(std::size_t n) {
  if (n <= cap_) return;
  Entry* fresh = new Entry[n];
  std::copy(begin(), end(), fresh);
  if (on_heap()) delete[] heap_;
  heap_ = fresh;
  cap_ = static_cast<std::uint32_t>(n);
}

void CoefficientMatrix::Entries::insert(const Entry* pos, const Entry& x) {
  const std::size_t k = static_cast<std::size_t>(pos - begin());
  if (size_ == cap_) reserve(std::size_t(size_) * 2);
  Entry* b = begin();
  std::copy_backward(b + k, b + size_, b + size_ + 1);
  b[k] = x;
  ++size_;
}

void CoefficientMatrix::Entries::erase(const Entry* pos) {
  Entry* b = begin();
  const std::size_t k = static_cast<std::size_t>(pos - b);
  std::copy(b + k + 1, b + size_, b + k);
  --size_;
}

void CoefficientMatrix::Entries::assign(const Entry* from, std::uint32_t n) {
  reserve(n);
  std::copy(from, from + n, begin());
  size_ = n;
}

void CoefficientMatrix::Entries::steal(Entries& o) noexcept {
  size_ = o.size_;
  cap_ = o.cap_;
  if (o.on_heap()) {
    heap_ = o.heap_;
    o.cap_ = kInline;
  } else {
    std::copy(o.inline_, o.inline_ + o.size_, inline_);
  }
  o.size_ = 0;
}

CoefficientMatrix::CoefficientMatrix(std::size_t rows, std::size_t columns) : rows_(rows), columns_(columns) {}

CoefficientMatrix::Coef CoefficientMatrix::at(const Row& r, std::size_t j) { return Ops::value(r, j); }

void CoefficientMatrix::check_row(std::size_t i) const {
  if (i >= rows_.size()) throw InvalidArgument("index out of bounds");
}

void CoefficientMatrix::check_column(std::size_t j) const {
  if (j >= columns_) throw InvalidArgument("index out of bounds");
}

CoefficientMatrix::Coef CoefficientMatrix::get(std::size_t i, std::size_t j) const {
  check_row(i);
  check_column(j);
  return at(rows_[i], j);
}

void CoefficientMatrix::set(std::size_t i, std::size_t j, Coef x) {
  check_row(i);
  check_column(j);
  if (!fits(x)) overflow();
  touch(i);
  Ops::set(rows_[i], j, x);
}

std::vector<bool> CoefficientMatrix::used_column_mask() const {
  std::vector<bool> used(columns_, false);
  for (const Row& r : rows_)
    for (const Entry& x : r.e) used[x.column] = true;
  return used;
}

std::vector<std::size_t> CoefficientMatrix::used_column_list() const { return tally::used_columns(rows_); }

bool CoefficientMatrix::row_is_zero(std::size_t i) const {
  check_row(i);
  return rows_[i].e.empty();
}

std::size_t CoefficientMatrix::add_row() {
  rows_.emplace_back();
  return rows_.size() - 1;
}

void CoefficientMatrix::remove_row(std::size_t i) {
  check_row(i);
  // The other reduced rows stay reduced.
  if (i < reduced_) --reduced_;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
}

void CoefficientMatrix::insert_column(std::size_t j) {
  if (j > columns_) throw InvalidArgument("index out of bounds");
  for (Row& r : rows_)
    for (Entry& x : r.e)
      if (x.column >= j) ++x.column;
  ++columns_;
}

void CoefficientMatrix::remove_column(std::size_t j) {
  check_column(j);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& r = rows_[i];
    if (r.e.erase_if([j](const Entry& x) { return x.column == j; }) > 0) touch(i);
    for (Entry& x : r.e)
      if (x.column > j) --x.column;
  }
  --columns_;
}

void CoefficientMatrix::move_column(std::size_t j1, std::size_t j2) {
  check_column(j1);
  check_column(j2);
  if (j1 == j2) return;
  reduced_ = 0;
  for (Row& r : rows_) {
    std::size_t moved = kNone;
    for (std::size_t k = 0; k < r.e.size(); ++k) {
      std::size_t& c = r.e[k].column;
      if (c == j1) {
        c = j2;
        moved = k;
      } else if (j1 < j2 && c > j1 && c <= j2) {
        --c;
      } else if (j2 < j1 && c >= j2 && c < j1) {
        ++c;
      }
    }
    if (moved == kNone) continue;
    // Only the moved entry is out of place: rotate it to its position.
    Entry* b = r.e.begin();
    Entry* m = b + moved;
    if (j1 < j2) {
      auto to = std::upper_bound(m + 1, r.e.end(), j2, [](std::size_t c, const Entry& x) { return c < x.column; });
      std::rotate(m, m + 1, to);
    } else {
      auto to = std::lower_bound(b, m, j2, [](const Entry& x, std::size_t c) { return x.column < c; });
      std::rotate(to, m, m + 1);
    }
  }
}

void CoefficientMatrix::permute_columns(const std::vector<std::size_t>& from) {
  if (from.size() != columns_) throw InvalidArgument("index out of bounds");
  std::vector<std::size_t> to(columns_, kNone);
  for (std::size_t j = 0; j < columns_; ++j) {
    check_column(from[j]);
    to[from[j]] = j;
  }
  reduced_ = 0;
  for (Row& r : rows_) {
    for (Entry& x : r.e) x.column = to[x.column];
    std::sort(r.e.begin(), r.e.end(), [](const Entry& x, const Entry& y) { return x.column < y.column; });
  }
}

void CoefficientMatrix::select_columns(const std::vector<std::size_t>& from) {
  std::vector<std::size_t> to(columns_, kNone);
  for (std::size_t j = 0; j < from.size(); ++j) {
    check_column(from[j]);
    to[from[j]] = j;
  }
  for (const Row& r : rows_)
    for (const Entry& x : r.e)
      if (to[x.column] == kNone) throw InvalidArgument("attempt to drop a column holding a coefficient");
  reduced_ = 0;
  for (Row& r : rows_) {
    bool sorted = true;
    for (std::size_t k = 0; k < r.e.size(); ++k) {
      r.e[k].column = to[r.e[k].column];
      if (k > 0 && r.e[k - 1].column > r.e[k].column) sorted = false;
    }
    if (!sorted)
      std::sort(r.e.begin(), r.e.end(), [](const Entry& x, const Entry& y) { return x.column < y.column; });
  }
  columns_ = from.size();
}

CoefficientMatrix CoefficientMatrix::spread_columns(const std::vector<std::size_t>& target,
                                                    std::size_t new_columns) const {
  if (target.size() != columns_) throw InvalidArgument("index out of bounds");
  for (std::size_t t : target)
    if (t >= new_columns) throw InvalidArgument("index out of bounds");
  CoefficientMatrix out;
  out.columns_ = new_columns;
  out.rows_ = rows_;
  out.reduced_ = reduced_;
  for (Row& r : out.rows_)
    for (Entry& x : r.e) x.column = target[x.column];
  return out;
}

void CoefficientMatrix::multiply_row(Coef c, std::size_t i) {
  check_row(i);
  if (c != 1 && c != -1) touch(i);
  Ops::scale(rows_[i], c);
}

void CoefficientMatrix::divide_row(Coef c, std::size_t i) {
  check_row(i);
  if (c == 0) throw DivisionByZero();
  if (c != 1 && c != -1) touch(i);
  if (c == -1) rows_[i].negated = !rows_[i].negated;
  if (c == 1 || c == -1) return;
  for (Entry& x : rows_[i].e) x.value /= c;
  rows_[i].e.erase_if([](const Entry& x) { return x.value == 0; });
}

void CoefficientMatrix::combine_rows(Coef c1, std::size_t i1, Coef c2, std::size_t i2) {
  check_row(i1);
  check_row(i2);
  touch(i2);
  if (i1 == i2) {
    Ops::scale(rows_[i2], Wide(c1) + Wide(c2));
    return;
  }
  Ops::combine(rows_[i1], c1, rows_[i2], c2);
}

void CoefficientMatrix::exchange_rows(std::size_t i1, std::size_t i2) {
  check_row(i1);
  check_row(i2);
  if (i1 != i2) {
    touch(i1);
    touch(i2);
  }
  std::swap(rows_[i1], rows_[i2]);
}

void CoefficientMatrix::add_column_multiple(std::size_t i, std::size_t j, Coef k, std::size_t l) {
  check_row(i);
  check_column(j);
  check_column(l);
  Row& r = rows_[i];
  const Wide add = Wide(k) * Wide(at(r, l));
  if (add == 0) return;
  touch(i);
  Ops::set(r, j, narrow(Wide(at(r, j)) + add));
}

// The plain elimination's steps, visiting only what changes. Column by
// column (only columns that hold a coefficient can have a pivot), the pivot
// is the first unpivoted row, in position order, with a coefficient there;
// the rows with a coefficient in that column are combined with it, and
// every other row is multiplied by the pivot's sign: that last product is a
// shared flag, and the pivot's own flag compensates.
void CoefficientMatrix::normalize() {
  const std::size_t n = rows_.size();
  if (reduced_ == n) {
    // Each row is the pivot of its own column, where no other row has a
    // coefficient: the elimination only multiplies rows by pivots' signs.
    bool flip = false;
    for (Row& r : rows_) {
      if ((r.e.front().value < 0) != (r.negated != flip)) {
        r.negated = !r.negated;
        flip = !flip;
      }
    }
    if (flip)
      for (Row& r : rows_) r.negated = !r.negated;
    return;
  }
  // The rows before `reduced_` are clean until combined: a clean row's only
  // coefficient in a clean pivot's column is its own pivot, so a step at
  // such a column concerns only that row and the others (the rows after
  // them, and the clean rows once combined). The others' coefficients are
  // met through a queue of (column, row), in column order; a column that
  // is no clean row's pivot is looked for in the pivoted clean rows.
  const std::size_t r = reduced_;
  std::vector<std::size_t> order(n), where(n), seen(n, kNone), hits;
  std::vector<char> other(n, 0);
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::iota(where.begin(), where.end(), std::size_t(0));
  using Item = std::pair<std::size_t, std::size_t>;  // (column, row)
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
  auto enqueue = [&](const Entries& e, std::size_t after, std::size_t row) {
    for (const Entry& x : e)
      if (x.column > after || after == kNone) queue.emplace(x.column, row);
  };
  for (std::size_t k = r; k < n; ++k) {
    other[k] = 1;
    enqueue(rows_[k].e, kNone, k);
  }
  bool flip = false;
  bool moved = false;
  std::size_t p = 0, next_clean = 0, step = 0;
  while (p < n) {
    const std::size_t clean_col = next_clean < r ? rows_[next_clean].e.front().column : kNone;
    const std::size_t j = queue.empty() ? clean_col : std::min(clean_col, queue.top().first);
    if (j == kNone) break;
    ++step;
    hits.clear();
    if (j == clean_col) hits.push_back(next_clean);
    while (!queue.empty() && queue.top().first == j) {
      const std::size_t k = queue.top().second;
      queue.pop();
      if (!other[k] || seen[k] == step) continue;
      seen[k] = step;
      if (Ops::value(rows_[k], j, flip) != 0) hits.push_back(k);
    }
    std::size_t pivot = kNone;
    for (std::size_t k : hits)
      if (where[k] >= p && (pivot == kNone || where[k] < where[pivot])) pivot = k;
    if (pivot == kNone) continue;
    if (j != clean_col) {
      // The pivoted clean rows may have a coefficient in this column.
      for (std::size_t k = 0; k < next_clean; ++k)
        if (!other[k] && Ops::value(rows_[k], j, flip) != 0) hits.push_back(k);
    } else {
      // The clean row of this pivot is the pivot or gets combined.
      ++next_clean;
    }
    const std::size_t q = where[pivot], displaced = order[p];
    if (q != p) moved = true;
    order[p] = pivot;
    order[q] = displaced;
    where[pivot] = p;
    where[displaced] = q;
    const Wide ap = Ops::value(rows_[pivot], j, flip);
    const bool new_flip = ap < 0 ? !flip : flip;
    for (std::size_t k : hits) {
      if (k == pivot) continue;
      // -ar * pivot + ap * row k, divided by the positive gcd of the multipliers.
      const Wide ar = Ops::value(rows_[k], j, flip);
      const Wide g = wide_gcd(ar, ap);
      Ops::combine(rows_[pivot], -ar / g, rows_[k], ap / g, true, flip);
      Ops::reduce(rows_[k]);
      rows_[k].negated = new_flip;
      if (other[k]) {
        enqueue(rows_[pivot].e, j, k);
      } else {
        other[k] = 1;
        enqueue(rows_[k].e, j, k);
      }
    }
    // Every other row is multiplied by the pivot's sign; the pivot is not.
    if (new_flip != flip) rows_[pivot].negated = !rows_[pivot].negated;
    flip = new_flip;
    ++p;
  }
  if (moved) {
    std::vector<Row> sorted;
    std::vector<char> sorted_other;
    sorted.reserve(n);
    sorted_other.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
      sorted.push_back(std::move(rows_[order[k]]));
      sorted_other.push_back(other[order[k]]);
    }
    rows_ = std::move(sorted);
    other = std::move(sorted_other);
  }
  // The clean rows are primitive; the others are made so, the zero ones dropped.
  std::size_t out = 0;
  for (std::size_t k = 0; k < n; ++k) {
    Row& row = rows_[k];
    if (flip) row.negated = !row.negated;
    if (other[k]) {
      if (row.e.empty()) continue;
      Ops::reduce(row);
    }
    if (out != k) rows_[out] = std::move(row);
    ++out;
  }
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(out), rows_.end());
  reduced_ = rows_.size();
}

void CoefficientMatrix::normalize_rows() {
  // The reduced rows are non-zero and primitive already.
  std::erase_if(rows_, [](const Row& r) { return r.e.empty(); });
  for (std::size_t i = reduced_; i < rows_.size(); ++i) Ops::reduce(rows_[i]);
}

void CoefficientMatrix::eliminate_column(std::size_t j) {
  check_column(j);
  std::size_t l = rows_.size();
  while (l > 0 && at(rows_[l - 1], j) == 0) --l;
  if (l == 0) return;
  --l;
  const Wide al = at(rows_[l], j);
  // Rows multiplied by a sign stay reduced; a combined row need not, nor
  // does a row multiplied by more.
  std::size_t reduced = al == 1 || al == -1 ? reduced_ : 0;
  for (std::size_t k = 0; k < l; ++k) {
    const Wide ak = at(rows_[k], j);
    if (ak != 0) reduced = std::min(reduced, k);
    Ops::combine(rows_[l], -ak, rows_[k], al);
  }
  reduced_ = reduced;
  remove_row(l);
}

std::optional<bool> CoefficientMatrix::spans(const CoefficientMatrix& other) const {
  if (!is_reduced() || !other.is_reduced() || columns_ != other.columns_) return std::nullopt;
  constexpr Coef kBound = Coef(1) << 24;
  // The pivots (columns increasing with the rows).
  std::vector<std::size_t> pivots;
  pivots.reserve(rows_.size());
  for (const Row& r : rows_) pivots.push_back(r.e.front().column);
  std::vector<std::pair<std::size_t, Wide>> sum;
  for (const Row& v : other.rows_) {
    // v is in the span exactly when it is sum of (v[p] / a(r, p)) * row r
    // over the pivots p of the rows r: with L the lcm of those pivots,
    // L * v = sum of (L * v[p] / a(r, p)) * row r.
    Wide l = 1;
    sum.clear();
    for (const Entry& x : v.e) {
      if (x.value > kBound || x.value < -kBound) return std::nullopt;
      auto it = std::lower_bound(pivots.begin(), pivots.end(), x.column);
      if (it == pivots.end() || *it != x.column) continue;
      const Row& r = rows_[static_cast<std::size_t>(it - pivots.begin())];
      const Wide a = r.e.front().value;
      l = l / wide_gcd(l, a) * (a < 0 ? -a : a);
      if (l > kBound) return std::nullopt;
    }
    for (const Entry& x : v.e) {
      const Wide vx = v.negated ? -Wide(x.value) : Wide(x.value);
      sum.emplace_back(x.column, -l * vx);
      auto it = std::lower_bound(pivots.begin(), pivots.end(), x.column);
      if (it == pivots.end() || *it != x.column) continue;
      const Row& r = rows_[static_cast<std::size_t>(it - pivots.begin())];
      const Wide a = r.negated ? -Wide(r.e.front().value) : Wide(r.e.front().value);
      const Wide mu = l * vx / a;
      for (const Entry& y : r.e) {
        if (y.value > kBound || y.value < -kBound) return std::nullopt;
        sum.emplace_back(y.column, mu * (r.negated ? -Wide(y.value) : Wide(y.value)));
      }
    }
    std::sort(sum.begin(), sum.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t k = 0; k < sum.size();) {
      Wide total = 0;
      std::size_t j = k;
      for (; j < sum.size() && sum[j].first == sum[k].first; ++j) total += sum[j].second;
      if (total != 0) return false;
      k = j;
    }
  }
  return true;
}

// The pairwise elimination, visiting only the columns that hold a
// coefficient and, in each, the rows with a coefficient there. The first
// rows of both systems are paired (they carry the same pivots); the rows
// after them are each system's unpaired rows, taken in order. A pair whose
// rows have no coefficient in the column is only multiplied by a sign.
CoefficientMatrix CoefficientMatrix::union_of(CoefficientMatrix m1, CoefficientMatrix m2) {
  if (m1.columns_ != m2.columns_) throw InvalidArgument("index out of bounds");
  const bool reduced = m1.reduced_ == m1.rows_.size() && m2.reduced_ == m2.rows_.size();
  std::vector<Row>& r1 = m1.rows_;
  std::vector<Row>& r2 = m2.rows_;
  std::vector<std::size_t> cols = used_columns(r1);
  {
    std::vector<std::size_t> c2 = used_columns(r2), both;
    std::set_union(cols.begin(), cols.end(), c2.begin(), c2.end(), std::back_inserter(both));
    cols = std::move(both);
  }
  ColumnIndex index(std::move(cols));
  struct Pair {
    std::size_t first, second;  // rows of m1 and m2
    bool alive;
  };
  std::vector<Pair> pairs;
  // seen[k]: the last column slot that visited pair k; hit[k]: the last one
  // in which it has a coefficient.
  std::vector<std::size_t> seen, hit, hits;
  std::size_t u1 = 0, u2 = 0;  // the first unpaired rows
  // The live pairs before `below` that column `slot` leaves alone are
  // multiplied by the sign of c.
  auto sign_rest = [&](Wide c, std::size_t below, std::size_t slot) {
    if (c > 0) return;
    for (std::size_t k = 0; k < below; ++k) {
      Pair& pr = pairs[k];
      if (!pr.alive || hit[k] == slot) continue;
      r1[pr.first].negated = !r1[pr.first].negated;
      r2[pr.second].negated = !r2[pr.second].negated;
    }
  };
  for (std::size_t slot = 0; slot < index.slots(); ++slot) {
    const std::size_t j = index.column(slot);
    const Wide a = u1 < r1.size() ? at(r1[u1], j) : 0;
    const Wide b = u2 < r2.size() ? at(r2[u2], j) : 0;
    // The live pairs that may have a coefficient in column j.
    auto collect = [&](auto&& keep) {
      hits.clear();
      index.for_each(slot, [&](std::size_t k) {
        if (!pairs[k].alive || seen[k] == slot) return;
        seen[k] = slot;
        if (!keep(pairs[k])) return;
        hit[k] = slot;
        hits.push_back(k);
      });
    };
    if (a != 0 && b != 0) {
      // Both carry a * b in column j.
      const Wide g = wide_gcd(a, b);
      Ops::scale(r1[u1], b / g);
      Ops::scale(r2[u2], a / g);
      if (grows(b / g) || grows(a / g)) Ops::reduce_pair(r1[u1], r2[u2]);
      pairs.push_back({u1, u2, true});
      seen.push_back(kNone);
      hit.push_back(kNone);
      index.add_entries(r1[u1].e, j, pairs.size() - 1);
      index.add_entries(r2[u2].e, j, pairs.size() - 1);
      ++u1;
      ++u2;
    } else if (a != 0 || b != 0) {
      // One system has a pivot that the other lacks: eliminate it from the
      // pairs, then drop it.
      const bool first = a != 0;
      std::vector<Row>& own = first ? r1 : r2;
      const std::size_t u = first ? u1 : u2;
      const Wide piv = first ? a : b;
      auto row_of = [&](const Pair& pr, bool mine) -> Row& {
        return mine == first ? r1[pr.first] : r2[pr.second];
      };
      collect([&](const Pair& pr) { return at(row_of(pr, false), j) != 0; });
      for (std::size_t k : hits) {
        Row& mine = row_of(pairs[k], true);
        Row& theirs = row_of(pairs[k], false);
        const Wide c = at(theirs, j);
        const Wide g = wide_gcd(c, piv);
        const std::uint64_t largest = Ops::combine(own[u], c / g, mine, piv / g);
        Ops::scale(theirs, piv / g);
        if (grows(c / g) || grows(piv / g) || largest > kReduceAbove)
          Ops::reduce_pair(r1[pairs[k].first], r2[pairs[k].second]);
        index.add_entries(own[u].e, j, k);
      }
      sign_rest(piv, pairs.size(), slot);
      if (first) ++u1;
      else ++u2;
    } else {
      auto diff = [&](const Pair& pr) { return Wide(at(r1[pr.first], j)) - Wide(at(r2[pr.second], j)); };
      collect([&](const Pair& pr) { return diff(pr) != 0; });
      if (hits.empty()) continue;
      const std::size_t l = *std::max_element(hits.begin(), hits.end());
      const Wide dl = diff(pairs[l]);
      for (std::size_t k : hits) {
        if (k == l) continue;
        const Wide dk = diff(pairs[k]);
        const Wide g = wide_gcd(dk, dl);
        Row& k1 = r1[pairs[k].first];
        Row& k2 = r2[pairs[k].second];
        const std::uint64_t l1 = Ops::combine(r1[pairs[l].first], -dk / g, k1, dl / g);
        const std::uint64_t l2 = Ops::combine(r2[pairs[l].second], -dk / g, k2, dl / g);
        if (grows(dk / g) || grows(dl / g) || std::max(l1, l2) > kReduceAbove) Ops::reduce_pair(k1, k2);
        index.add_entries(r1[pairs[l].first].e, j, k);
        index.add_entries(r2[pairs[l].second].e, j, k);
      }
      sign_rest(dl, l, slot);
      pairs[l].alive = false;
    }
  }
  std::vector<Row> rows;
  for (const Pair& pr : pairs)
    if (pr.alive) rows.push_back(std::move(r1[pr.first]));
  for (std::size_t k = u1; k < r1.size(); ++k) rows.push_back(std::move(r1[k]));
  CoefficientMatrix out;
  out.columns_ = m1.columns_;
  out.rows_ = std::move(rows);
  out.normalize_rows();
  // The union of two reduced systems is reduced.
  if (reduced) out.reduced_ = out.rows_.size();
  return out;
}

}  // namespace tally
