/*
 * Holds integer matrices as full rows of 64-bit coefficients and runs exact eliminations on them,
 * throwing when a result is too large to store. Each row carries a sign flag, so negating a row
 * only toggles the flag, and the real coefficient is the stored one with that sign applied. The
 * eliminations go through combine, which folds both flags into its multipliers, works in 128 bits
 * and checks each result before storing it. normalize brings one system to reduced form; union_of
 * expects two systems in that form and changes their rows, column by column, until they agree.
 */
#include "dense_matrix.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include "support/errors.hpp"

namespace tally::testing {

namespace {

using Coef = DenseMatrix::Coef;
using Wide = __int128;

constexpr Coef kMax = std::numeric_limits<Coef>::max();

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

// Converts to unsigned before negating, so even the most negative 128-bit value has a defined
// magnitude.
unsigned __int128 magnitude(Wide v) { return v < 0 ? -static_cast<unsigned __int128>(v) : v; }

// The result is never negative and wide_gcd(0, v) is the magnitude of v, so a fold over a row can
// start from 0.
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

}  // namespace

DenseMatrix::DenseMatrix(std::size_t rows, std::size_t columns)
    : rows_(rows, Row{std::vector<Coef>(columns, 0), false}), columns_(columns) {}

void DenseMatrix::check_row(std::size_t i) const {
  if (i >= rows_.size()) throw InvalidArgument("index out of bounds");
}

void DenseMatrix::check_column(std::size_t j) const {
  if (j >= columns_) throw InvalidArgument("index out of bounds");
}

DenseMatrix::Coef DenseMatrix::get(std::size_t i, std::size_t j) const {
  check_row(i);
  check_column(j);
  return at(rows_[i], j);
}

void DenseMatrix::set(std::size_t i, std::size_t j, Coef x) {
  check_row(i);
  check_column(j);
  if (!fits(x)) overflow();
  Row& r = rows_[i];
  // Stores x through the row's sign so that get returns x: setting 5 in a negated row stores -5.
  r.c[j] = r.negated ? -x : x;
}

bool DenseMatrix::row_is_zero(std::size_t i) const {
  check_row(i);
  const auto& c = rows_[i].c;
  return std::all_of(c.begin(), c.end(), [](Coef x) { return x == 0; });
}

std::size_t DenseMatrix::add_row() {
  rows_.push_back(Row{std::vector<Coef>(columns_, 0), false});
  return rows_.size() - 1;
}

void DenseMatrix::remove_row(std::size_t i) {
  check_row(i);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
}

void DenseMatrix::insert_column(std::size_t j) {
  if (j > columns_) throw InvalidArgument("index out of bounds");
  for (Row& r : rows_) r.c.insert(r.c.begin() + static_cast<std::ptrdiff_t>(j), 0);
  // The width is kept apart from the rows, so a matrix without rows still has columns.
  ++columns_;
}

void DenseMatrix::remove_column(std::size_t j) {
  check_column(j);
  for (Row& r : rows_) r.c.erase(r.c.begin() + static_cast<std::ptrdiff_t>(j));
  --columns_;
}

void DenseMatrix::move_column(std::size_t j1, std::size_t j2) {
  check_column(j1);
  check_column(j2);
  if (j1 == j2) return;
  for (Row& r : rows_) {
    auto b = r.c.begin();
    // Rotating only the span between the two positions leaves the other columns in place: with
    // columns a b c d, moving 1 to 3 gives a c d b, and moving 3 to 1 gives a d b c.
    if (j1 < j2) {
      std::rotate(b + static_cast<std::ptrdiff_t>(j1), b + static_cast<std::ptrdiff_t>(j1) + 1,
                  b + static_cast<std::ptrdiff_t>(j2) + 1);
    } else {
      std::rotate(b + static_cast<std::ptrdiff_t>(j2), b + static_cast<std::ptrdiff_t>(j1),
                  b + static_cast<std::ptrdiff_t>(j1) + 1);
    }
  }
}

void DenseMatrix::permute_columns(const std::vector<std::size_t>& from) {
  if (from.size() != columns_) throw InvalidArgument("index out of bounds");
  for (std::size_t f : from) check_column(f);
  std::vector<Coef> tmp(columns_);
  for (Row& r : rows_) {
    for (std::size_t j = 0; j < columns_; ++j) tmp[j] = r.c[from[j]];
    // The row takes the permuted values and its old storage becomes the scratch buffer, which the
    // next row overwrites completely.
    r.c.swap(tmp);
  }
}

DenseMatrix DenseMatrix::spread_columns(const std::vector<std::size_t>& target,
                                                    std::size_t new_columns) const {
  if (target.size() != columns_) throw InvalidArgument("index out of bounds");
  for (std::size_t t : target)
    if (t >= new_columns) throw InvalidArgument("index out of bounds");
  DenseMatrix out(rows_.size(), new_columns);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The coefficients are copied as stored, so the flag must go with them.
    out.rows_[i].negated = rows_[i].negated;
    for (std::size_t j = 0; j < columns_; ++j) out.rows_[i].c[target[j]] = rows_[i].c[j];
  }
  return out;
}

