// Linear systems and the multiset domain at 10, 30 and 100 variables:
// normalisation, join of two systems, and an array write (the transfer
// function that touches the most of a system).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "domains/multiset.hpp"
#include "foundations/symbol.hpp"

namespace tally {
namespace {

using M = Multiset;
using LE = M::LE;
using E = LE::Expression;
using System = M::System;

std::vector<Symbol> names(const std::string& prefix, int n) {
  std::vector<Symbol> out;
  for (int k = 0; k < n; ++k) out.push_back(Symbol::add(prefix + std::to_string(k)));
  return out;
}

MultisetId single(Symbol s) { return MultisetId::singleton(E::variable(s)); }

// n scalar singletons with n / 2 random equations of small coefficients.
System::t random_system(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> coef(-2, 2), pick(0, n - 1);
  auto vars = names("v", n);
  System::t s = System::empty();
  for (Symbol v : vars) System::add_variable(s, single(v));
  for (int r = 0; r < n / 2; ++r) {
    std::vector<std::pair<MultisetId, System::Coef>> eq;
    for (int k = 0; k < 4; ++k) eq.emplace_back(single(vars[pick(gen)]), coef(gen));
    System::add_equation(s, eq);
  }
  return s;
}

// Chains v0 = v1 = ... over n singletons, with every `stride`-th link cut.
System::t chain(int n, int stride) {
  auto vars = names("v", n);
  System::t s = System::empty();
  for (Symbol v : vars) System::add_variable(s, single(v));
  for (int k = 0; k + 1 < n; ++k)
    if (k % stride != 0) System::add_equality(s, single(vars[k]), single(vars[k + 1]));
  return s;
}

void BM_Normalize(benchmark::State& state) {
  System::t s = random_system(static_cast<int>(state.range(0)), 7);
  for (auto _ : state) {
    System::normalize(s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Normalize)->Arg(10)->Arg(30)->Arg(100);

void BM_NormalizeFresh(benchmark::State& state) {
  // An unreduced matrix of n / 2 sparse rows (three coefficients of +-1 or
  // +-2 each, as the equations of a program are): the full elimination.
  const int n = static_cast<int>(state.range(0));
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> coef(1, 2), sign(0, 1), pick(0, n - 1);
  System::t base = System::empty();
  for (Symbol v : names("v", n)) System::add_variable(base, single(v));
  for (int r = 0; r < n / 2; ++r) {
    std::size_t row = base.matrix.add_row();
    for (int k = 0; k < 3; ++k)
      base.matrix.set(row, static_cast<std::size_t>(pick(gen)), sign(gen) ? coef(gen) : -coef(gen));
  }
  for (auto _ : state) {
    System::t s = System::copy(base);
    System::normalize(s);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_NormalizeFresh)->Arg(10)->Arg(30)->Arg(100);

void BM_LinearUnion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  System::t s1 = chain(n, 3), s2 = chain(n, 4);
  for (auto _ : state) benchmark::DoNotOptimize(System::linear_union(s1, s2));
}
BENCHMARK(BM_LinearUnion)->Arg(10)->Arg(30)->Arg(100);

void BM_Join(benchmark::State& state) {
  // The domain's join: operands already extended after the first call.
  const int n = static_cast<int>(state.range(0));
  M::t a1 = std::make_shared<M::val_t>(chain(n, 3)), a2 = std::make_shared<M::val_t>(chain(n, 4));
  for (auto _ : state) benchmark::DoNotOptimize(M::join(a1, a2));
}
BENCHMARK(BM_Join)->Arg(10)->Arg(30)->Arg(100);

void BM_ArrayWrite(benchmark::State& state) {
  // n variables: a, a0, n / 2 - 1 cells a[i_k] equal to scalars x_k, and the x_k.
  const int n = static_cast<int>(state.range(0));
  const int cells = n / 2 - 1;
  Symbol a = Symbol::add("arr");
  auto idx = names("i", cells), xs = names("x", cells);
  System::t s = System::empty();
  M::system_use(s, MultisetId::multiset(a));
  for (int k = 0; k < cells; ++k)
    System::add_equality(s, MultisetId::singleton(E::array(a, E::variable(idx[k]))), single(xs[k]));
  M::t v = std::make_shared<M::val_t>(std::move(s));
  LE::command write = LE::command::numerical(LE::Value::array(a, E::variable(idx[0])), E::variable(xs[1]));
  for (auto _ : state) benchmark::DoNotOptimize(M::apply_command(v, write));
}
BENCHMARK(BM_ArrayWrite)->Arg(10)->Arg(30)->Arg(100);

void BM_IsLeq(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  M::t a1 = std::make_shared<M::val_t>(chain(n, 4)), a2 = std::make_shared<M::val_t>(chain(n, 3));
  for (auto _ : state) benchmark::DoNotOptimize(M::is_leq(a1, a2));
}
BENCHMARK(BM_IsLeq)->Arg(10)->Arg(30)->Arg(100);

}  // namespace
}  // namespace tally
