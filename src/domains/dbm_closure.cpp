/*
 * Closes zone matrices stored as flat row-major arrays and groups the elements a widening dropped.
 * close accepts any matrix, while add_edge relies on one already closed and consistent.
 * sums_are_exact tells whether the elements are small enough for the partial closures to agree
 * with close. cover_dropped works on positions alone and reads no matrix.
 */
#include "domains/dbm_closure.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tally::dbm_closure {

namespace {

const Bound kZero = Bound::finite(0);

std::size_t at(int i, int j, int n) { return static_cast<std::size_t>(i) * n + j; }

}  // namespace

bool close(Bound* c, int n) {
  std::vector<Bound> row(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    std::copy(c + at(k, 0, n), c + at(k + 1, 0, n), row.begin());
    for (int i = 0; i < n; ++i) {
      Bound ik = c[at(i, k, n)];
      // Space::relax tests only its last argument for +infinity, so an infinite ik plus -1 would
      // pass for a large finite bound.
      if (!ik.is_finite()) continue;
      Bound* ci = c + at(i, 0, n);
      for (int j = 0; j < n; ++j) ci[j] = Space::relax(ci[j], ik, row[j]);
    }
    for (int i = 0; i < n; ++i)
      if (c[at(i, i, n)] < kZero) return false;
  }
  return true;
}

bool add_edge(Bound* c, int n, int a, int b, Bound bound) {
  if (Space::add(bound, c[at(b, a, n)]) < kZero) return false;
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<Bound> to_a(un), from_b(c + at(b, 0, n), c + at(b + 1, 0, n));
  for (int i = 0; i < n; ++i) to_a[i] = Space::add(c[at(i, a, n)], bound);
  for (int i = 0; i < n; ++i) {
    if (!to_a[i].is_finite()) continue;
    Bound* ci = c + at(i, 0, n);
    for (int j = 0; j < n; ++j) ci[j] = Space::relax(ci[j], to_a[i], from_b[j]);
  }
  return true;
}

// For n = 4 this is 2^59, so 8 edges sum to less than 2^62 in absolute value.
std::int64_t exact_limit(int n) { return n <= 1 ? std::int64_t{1} << 61 : (std::int64_t{1} << 61) / n; }

bool sums_are_exact(const Bound* c, int n) {
  const std::int64_t limit = exact_limit(n);
  const std::size_t cells = static_cast<std::size_t>(n) * n;
  for (std::size_t k = 0; k < cells; ++k) {
    if (!c[k].is_finite()) continue;
    std::int64_t v = c[k].value();
    if (v >= limit || v <= -limit) return false;
  }
  return true;
}

Dropped cover_dropped(int n, const std::vector<std::pair<int, int>>& dropped) {
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<int> degree(un, 0);
  for (auto [i, j] : dropped) {
    ++degree[i];
    if (j != i) ++degree[j];
  }
  std::vector<char> covered(dropped.size(), 0);
  std::size_t uncovered = dropped.size();
  Dropped d;
  while (uncovered > 0) {
    // Ties go to the smallest position. Dropping (0,1), (2,1) and (1,3) gives degrees 1, 3, 1, 1,
    // so position 1 alone covers them.
    const int best = static_cast<int>(std::max_element(degree.begin(), degree.end()) - degree.begin());
    d.cover.push_back(best);
    d.rows.emplace_back();
    d.columns.emplace_back();
    for (std::size_t k = 0; k < dropped.size(); ++k) {
      auto [i, j] = dropped[k];
      if (i == best) d.rows.back().push_back(j);
      if (j == best) d.columns.back().push_back(i);
      // An element with both ends in the cover is listed twice but counted off once.
      if ((i == best || j == best) && !covered[k]) {
        covered[k] = 1;
        --uncovered;
        if (i != best) --degree[i];
        if (j != best) --degree[j];
      }
    }
    // The loop above leaves this degree alone; unless cleared, best would be picked again.
    degree[best] = 0;
  }
  return d;
}

}  // namespace tally::dbm_closure
