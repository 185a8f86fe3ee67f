// Zone domain: closure, join, inclusion and a guard-plus-assignment step at
// 10, 30 and 100 dimensions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "domains/dbm.hpp"

namespace tally {
namespace {

using Lin = Dbm::Lin;
using E = Lin::Expression;
using F = Lin::Formula;

// Callers build their own vector and combine it with zones from chain, which relies on equal names
// giving the same symbol.
std::vector<Symbol> variables(int n) {
  std::vector<Symbol> v;
  for (int i = 0; i < n; ++i) v.push_back(Symbol::add("v" + std::to_string(i)));
  return v;
}

// Builds the sum of k * s over the terms, plus the constant: sum({{-1, x}}, 50) is 50 - x.
E sum(std::vector<std::pair<std::int64_t, Symbol>> terms, std::int64_t constant) {
  Lin::Terms t;
  for (auto [k, s] : terms) t.push_back({Const::integer(k), E::variable(s)});
  return E::sum(std::move(t), Const::integer(constant));
}
// States e >= 0, so an upper bound is written with a negated variable: ge(50 - x) means x <= 50.
F ge(E e) { return F::make_comparison(Lin::Comparison::positive_nul(std::move(e))); }

// A closed zone over n variables: 0 <= v_i <= 100 + i and v_{i+1} - v_i <= 3.
Dbm::t chain(int n, std::int64_t shift) {
  // The shift only raises the upper bounds: with n = 10, v9 is at most 109 for shift 0 and 116 for
  // shift 7. The zone for 0 therefore lies inside the one for 7, which the join and inclusion
  // benchmarks use. Setting all variables to 0 meets every guard, so neither zone is empty.
  auto v = variables(n);
  Dbm::t a = Dbm::top();
  for (int i = 0; i < n; ++i) {
    a = Dbm::apply_guard(a, ge(E::variable(v[i]))).value;
    a = Dbm::apply_guard(a, ge(sum({{-1, v[i]}}, 100 + i + shift))).value;
    // The last variable has no successor, hence the test on i + 1.
    if (i + 1 < n) a = Dbm::apply_guard(a, ge(sum({{1, v[i]}, {-1, v[i + 1]}}, 3))).value;
  }
  return a;
}

// The same zone with its closed flag cleared, so canonical runs the full pass.
Dbm::t unclosed(const Dbm::t& a) {
  const Dbm::Mat& m = *Dbm::matrix(a);
  // The cells are a separate vector, so the zone passed in keeps its closed matrix and can serve
  // the next iteration.
  std::vector<Bound> cells = m.to_cells();
  return Dbm::make(Dbm::Mat::from_cells(m.indexes(), std::move(cells), false));
}

void BM_DbmClosure(benchmark::State& state) {
  Dbm::t a = chain(static_cast<int>(state.range(0)), 0);
  for (auto _ : state) {
    // canonical works on b in place, so each iteration needs a new unclosed zone; building it is
    // part of the measured time.
    Dbm::t b = unclosed(a);
    Dbm::canonical(b);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_DbmClosure)->Arg(10)->Arg(30)->Arg(100);

void BM_DbmJoin(benchmark::State& state) {
  Dbm::t a = chain(static_cast<int>(state.range(0)), 0), b = chain(static_cast<int>(state.range(0)), 7);
  for (auto _ : state) benchmark::DoNotOptimize(Dbm::join(a, b));
}
BENCHMARK(BM_DbmJoin)->Arg(10)->Arg(30)->Arg(100);

void BM_DbmInclusion(benchmark::State& state) {
  Dbm::t a = chain(static_cast<int>(state.range(0)), 0), b = chain(static_cast<int>(state.range(0)), 7);
  // The inclusion holds, so the test cannot end early on a bound that fails.
  for (auto _ : state) benchmark::DoNotOptimize(Dbm::is_leq(a, b));
}
BENCHMARK(BM_DbmInclusion)->Arg(10)->Arg(30)->Arg(100);

// One loop transition: guard v0 <= 50, then v0 := v0 + 1 and v1 := v0.
void BM_DbmGuardAndAssignment(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto v = variables(n);
  Dbm::t a = chain(n, 0);
  F g = ge(sum({{-1, v[0]}}, 50));
  Lin::command inc = Lin::command::numerical(Lin::Value::variable(v[0]), sum({{1, v[0]}}, 1));
  Lin::command copy = Lin::command::numerical(Lin::Value::variable(v[1]), E::variable(v[0]));
  for (auto _ : state) {
    // Each iteration starts again from a, not from the previous result. The guard narrows v0 to
    // 0..50, the increment moves it to 1..51, and the copy then gives v1 that new value, so the
    // order of the two commands matters.
    Dbm::t b = Dbm::apply_guard(a, g).value;
    b = Dbm::apply_command(b, inc).value;
    b = Dbm::apply_command(b, copy).value;
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_DbmGuardAndAssignment)->Arg(10)->Arg(30)->Arg(100);

}  // namespace
}  // namespace tally
