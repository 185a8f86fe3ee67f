// Symbols, constants and expression trees: interning, lookup, comparison,
// and building, printing and freeing trees.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundations/constants.hpp"
#include "foundations/expr.hpp"
#include "foundations/identificator.hpp"
#include "foundations/symbol.hpp"
#include "support/format.hpp"

namespace {

using namespace tally;

// Gives prefix0 up to prefix(n - 1), so names("v", 3) is v0, v1, v2. Interned symbols outlive a
// benchmark, so the different prefixes keep one benchmark's names from turning up as hits in
// another.
std::vector<std::string> names(const std::string& prefix, std::size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// Interning new names: each iteration uses a fresh batch, so every add is a miss.
void BM_SymbolAddNew(benchmark::State& state) {
  // The library may call this function several times, to settle the iteration count and for each
  // Arg. A static counter carries on across those calls; a local one would start again at new0_
  // and turn the adds into hits.
  static std::size_t batch = 0;
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    // The underscore keeps batch and index apart: batch 1, index 11 gives new1_11 and batch 11,
    // index 1 gives new11_1, which would both read new111 without it.
    auto batch_names = names("new" + std::to_string(batch++) + "_", n);
    state.ResumeTiming();
    for (const auto& s : batch_names) benchmark::DoNotOptimize(Symbol::add(s));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SymbolAddNew)->Arg(1024)->Arg(65536);

// Interning a name met before (what the lexer does for every later occurrence).
void BM_SymbolAddExisting(benchmark::State& state) {
  auto all = names("old_", static_cast<std::size_t>(state.range(0)));
  // Interns every name before the timed loop, so that each add in the loop finds its name present.
  for (const auto& s : all) Symbol::add(s);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Symbol::add(all[i]));
    // Wrapping by comparison keeps a division out of the timed loop. It relies on all being
    // non-empty, as the registered sizes ensure.
    if (++i == all.size()) i = 0;
  }
}
BENCHMARK(BM_SymbolAddExisting)->Arg(1024)->Arg(65536);

void BM_SymbolOfString(benchmark::State& state) {
  auto all = names("look_", static_cast<std::size_t>(state.range(0)));
  for (const auto& s : all) Symbol::add(s);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Symbol::of_string(all[i]));
    if (++i == all.size()) i = 0;
  }
}
BENCHMARK(BM_SymbolOfString)->Arg(1024)->Arg(65536);

void BM_SymbolToString(benchmark::State& state) {
  Symbol s = Symbol::add("to_string_probe");
  for (auto _ : state) benchmark::DoNotOptimize(Symbol::to_string(s).size());
}
BENCHMARK(BM_SymbolToString);

// Building a set of n symbols one by one, then n membership tests.
void BM_SymbolSetInsertMem(benchmark::State& state) {
  auto all = names("set_", static_cast<std::size_t>(state.range(0)));
  std::vector<Symbol> syms;
  for (const auto& s : all) syms.push_back(Symbol::add(s));
  for (auto _ : state) {
    SymbolSet set;
    for (Symbol s : syms) set.insert(s);
    // Every symbol tested was inserted just above, so hits ends as n and only successful tests are
    // measured. The set is local to the iteration, so freeing it is timed too.
    std::size_t hits = 0;
    for (Symbol s : syms) hits += set.mem(s);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SymbolSetInsertMem)->Arg(64)->Arg(4096);

void BM_CompareConst(benchmark::State& state) {
  // Two unequal fractions, about 0.125 and 0.8. Even their cross products, at most about 9.8e17,
  // fit in a signed 64-bit integer.
  const Const a = Const::rational(Rational::make(123456789, 987654321));
  const Const b = Const::rational(Rational::make(987654321, 1234567891));
  for (auto _ : state) benchmark::DoNotOptimize(compare_const(a, b));
}
BENCHMARK(BM_CompareConst);

void BM_RationalAdd(benchmark::State& state) {
  Rational x = Rational::make(1, 3);
  const Rational y = Rational::make(1, 7);
  for (auto _ : state) {
    // The result is dropped and x stays 1/3, so each iteration computes the same 1/3 + 1/7 =
    // 10/21. Feeding it back would make the numerator grow with the iteration count.
    benchmark::DoNotOptimize(Rational::add(x, y));
  }
}
BENCHMARK(BM_RationalAdd);

// A left-leaning sum x0 + x1 + ... of n variables: build, print, free.
Expression long_sum(const std::vector<Symbol>& vars) {
  // The first variable is read unconditionally, so vars must not be empty.
  Expression e = Expression::var(vars[0]);
  for (std::size_t i = 1; i < vars.size(); ++i) e = make_plus(e, Expression::var(vars[i]));
  return e;
}

void BM_ExpressionBuildFree(benchmark::State& state) {
  std::vector<Symbol> vars;
  for (const auto& s : names("v", static_cast<std::size_t>(state.range(0)))) vars.push_back(Symbol::add(s));
  // The tree is a temporary that dies at the end of this statement, so each iteration times both
  // the build and the free.
  for (auto _ : state) benchmark::DoNotOptimize(long_sum(vars));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpressionBuildFree)->Arg(64)->Arg(4096)->Arg(65536)->Arg(262144);

void BM_ExpressionPrint(benchmark::State& state) {
  std::vector<Symbol> vars;
  for (const auto& s : names("v", static_cast<std::size_t>(state.range(0)))) vars.push_back(Symbol::add(s));
  const Expression e = long_sum(vars);
  for (auto _ : state) benchmark::DoNotOptimize(sprintf("%a", &StdExpression::print_expression, e));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpressionPrint)->Arg(64)->Arg(4096);

void BM_ExpressionEquality(benchmark::State& state) {
  std::vector<Symbol> vars;
  for (const auto& s : names("v", static_cast<std::size_t>(state.range(0)))) vars.push_back(Symbol::add(s));
  // Two equal sums from separate calls: with no difference between them, the comparison cannot
  // stop early at a mismatch.
  const Expression a = long_sum(vars), b = long_sum(vars);
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExpressionEquality)->Arg(64)->Arg(4096);

}  // namespace
