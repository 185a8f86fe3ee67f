// Shortest-path closure of zone matrices.
//
// A matrix here is n x n bounds, element (i, j) bounding x_i - x_j. Its
// closure gives every element the length of the shortest non-empty path
// from i to j (the diagonal: the shortest cycle), and the matrix is
// inconsistent when a cycle is negative. `close` is the closure itself; the
// others start from a matrix known to be closed and touch only what can
// change. A consistent matrix has exactly one closure, so they give the
// same matrix as `close` wherever no sum saturates, which `sums_are_exact`
// tells.
//
// Sums saturate as `Space::add` does: a sum too large is +infinity, one too
// small the most negative bound.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>
#include <vector>

#include "domains/dbm_bound.hpp"

namespace tally::dbm_closure {

// Full closure in place of n x n row-major bounds: for each k in increasing
// order, every element is relaxed through k as the matrix was when the pass
// for k began. Returns false as soon as a diagonal element is negative
// after a pass (the content is then meaningless).
bool close(Bound* c, int n);

// Tightens element (a, b), a != b, of n x n row-major bounds, closed and
// consistent, to `bound` and closes them again in O(n^2): every new path
// goes through the new edge. Returns false (leaving c unchanged) when the
// edge closes a negative cycle.
bool add_edge(Bound* c, int n, int a, int b, Bound bound);

// The bound below which every element of a matrix of n indices must stay,
// in absolute value, for the closures to compute exactly: 2^61 / n, so that
// a path of up to 2n edges has a length within the bounds.
std::int64_t exact_limit(int n);
// Whether every finite element of n x n row-major bounds is below
// exact_limit(n) in absolute value.
bool sums_are_exact(const Bound* c, int n);

// Matrices as the partial closures read and write them, element by element.
template <class M>
concept ZoneCells = requires(M& m, const M& cm, int i, Bound b) {
  { cm.size() } -> std::convertible_to<int>;
  { cm.get(i, i) } -> std::convertible_to<Bound>;
  m.set(i, i, b);
};

// n x n row-major bounds as ZoneCells.
struct FlatCells {
  Bound* c;
  int n;
  int size() const { return n; }
  Bound get(int i, int j) const { return c[static_cast<std::size_t>(i) * n + j]; }
  void set(int i, int j, Bound b) { c[static_cast<std::size_t>(i) * n + j] = b; }
};

// Row i (column j) of m into out[0 .. size): through m.row (m.column) when
// the matrix reads them faster than element by element.
template <ZoneCells M>
void read_row(const M& m, int i, Bound* out) {
  if constexpr (requires { m.row(i, out); })
    m.row(i, out);
  else
    for (int j = 0; j < m.size(); ++j) out[j] = m.get(i, j);
}
template <ZoneCells M>
void read_column(const M& m, int j, Bound* out) {
  if constexpr (requires { m.column(j, out); })
    m.column(j, out);
  else
    for (int i = 0; i < m.size(); ++i) out[i] = m.get(i, j);
}

// add_edge on a matrix whose sums are exact (bound included): only the
// elements (i, j) where both x_i - x_a + bound < x_i - x_b and
// bound + x_b - x_j < x_a - x_j are bounded can improve, so they are the
// only ones read, in O(n + |improved rows| x |improved columns|).
template <ZoneCells M>
bool add_edge_exact(M& m, int a, int b, Bound bound) {
  const int n = m.size();
  if (Space::add(bound, m.get(b, a)) < Bound::finite(0)) return false;
  thread_local std::vector<std::pair<int, std::int64_t>> rows;  // i and x_i - x_a + bound
  thread_local std::vector<std::pair<int, std::int64_t>> columns;  // j and x_b - x_j
  thread_local std::vector<Bound> first, second;  // the rows or columns read
  rows.clear();
  columns.clear();
  first.resize(static_cast<std::size_t>(n));
  second.resize(static_cast<std::size_t>(n));
  read_column(m, a, first.data());
  read_column(m, b, second.data());
  for (int i = 0; i < n; ++i) {
    Bound ia = first[i];
    if (ia.is_finite() && Space::add(ia, bound) < second[i]) rows.emplace_back(i, ia.value() + bound.value());
  }
  if (rows.empty()) return true;
  read_row(m, b, first.data());
  read_row(m, a, second.data());
  for (int j = 0; j < n; ++j) {
    Bound bj = first[j];
    if (bj.is_finite() && Space::add(bound, bj) < second[j]) columns.emplace_back(j, bj.value());
  }
  for (auto [i, ia] : rows)
    for (auto [j, bj] : columns) {
      Bound candidate = Bound::finite(ia + bj);
      if (candidate < m.get(i, j)) m.set(i, j, candidate);
    }
  return true;
}

// The elements a widening dropped (raised to +infinity), grouped by the
// positions of a cover: every dropped element (i, j) has i or j among
// `cover`; rows[k] lists the dropped columns of row cover[k] and columns[k]
// the dropped rows of column cover[k] (an element with both ends in the
// cover is in both lists).
struct Dropped {
  std::vector<int> cover;
  std::vector<std::vector<int>> rows, columns;
};
// The positions with the most dropped elements not yet covered first.
Dropped cover_dropped(int n, const std::vector<std::pair<int, int>>& dropped);

// The closure of a widening w of a closed matrix m with exact sums, w equal
// to m but for the dropped elements, which are +infinity: every element of
// the closure lies between those of m and those of w, so only the dropped
// ones can change. The positions of the cover are put back one at a time
// into the closure over the others; each dropped element is computed from
// the elements that bound it and the path relaxed through the position
// just put back. Returns false when a negative cycle shows (none does when
// m is consistent).
template <ZoneCells M>
bool close_widened(M& w, const Dropped& d) {
  const int n = w.size();
  std::vector<char> in(static_cast<std::size_t>(n), 1);
  for (int p : d.cover) in[p] = 0;
  std::vector<std::pair<int, Bound>> edges;
  std::vector<Bound> values;
  for (std::size_t k = 0; k < d.cover.size(); ++k) {
    const int p = d.cover[k];
    // Shortest paths from p: an edge to a position in, then a shortest path
    // among those (which the matrix holds), for the dropped elements of row p.
    edges.clear();
    for (int t = 0; t < n; ++t)
      if (in[t] && w.get(p, t).is_finite()) edges.emplace_back(t, w.get(p, t));
    values.clear();
    for (int j : d.rows[k]) {
      Bound best = Bound::pinfty();
      if (in[j])
        for (auto [t, pt] : edges) best = Space::min(best, Space::add(pt, w.get(t, j)));
      values.push_back(best);
    }
    // Into p likewise, for the dropped elements of column p.
    edges.clear();
    for (int t = 0; t < n; ++t)
      if (in[t] && w.get(t, p).is_finite()) edges.emplace_back(t, w.get(t, p));
    std::vector<Bound> into;
    for (int i : d.columns[k]) {
      Bound best = Bound::pinfty();
      if (in[i])
        for (auto [t, tp] : edges) best = Space::min(best, Space::add(w.get(i, t), tp));
      into.push_back(best);
    }
    for (std::size_t r = 0; r < d.rows[k].size(); ++r)
      if (int j = d.rows[k][r]; in[j]) w.set(p, j, values[r]);
    for (std::size_t r = 0; r < d.columns[k].size(); ++r)
      if (int i = d.columns[k][r]; in[i]) w.set(i, p, into[r]);
    // The cycles through p, when its diagonal element was dropped.
    for (int j : d.rows[k]) {
      if (j != p) continue;
      Bound best = Bound::pinfty();
      for (auto [t, tp] : edges) best = Space::min(best, Space::add(w.get(p, t), tp));
      w.set(p, p, best);
    }
    if (w.get(p, p) < Bound::finite(0)) return false;
    // Paths through p may improve the dropped elements between positions
    // already in; the others are final.
    for (std::size_t l = 0; l < k; ++l) {
      const int s = d.cover[l];
      const Bound sp = w.get(s, p), ps = w.get(p, s);
      if (sp.is_finite())
        for (int j : d.rows[l])
          if (in[j]) {
            Bound candidate = Space::add(sp, w.get(p, j));
            if (candidate < w.get(s, j)) w.set(s, j, candidate);
          }
      if (ps.is_finite())
        for (int i : d.columns[l])
          if (in[i]) {
            Bound candidate = Space::add(w.get(i, p), ps);
            if (candidate < w.get(i, s)) w.set(i, s, candidate);
          }
    }
    in[p] = 1;
  }
  return true;
}

}  // namespace tally::dbm_closure
