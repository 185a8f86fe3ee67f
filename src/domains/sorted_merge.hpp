// Placing the elements of one strictly increasing sequence among those of
// another by exponential search: each element of `b` costs about
// 2 log2 (gap) comparisons, where gap is the number of elements of `a` it
// passes, so a short sequence placed in a long one costs few comparisons,
// and two equal sequences one comparison per element.
#pragma once

#include <cstddef>
#include <vector>

namespace tally {

// For each b[j]: the first position p in a with a[p] not below b[j] (a's
// size if none), and whether a[p] equals b[j]. cmp (x, y) is a three-way
// comparison (negative, zero, positive) under which a and b increase
// strictly; it is only ever called as cmp (a[p], b[j]).
struct Placement {
  std::vector<std::size_t> position;
  std::vector<char> equal;
};

template <class A, class B, class Cmp>
Placement place_sorted(const A& a, const B& b, Cmp&& cmp) {
  Placement out;
  const std::size_t n = a.size(), m = b.size();
  out.position.resize(m);
  out.equal.resize(m);
  std::size_t i = 0;  // every a[p] with p < i is below b[j]
  for (std::size_t j = 0; j < m; ++j) {
    std::size_t p = n;
    int cp = 1;  // cmp (a[p], b[j]) when p < n
    if (i < n) {
      int c = cmp(a[i], b[j]);
      if (c >= 0) {
        p = i;
        cp = c;
      } else {
        // a[lo] is below b[j]; a[hi] is not, or hi is n.
        std::size_t lo = i, hi = n, step = 1;
        while (lo + step < n) {
          const std::size_t q = lo + step;
          c = cmp(a[q], b[j]);
          if (c >= 0) {
            hi = q;
            cp = c;
            break;
          }
          lo = q;
          step *= 2;
        }
        while (hi - lo > 1) {
          const std::size_t mid = lo + (hi - lo) / 2;
          c = cmp(a[mid], b[j]);
          if (c < 0) {
            lo = mid;
          } else {
            hi = mid;
            cp = c;
          }
        }
        p = hi;
      }
    }
    out.position[j] = p;
    out.equal[j] = p < n && cp == 0;
    i = out.equal[j] ? p + 1 : p;
  }
  return out;
}

}  // namespace tally
