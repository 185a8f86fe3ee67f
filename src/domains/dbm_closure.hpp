// Shortest-path closure of zone matrices.
//
// A matrix here is n x n bounds in row-major order, element (i, j) bounding
// x_i - x_j. Its closure gives every element the length of the shortest
// non-empty path from i to j (the diagonal: the shortest cycle), and the
// matrix is inconsistent when a cycle is negative. A consistent matrix has
// exactly one closure, so the partial closures below, which start from a
// matrix known to be closed in part, give the full closure's result
// wherever their sums are exact (`sums_are_exact`); on an inconsistent
// matrix every one of them reports the inconsistency.
//
// Sums saturate as `Space::add` does: a sum too large is +infinity, one too
// small the most negative bound.
#pragma once

#include <span>

#include "domains/dbm_bound.hpp"

namespace tally::dbm_closure {

// Full closure in place: for each k in increasing order, every element is
// relaxed through k as the matrix was when the pass for k began. Returns
// false as soon as a diagonal element is negative after a pass (the content
// is then meaningless).
bool close(Bound* c, int n);

// The closure of a matrix whose elements outside row p and column p form a
// closed matrix (a fixpoint of `close`), in O(n^2). Row p, column p and
// element (p, p) may hold any bounds, looser or tighter than their closure.
// Returns false when a cycle through p is negative.
bool close_around(Bound* c, int n, int p);

// The closure of a matrix whose elements outside the rows and columns at
// the positions `open` (distinct) form a closed matrix, in
// O(|open| n^2): those rows and columns are taken out, then put back one
// at a time, each followed by `close_around`. Returns false when the
// matrix is inconsistent.
bool close_except(Bound* c, int n, std::span<const int> open);

// Tightens element (a, b), a != b, of a closed consistent matrix to `bound`
// and closes it again in O(n^2): every new path goes through the new edge.
// Returns false (leaving c unchanged) when the edge closes a negative cycle.
bool add_edge(Bound* c, int n, int a, int b, Bound bound);

// Whether no sum that a closure of the matrix computes can saturate: every
// finite element is below 2^61 / n in absolute value, so the length of a
// path of at most 2n edges stays within the bounds.
bool sums_are_exact(const Bound* c, int n);

}  // namespace tally::dbm_closure
