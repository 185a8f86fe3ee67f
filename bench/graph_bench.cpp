// Identifier tables, graph construction and the iteration strategy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "fixpoint/strategy.hpp"
#include "foundations/hypergraph.hpp"
#include "foundations/ident_table.hpp"

namespace {

using tally::IdentTable;

// Insertion from one bucket, so that every growth step is paid.
void BM_TableAdd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The table is created anew in each iteration, since a table kept from the last one would
    // already have grown. Its destruction is timed as well.
    IdentTable<int, int> t(1);
    for (int i = 0; i < n; ++i) t.add(i, i);
    benchmark::DoNotOptimize(t.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TableAdd)->Range(1 << 10, 1 << 20);

// The same with std::unordered_map, for comparison.
void BM_StdUnorderedMapAdd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // No reserve here, so this map also pays for its rehashing as it grows.
    std::unordered_map<int, int> t;
    for (int i = 0; i < n; ++i) t.emplace(i, i);
    benchmark::DoNotOptimize(t.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdUnorderedMapAdd)->Range(1 << 10, 1 << 20);

void BM_TableFind(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  IdentTable<int, int> t(1);
  for (int i = 0; i < n; ++i) t.add(i, i);
  int k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.find_ptr(k));
    // The registered sizes are powers of two and the step is odd, so k visits all n keys before
    // repeating, and not in sequence: for n = 1024 it goes 0, 751, 478. Every lookup hits.
    k = (k + 7919) % n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableFind)->Range(1 << 10, 1 << 20);

// Working-set traffic: replace then remove, as the engine does.
void BM_TableReplaceRemove(benchmark::State& state) {
  IdentTable<int, tally::Unit> t(7);
  int k = 0;
  for (auto _ : state) {
    t.replace(k, {});
    t.replace(k + 1, {});
    // Both keys are removed before the next round, so the table never holds more than two entries
    // however long the run.
    t.remove(k);
    t.remove(k + 1);
    // The mask keeps k within 0 to 1023: after 1023 comes 1026 & 1023 = 2.
    k = (k + 3) & 1023;
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_TableReplaceRemove);

using G = tally::SHGraph<int, int, std::string, std::string, int>;

// A chain of n states in one loop, sized as the FAST front end sizes it.
G chain(int n) {
  // The cast comes before the multiplication, so the product is computed in 64 bits.
  G g(4 * static_cast<std::int64_t>(n), 0);
  for (int v = 0; v < n; ++v) g.add_vertex(10 + v, "s");
  // Vertices take the identifiers from 10 and hedges those after them. For n = 3 the vertices are
  // 10 to 12 and the hedges 13 to 15; the modulo makes hedge 15 lead from 12 back to 10, closing
  // the loop.
  for (int v = 0; v < n; ++v) g.add_hedge(10 + n + v, "t", {10 + v}, {10 + (v + 1) % n});
  return g;
}

void BM_GraphBuild(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(chain(n).size_vertex());
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GraphBuild)->Range(1 << 10, 1 << 18);

void BM_GraphCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  G g = chain(n);
  for (auto _ : state) {
    // The callbacks replace each string attribute by an int, so the copy has the same structure
    // but no strings to duplicate.
    auto c = g.map([](int, const std::string&) { return 0; }, [](int, const std::string&) { return 0; },
                   [](int) { return 0; });
    benchmark::DoNotOptimize(c.size_vertex());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GraphCopy)->Range(1 << 10, 1 << 18);

void BM_StrategyLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  G g = chain(n);
  for (auto _ : state) {
    // 0 and 1 serve as the dummy vertex and hedge; chain numbers from 10, so they clash with
    // nothing. The iteration starts from 10, the chain's first state.
    auto s = tally::make_strategy_default(0, 1, g, std::set<int>{10});
    benchmark::DoNotOptimize(s.size());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StrategyLoop)->Range(1 << 10, 1 << 18);

}  // namespace
