#include "domains/dbm_closure.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tally::dbm_closure {

namespace {

const Bound kInf = Bound::pinfty();
const Bound kZero = Bound::finite(0);

std::size_t at(int i, int j, int n) { return static_cast<std::size_t>(i) * n + j; }

}  // namespace

bool close(Bound* c, int n) {
  std::vector<Bound> row(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    std::copy(c + at(k, 0, n), c + at(k + 1, 0, n), row.begin());
    for (int i = 0; i < n; ++i) {
      Bound ik = c[at(i, k, n)];
      if (!ik.is_finite()) continue;
      Bound* ci = c + at(i, 0, n);
      for (int j = 0; j < n; ++j) ci[j] = Space::relax(ci[j], ik, row[j]);
    }
    for (int i = 0; i < n; ++i)
      if (c[at(i, i, n)] < kZero) return false;
  }
  return true;
}

// The shortest non-empty paths from p are an edge p -> t followed by nothing
// or by a shortest path t -> j that avoids p, which the closed part holds;
// likewise into p. A path through p is a shortest path into p followed by
// a shortest path out of it, and one through p twice is no shorter when the
// cycles through p are not negative.
bool close_around(Bound* c, int n, int p) {
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<Bound> out(c + at(p, 0, n), c + at(p + 1, 0, n)), in(un);
  for (int i = 0; i < n; ++i) in[i] = c[at(i, p, n)];
  const Bound cycle = out[p];
  // Shortest paths from p, then the shortest cycle through p.
  std::vector<Bound> from(out);
  for (int t = 0; t < n; ++t) {
    if (t == p || !out[t].is_finite()) continue;
    const Bound* ct = c + at(t, 0, n);
    for (int j = 0; j < n; ++j) from[j] = Space::relax(from[j], out[t], ct[j]);
  }
  Bound d = cycle;
  for (int u = 0; u < n; ++u)
    if (u != p && from[u].is_finite()) d = Space::relax(d, from[u], in[u]);
  if (d < kZero) return false;
  from[p] = d;
  // Shortest paths into p, over the sources that have an edge into p.
  std::vector<int> sources;
  for (int t = 0; t < n; ++t)
    if (t != p && in[t].is_finite()) sources.push_back(t);
  std::vector<Bound> to(un);
  for (int i = 0; i < n; ++i) {
    if (i == p) {
      to[i] = d;
      continue;
    }
    const Bound* ci = c + at(i, 0, n);
    Bound best = in[i];
    for (int t : sources)
      if (ci[t].is_finite()) best = Space::relax(best, ci[t], in[t]);
    to[i] = best;
  }
  // Every element relaxed through p.
  for (int i = 0; i < n; ++i) {
    if (i == p || !to[i].is_finite()) continue;
    Bound* ci = c + at(i, 0, n);
    for (int j = 0; j < n; ++j)
      if (j != p) ci[j] = Space::relax(ci[j], to[i], from[j]);
  }
  for (int j = 0; j < n; ++j) c[at(p, j, n)] = from[j];
  for (int i = 0; i < n; ++i) c[at(i, p, n)] = to[i];
  return true;
}

bool close_except(Bound* c, int n, std::span<const int> open) {
  const std::size_t un = static_cast<std::size_t>(n);
  // The rows and columns taken out; without them the matrix is closed.
  std::vector<Bound> rows(open.size() * un), columns(open.size() * un);
  for (std::size_t k = 0; k < open.size(); ++k) {
    int p = open[k];
    std::copy(c + at(p, 0, n), c + at(p + 1, 0, n), rows.begin() + k * un);
    for (int i = 0; i < n; ++i) columns[k * un + i] = c[at(i, p, n)];
  }
  for (int p : open) {
    std::fill(c + at(p, 0, n), c + at(p + 1, 0, n), kInf);
    for (int i = 0; i < n; ++i) c[at(i, p, n)] = kInf;
  }
  for (std::size_t k = 0; k < open.size(); ++k) {
    int p = open[k];
    // Paths through the positions already put back may have reached p.
    for (int j = 0; j < n; ++j) c[at(p, j, n)] = Space::min(c[at(p, j, n)], rows[k * un + j]);
    for (int i = 0; i < n; ++i) c[at(i, p, n)] = Space::min(c[at(i, p, n)], columns[k * un + i]);
    if (!close_around(c, n, p)) return false;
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

bool sums_are_exact(const Bound* c, int n) {
  if (n == 0) return true;
  const std::int64_t limit = (std::int64_t{1} << 61) / n;
  const std::size_t cells = static_cast<std::size_t>(n) * n;
  for (std::size_t k = 0; k < cells; ++k) {
    if (!c[k].is_finite()) continue;
    std::int64_t v = c[k].value();
    if (v >= limit || v <= -limit) return false;
  }
  return true;
}

}  // namespace tally::dbm_closure
