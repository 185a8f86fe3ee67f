// Generic list and array utilities. Equality is the value's operator==
// (structural equality); arrays are std::vector.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "support/errors.hpp"

namespace tally {

// f1 on the first components; when they are equal, f2 on the second ones.
template <class F1, class F2, class A1, class A2>
int lexicographic_compare(const F1& f1, const F2& f2, const std::pair<A1, A2>& a, const std::pair<A1, A2>& b) {
  int r = f1(a.first, b.first);
  return r != 0 ? r : f2(a.second, b.second);
}

// Lexicographic comparison of two sequences with `cmp` on the elements; a
// proper prefix comes first.
template <class Cmp, class Seq>
int list_compare(const Cmp& cmp, const Seq& l1, const Seq& l2) {
  auto i = std::begin(l1), e1 = std::end(l1);
  auto j = std::begin(l2), e2 = std::end(l2);
  for (; i != e1 && j != e2; ++i, ++j) {
    int r = cmp(*i, *j);
    if (r != 0) return r;
  }
  if (i == e1) return j == e2 ? 0 : -1;
  return 1;
}

// Index of the first element equal to e; throws NotFound when there is none.
template <class T>
std::size_t array_find(const T& e, const std::vector<T>& a) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] == e) return i;
  throw NotFound();
}

// A new array without element i.
template <class T>
std::vector<T> array_remove(const std::vector<T>& a, std::size_t i) {
  if (i >= a.size()) throw InvalidArgument("index out of bounds");
  std::vector<T> out;
  out.reserve(a.size() - 1);
  out.insert(out.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(i));
  out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(i) + 1, a.end());
  return out;
}

// A new array: the elements before i, x, then the elements from i on.
template <class T>
std::vector<T> array_insert(const std::vector<T>& a, std::size_t i, T x) {
  if (i > a.size()) throw InvalidArgument("index out of bounds");
  std::vector<T> out;
  out.reserve(a.size() + 1);
  out.insert(out.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(i));
  out.push_back(std::move(x));
  out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
  return out;
}

// A new array: all of a, then x.
template <class T>
std::vector<T> array_add(const std::vector<T>& a, T x) {
  std::vector<T> out;
  out.reserve(a.size() + 1);
  out.insert(out.end(), a.begin(), a.end());
  out.push_back(std::move(x));
  return out;
}

// In place: the element at i1 moves to i2, the elements between shift by
// one place towards i1.
template <class T>
void array_move(std::vector<T>& a, std::size_t i1, std::size_t i2) {
  if (i1 >= a.size() || i2 >= a.size()) throw InvalidArgument("index out of bounds");
  if (i1 == i2) return;
  T moved = std::move(a[i1]);
  if (i1 < i2) {
    for (std::size_t k = i1; k < i2; ++k) a[k] = std::move(a[k + 1]);
  } else {
    for (std::size_t k = i1; k > i2; --k) a[k] = std::move(a[k - 1]);
  }
  a[i2] = std::move(moved);
}

// Drops every element equal to its predecessor, keeping the first of each run.
template <class T>
std::vector<T> sorted_list_unique(const std::vector<T>& l) {
  std::vector<T> out;
  out.reserve(l.size());
  for (const T& x : l)
    if (out.empty() || !(x == out.back())) out.push_back(x);
  return out;
}

}  // namespace tally
