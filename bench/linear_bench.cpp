// Canonical linear forms of large sums: conversion of expression trees with
// terms in order, in reverse order and shuffled with repetitions, and the
// arithmetic, substitution and solving that the multiset domain applies to
// them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundations/linear_expression.hpp"

namespace tally {
namespace {

using LE = LinearExpression<StdIdentificator>;

// The list is shared by all benchmarks and only grows, so it may hold more than n symbols after a
// larger request: callers must use just the first n. A later, larger call may move the elements,
// but the returned reference stays valid.
const std::vector<Symbol>& variables(std::size_t n) {
  static std::vector<Symbol> v;
  while (v.size() < n) v.push_back(Symbol::add("bench_v" + std::to_string(v.size())));
  return v;
}

// A balanced tree of Plus over k_i·v_i, so that its depth stays logarithmic.
Expression balanced(const std::vector<Symbol>& vars, const std::vector<std::int64_t>& coefs, std::size_t lo,
                    std::size_t hi) {
  // The range [lo, hi) must hold at least one element; an empty one would never reach this case
  // and would recurse without end.
  if (hi - lo == 1) return make_mul(Expression::integer(coefs[lo]), Expression::var(vars[lo]));
  // With two or more elements mid lies strictly between lo and hi, so neither half is empty: 0 to
  // 5 splits into 0 to 2 and 2 to 5.
  std::size_t mid = lo + (hi - lo) / 2;
  return make_plus(balanced(vars, coefs, lo, mid), balanced(vars, coefs, mid, hi));
}

enum class Order { Increasing, Decreasing, ShuffledPairs };

Expression tree(std::size_t n, Order order) {
  const auto& all = variables(n);
  // Works on a copy, because the reordering below must not disturb the shared list.
  std::vector<Symbol> vars(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<std::int64_t> coefs(n, 1);
  if (order == Order::Decreasing) std::reverse(vars.begin(), vars.end());
  // This case needs an even n: vars ends up with 2 * (n / 2) entries, while the permutation
  // indexes n of them.
  if (order == Order::ShuffledPairs) {
    // Every variable twice with coefficients 2 and -1, in random order.
    vars.resize(n / 2);
    // A vector may not insert a range of its own elements, hence the separate copy.
    const std::vector<Symbol> half = vars;
    vars.insert(vars.end(), half.begin(), half.end());
    // For n = 4 the terms are 2·v0, 2·v1, -1·v0, -1·v1, which add up to v0 + v1.
    for (std::size_t i = 0; i < n; ++i) coefs[i] = i < n / 2 ? 2 : -1;
    std::vector<std::size_t> perm(n);
    for (std::size_t i = 0; i < n; ++i) perm[i] = i;
    // The fixed seed gives the same order on every run with the same standard library, so timings
    // stay comparable.
    std::shuffle(perm.begin(), perm.end(), std::mt19937(42));
    std::vector<Symbol> v2;
    std::vector<std::int64_t> c2;
    for (std::size_t i : perm) {
      // Both lists are read through the same index, which keeps each coefficient with its
      // variable.
      v2.push_back(vars[i]);
      c2.push_back(coefs[i]);
    }
    vars = std::move(v2);
    coefs = std::move(c2);
  }
  return balanced(vars, coefs, 0, n);
}

void convert(benchmark::State& state, Order order) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  // The tree is built once, outside the timed loop, so only the conversion is measured.
  Expression e = tree(n, order);
  for (auto _ : state) benchmark::DoNotOptimize(LE::from_expression(e));
  state.SetComplexityN(state.range(0));
}

void BM_ConvertIncreasing(benchmark::State& state) { convert(state, Order::Increasing); }
void BM_ConvertDecreasing(benchmark::State& state) { convert(state, Order::Decreasing); }
void BM_ConvertShuffledPairs(benchmark::State& state) { convert(state, Order::ShuffledPairs); }

// The canonical sum v0 + 2·v1 + ... of the variables i with i % step == phase.
LE::Expression canonical(std::size_t n, std::size_t step, std::size_t phase) {
  const auto& vars = variables(n);
  LE::Terms terms;
  for (std::size_t i = phase; i < n; i += step) {
    // Coefficients run from 1 to 7 and are never zero, so no term vanishes: canonical(6, 2, 1) is
    // 2·v1 + 4·v3 + 6·v5 + 1.
    terms.push_back({Const::integer(static_cast<std::int64_t>(i % 7) + 1), LE::Expression::variable(vars[i])});
  }
  return LE::build_expression(std::move(terms), Const::integer(1));
}

void BM_PlusInterleaved(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  // a takes the even and b the odd indices below 2n, so no variable is shared and the sum keeps
  // all 2n terms.
  LE::Expression a = canonical(2 * n, 2, 0), b = canonical(2 * n, 2, 1);
  for (auto _ : state) benchmark::DoNotOptimize(LE::plus(a, b));
  state.SetComplexityN(state.range(0));
}

void BM_MinusCancelling(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  LE::Expression a = canonical(n, 1, 0);
  for (auto _ : state) benchmark::DoNotOptimize(LE::minus(a, a));
  state.SetComplexityN(state.range(0));
}

void BM_SubstituteBySum(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  LE::Expression e = canonical(n, 1, 0);
  LE::Expression find = LE::Expression::variable(variables(n)[n / 2]);
  // Its variables all occur in e already, so the substituted terms meet existing ones instead of
  // only adding new ones.
  LE::Expression replace = canonical(n, 3, 1);
  for (auto _ : state) benchmark::DoNotOptimize(LE::substitute_term(e, find, replace));
  state.SetComplexityN(state.range(0));
}

void BM_SolveLast(benchmark::State& state) {
  std::size_t n = static_cast<std::size_t>(state.range(0));
  LE::Expression e = canonical(n, 1, 0);
  // The registered sizes are powers of 8, so n - 1 is a multiple of 7 and this last variable has
  // coefficient 1 in e.
  LE::Value v = LE::Value::variable(variables(n)[n - 1]);
  for (auto _ : state) benchmark::DoNotOptimize(LE::solve(e, v));
  state.SetComplexityN(state.range(0));
}

// Complexity() fits a growth curve to the times over the sizes, using the n that each benchmark
// passes to SetComplexityN.
BENCHMARK(BM_ConvertIncreasing)->RangeMultiplier(8)->Range(64, 262144)->Complexity();
BENCHMARK(BM_ConvertDecreasing)->RangeMultiplier(8)->Range(64, 262144)->Complexity();
BENCHMARK(BM_ConvertShuffledPairs)->RangeMultiplier(8)->Range(64, 262144)->Complexity();
BENCHMARK(BM_PlusInterleaved)->RangeMultiplier(8)->Range(64, 262144)->Complexity();
BENCHMARK(BM_MinusCancelling)->RangeMultiplier(8)->Range(64, 262144)->Complexity();
BENCHMARK(BM_SubstituteBySum)->RangeMultiplier(8)->Range(64, 262144)->Complexity();
BENCHMARK(BM_SolveLast)->RangeMultiplier(8)->Range(64, 262144)->Complexity();

}  // namespace
}  // namespace tally