void DenseMatrix::materialize(Row& r) {
  if (!r.negated) return;
  for (Coef& x : r.c) x = -x;
  r.negated = false;
}

DenseMatrix::Coef DenseMatrix::row_gcd(const Row& r) {
  std::uint64_t g = 0;
  for (Coef x : r.c) {
    if (x == 0) continue;
    g = std::gcd(g, coef_magnitude(x));
    if (g == 1) break;
  }
  return static_cast<Coef>(g);
}

void DenseMatrix::reduce(Row& r) {
  Coef g = row_gcd(r);
  // Also covers the zero row, whose gcd is 0 and must not be used as a divisor.
  if (g <= 1) return;
  for (Coef& x : r.c) x /= g;
}

void DenseMatrix::reduce_pair(Row& r1, Row& r2) {
  Coef g = row_gcd(r1);
  // Only 1 settles the answer here; a gcd of 0 means r1 is zero, and the pair's gcd is then that
  // of r2 alone.
  if (g == 1) return;
  Coef g2 = row_gcd(r2);
  g = static_cast<Coef>(std::gcd(static_cast<std::uint64_t>(g), static_cast<std::uint64_t>(g2)));
  if (g <= 1) return;
  for (Coef& x : r1.c) x /= g;
  for (Coef& x : r2.c) x /= g;
}

void DenseMatrix::scale(Row& r, Wide c) {
  if (c == 1) return;
  if (c == -1) {
    r.negated = !r.negated;
    return;
  }
  // The flag stays as it is, because multiplying the stored values by c multiplies the real ones
  // by c too.
  for (Coef& x : r.c) x = narrow(c * Wide(x));
}

std::uint64_t DenseMatrix::combine(const Row& r1, Wide c1, Row& r2, Wide c2, bool may_reduce) {
  if (c1 == 0) {
    scale(r2, c2);
    return 0;
  }
  // With multipliers and coefficients all within kMax in magnitude, the sum of two products stays
  // below 2^127, so the 128-bit arithmetic cannot overflow.
  if (!fits(c1) || !fits(c2)) overflow();
  const Wide s1 = r1.negated ? -c1 : c1;
  const Wide s2 = r2.negated ? -c2 : c2;
  const std::size_t m = r2.c.size();
  std::uint64_t largest = 0;
  std::size_t j = 0;
  for (; j < m; ++j) {
    Wide v = s1 * r1.c[j] + s2 * r2.c[j];
    if (!fits(v)) break;
    r2.c[j] = static_cast<Coef>(v);
    largest = std::max(largest, coef_magnitude(r2.c[j]));
  }
  if (j < m) {
    if (!may_reduce) overflow();
    // Finish the row in 128 bits, divide it by its gcd, then store it.
    std::vector<Wide> wide(m);
    // Entries before j already hold new values, while those from j on are still the old ones and
    // have yet to be combined. At least one value is too large to store, so the gcd below is not
    // zero.
    for (std::size_t k = 0; k < j; ++k) wide[k] = r2.c[k];
    for (std::size_t k = j; k < m; ++k) wide[k] = s1 * r1.c[k] + s2 * r2.c[k];
    Wide g = 0;
    for (Wide v : wide) g = wide_gcd(g, v);
    largest = 0;
    for (std::size_t k = 0; k < m; ++k) {
      r2.c[k] = narrow(wide[k] / g);
      largest = std::max(largest, coef_magnitude(r2.c[k]));
    }
  }
  // The old sign went into s2, so leaving the flag set would negate the row a second time.
  r2.negated = false;
  return largest;
}

