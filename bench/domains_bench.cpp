// The three numeric domains side by side: zones, octagons and polyhedra,
// the same operations on the same values at 10, 30 and 100 variables
// (join, inclusion, a guard followed by an assignment, widening), each as
// the engine runs it (results made canonical). A last pair shows the shape
// that costs polyhedra most: a box, whose vertices double with each
// variable.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "domains/dbm.hpp"
#include "domains/ppl/octagons.hpp"
#include "domains/ppl/polyhedra.hpp"

namespace tally {
namespace {

using Lin = LinearExpression<StdIdentificator>;
using E = Lin::Expression;
using F = Lin::Formula;

std::vector<Symbol> variables(int n) {
  std::vector<Symbol> v;
  for (int i = 0; i < n; ++i) v.push_back(Symbol::add("v" + std::to_string(i)));
  return v;
}

E sum(std::vector<std::pair<std::int64_t, Symbol>> terms, std::int64_t constant) {
  Lin::Terms t;
  for (auto [k, s] : terms) t.push_back({Const::integer(k), E::variable(s)});
  return Lin::build_expression(std::move(t), Const::integer(constant));
}
F ge(E e) { return F::make_comparison(Lin::Comparison::positive_nul(std::move(e))); }

template <class D>
typename D::t guarded(typename D::t a, const F& g) {
  a = D::apply_guard(a, g).value;
  D::canonical(a);
  return a;
}

// A chain over n variables: v0 >= shift, v(i+1) >= v(i) + 1, v(n-1) <= 4n + shift
// (n + 1 vertices, so that every domain represents it cheaply).
template <class D>
typename D::t chain(int n, std::int64_t shift) {
  auto v = variables(n);
  typename D::t a = guarded<D>(D::top(), ge(sum({{1, v[0]}}, -shift)));
  for (int i = 0; i + 1 < n; ++i) a = guarded<D>(a, ge(sum({{1, v[i + 1]}, {-1, v[i]}}, -1)));
  return guarded<D>(a, ge(sum({{-1, v[n - 1]}}, 4 * n + shift)));
}

// 0 <= v(i) <= 100 for every variable: 2^n vertices.
template <class D>
typename D::t box(int n) {
  auto v = variables(n);
  typename D::t a = D::top();
  for (int i = 0; i < n; ++i) {
    a = guarded<D>(a, ge(E::variable(v[i])));
    a = guarded<D>(a, ge(sum({{-1, v[i]}}, 100)));
  }
  return a;
}

template <class D>
void BM_Join(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  typename D::t a = chain<D>(n, 0), b = chain<D>(n, 5);
  for (auto _ : state) {
    typename D::t j = D::join(a, b);
    D::canonical(j);
    benchmark::DoNotOptimize(j);
  }
}

template <class D>
void BM_Inclusion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  typename D::t a = chain<D>(n, 0), j = D::join(a, chain<D>(n, 5));
  D::canonical(j);
  for (auto _ : state) benchmark::DoNotOptimize(D::is_leq(a, j));
}

// v0 <= 3 && v1 - v0 <= 2, then v0 := v1 - 1.
template <class D>
void BM_GuardAssign(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto v = variables(n);
  typename D::t a = chain<D>(n, 0);
  F g = F::make_and(ge(sum({{-1, v[0]}}, 3)), ge(sum({{-1, v[1]}, {1, v[0]}}, 2)));
  Lin::command c = Lin::command::numerical(Lin::Value::variable(v[0]), sum({{1, v[1]}}, -1));
  for (auto _ : state) {
    typename D::t r = D::apply_guard(a, g).value;
    r = D::apply_command(r, c).value;
    D::canonical(r);
    benchmark::DoNotOptimize(r);
  }
}

template <class D>
void BM_Widening(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  typename D::t a = chain<D>(n, 0), j = D::join(a, chain<D>(n, 5));
  D::canonical(j);
  for (auto _ : state) {
    typename D::t w = D::widening(a, j);
    D::canonical(w);
    benchmark::DoNotOptimize(w);
  }
}

// A guard on a box: what a model with many bounded counters asks.
template <class D>
void BM_BoxGuard(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto v = variables(n);
  typename D::t a = box<D>(n);
  F g = ge(sum({{-1, v[0]}, {-1, v[1]}}, 150));
  for (auto _ : state) {
    typename D::t r = D::apply_guard(a, g).value;
    D::canonical(r);
    benchmark::DoNotOptimize(r);
  }
}

using ppl::Octagons;
using ppl::Polyhedra;

#define TALLY_DOMAIN_BENCHMARKS(D)                                                  \
  BENCHMARK_TEMPLATE(BM_Join, D)->Arg(10)->Arg(30)->Arg(100);                       \
  BENCHMARK_TEMPLATE(BM_Inclusion, D)->Arg(10)->Arg(30)->Arg(100);                  \
  BENCHMARK_TEMPLATE(BM_GuardAssign, D)->Arg(10)->Arg(30)->Arg(100);                \
  BENCHMARK_TEMPLATE(BM_Widening, D)->Arg(10)->Arg(30)->Arg(100);                   \
  BENCHMARK_TEMPLATE(BM_BoxGuard, D)->Arg(4)->Arg(8)->Arg(12)

TALLY_DOMAIN_BENCHMARKS(Dbm);
TALLY_DOMAIN_BENCHMARKS(Octagons);
TALLY_DOMAIN_BENCHMARKS(Polyhedra);

}  // namespace
}  // namespace tally