void DenseMatrix::multiply_row(Coef c, std::size_t i) {
  check_row(i);
  scale(rows_[i], c);
}

void DenseMatrix::divide_row(Coef c, std::size_t i) {
  check_row(i);
  if (c == 0) throw DivisionByZero();
  // The flag needs no care, since dividing the stored value and then applying the sign gives the
  // same quotient.
  for (Coef& x : rows_[i].c) x /= c;
}

void DenseMatrix::combine_rows(Coef c1, std::size_t i1, Coef c2, std::size_t i2) {
  check_row(i1);
  check_row(i2);
  if (i1 == i2) {
    // Added in 128 bits, as the sum of two 64-bit multipliers may not fit in 64.
    scale(rows_[i2], Wide(c1) + Wide(c2));
    return;
  }
  combine(rows_[i1], c1, rows_[i2], c2);
}

void DenseMatrix::exchange_rows(std::size_t i1, std::size_t i2) {
  check_row(i1);
  check_row(i2);
  std::swap(rows_[i1], rows_[i2]);
}

void DenseMatrix::add_column_multiple(std::size_t i, std::size_t j, Coef k, std::size_t l) {
  check_row(i);
  check_column(j);
  check_column(l);
  Row& r = rows_[i];
  Wide v = Wide(at(r, j)) + Wide(k) * Wide(at(r, l));
  Coef n = narrow(v);
  r.c[j] = r.negated ? -n : n;
}

void DenseMatrix::normalize() {
  const std::size_t n = rows_.size();
  const std::size_t m = columns_;
  std::size_t p = 0;
  for (std::size_t j = 0; j < m && p < n; ++j) {
    std::size_t k = p;
    while (k < n && at(rows_[k], j) == 0) ++k;
    // No row from p on has a pivot here, so p stays and the next column is tried.
    if (k == n) continue;
    std::swap(rows_[p], rows_[k]);
    const Wide ap = at(rows_[p], j);
    for (std::size_t r = 0; r < n; ++r) {
      if (r == p) continue;
      const Wide ar = at(rows_[r], j);
      if (ar == 0) {
        // ap * row r, divided by |ap|.
        if (ap < 0) rows_[r].negated = !rows_[r].negated;
        continue;
      }
      // -ar * row p + ap * row r, divided by the positive gcd of the multipliers.
      const Wide g = wide_gcd(ar, ap);
      // For ap = 4 and ar = 6, g is 2 and the multipliers are -3 and 2, giving -3 * 4 + 2 * 6 = 0
      // in column j. Rows above p are cleared as well as those below.
      combine(rows_[p], -ar / g, rows_[r], ap / g, true);
      reduce(rows_[r]);
    }
    ++p;
  }
  normalize_rows();
}

void DenseMatrix::normalize_rows() {
  std::erase_if(rows_, [](const Row& r) {
    return std::all_of(r.c.begin(), r.c.end(), [](Coef x) { return x == 0; });
  });
  // Only a positive gcd is divided out, so signs survive: -2 4 becomes -1 2.
  for (Row& r : rows_) reduce(r);
}

void DenseMatrix::eliminate_column(std::size_t j) {
  check_column(j);
  std::size_t l = rows_.size();
  while (l > 0 && at(rows_[l - 1], j) == 0) --l;
  if (l == 0) return;
  --l;
  const Wide al = at(rows_[l], j);
  // With 2 in row k and 3 in row l, column j becomes -2 * 3 + 3 * 2 = 0. Rows after l are already
  // zero there, so removing row l clears the column.
  for (std::size_t k = 0; k < l; ++k) combine(rows_[l], -Wide(at(rows_[k], j)), rows_[k], al);
  remove_row(l);
}

DenseMatrix DenseMatrix::union_of(DenseMatrix m1, DenseMatrix m2) {
  if (m1.columns_ != m2.columns_) throw InvalidArgument("index out of bounds");
  auto& r1 = m1.rows_;
  auto& r2 = m2.rows_;
  const std::size_t m = m1.columns_;
  // Invariant: the first i rows of both systems agree in every column already handled. It relies
  // on the form normalize leaves, where a pivot column is zero in all other rows.
  std::size_t i = 0;
  for (std::size_t j = 0; j < m; ++j) {
    const Wide a = i < r1.size() ? m1.at(r1[i], j) : 0;
    const Wide b = i < r2.size() ? m2.at(r2[i], j) : 0;
    if (a != 0 && b != 0) {
      // Both carry a * b in column j.
      const Wide g = wide_gcd(a, b);
      scale(r1[i], b / g);
      scale(r2[i], a / g);
      // Both rows must be divided by the same number, or the entries made equal so far would
      // differ again.
      if (grows(b / g) || grows(a / g)) reduce_pair(r1[i], r2[i]);
      ++i;
    } else if (a != 0) {
      // s1 has a pivot that s2 lacks: eliminate it from the rows above.
      for (std::size_t k = 0; k < i; ++k) {
        const Wide c = m2.at(r2[k], j);
        const Wide g = wide_gcd(c, a);
        // With c = 6 and a = 4, g is 2: r1[k], zero in this column, gains 3 * 4 = 12, and r2[k] is
        // doubled from 6 to 12, so they agree.
        const std::uint64_t largest = combine(r1[i], c / g, r1[k], a / g);
        scale(r2[k], a / g);
        if (grows(c / g) || grows(a / g) || largest > kReduceAbove) reduce_pair(r1[k], r2[k]);
      }
      // Row i now names the next row of m1, so i does not advance.
      r1.erase(r1.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (b != 0) {
      for (std::size_t k = 0; k < i; ++k) {
        const Wide c = m1.at(r1[k], j);
        const Wide g = wide_gcd(c, b);
        const std::uint64_t largest = combine(r2[i], c / g, r2[k], b / g);
        scale(r1[k], b / g);
        if (grows(c / g) || grows(b / g) || largest > kReduceAbove) reduce_pair(r1[k], r2[k]);
      }
      r2.erase(r2.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      // Neither system has a pivot here, so look for the last matched row whose entries differ; if
      // there is none, the column already agrees.
      std::size_t l = i;
      while (l > 0 && m1.at(r1[l - 1], j) == m2.at(r2[l - 1], j)) --l;
      if (l == 0) continue;
      --l;
      const Wide dl = Wide(m1.at(r1[l], j)) - Wide(m2.at(r2[l], j));
      for (std::size_t k = 0; k < l; ++k) {
        const Wide dk = Wide(m1.at(r1[k], j)) - Wide(m2.at(r2[k], j));
        const Wide g = wide_gcd(dk, dl);
        // Applying the same multipliers in both systems turns the difference in row k into -dk *
        // dl + dl * dk, over g, which is 0, while columns that already agreed still do.
        const std::uint64_t l1 = combine(r1[l], -dk / g, r1[k], dl / g);
        const std::uint64_t l2 = combine(r2[l], -dk / g, r2[k], dl / g);
        if (grows(dk / g) || grows(dl / g) || std::max(l1, l2) > kReduceAbove) reduce_pair(r1[k], r2[k]);
      }
      r1.erase(r1.begin() + static_cast<std::ptrdiff_t>(l));
      r2.erase(r2.begin() + static_cast<std::ptrdiff_t>(l));
      // Each system lost one matched row, so the first unmatched row moves up by one.
      --i;
    }
  }
  // By now both systems hold the same rows, so either one could be returned.
  m1.normalize_rows();
  return m1;
}

}  // namespace tally::testing
