// Both reachability analyses end to end on generated FAST models: a chain of
// blocks, alternately two nested loops and one simple loop, over a given
// number of variables. Each run compiles the model text, computes the
// fixpoint and prints the state listing into a string formatter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/reachability.hpp"
#include "driver/analyses.hpp"
#include "driver/driver.hpp"
#include "foundations/program_graph.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "support/configuration.hpp"
#include "support/formatter.hpp"

namespace {

std::string var(int vars, int k) { return "v" + std::to_string(k % vars); }

// A chain of `blocks` blocks from "init" to "done". An even block is two
// nested loops (4 states: outer head, inner head, inner body, outer latch),
// an odd one a loop counting to a constant (2 states). Block k works on the
// variables k, k+1, k+2 and k+3 (modulo `vars`), and havocs one more, so
// that every variable is bounded in some states and free in others. With
// `ring`, the last block also leads back to the first one, so that the whole
// chain is one loop around all the others. With `swaps`, each simple loop
// also swaps two cells of an array, which keeps it a permutation of its
// initial contents (the multiset analysis shows a = a0).
std::string chain_model(int blocks, int vars, bool ring = false, bool swaps = false) {
  std::string s;
  s.reserve(static_cast<std::size_t>(blocks) * 600);
  s += "model chain {\n  var ";
  for (int v = 0; v < vars; ++v) s += (v ? ", v" : "v") + std::to_string(v);
  s += ";\n";
  if (swaps) s += "  array a;\n";
  s += "  states init";
  for (int k = 0; k < blocks; ++k) {
    const std::string n = std::to_string(k);
    if (k % 2 == 0)
      s += ", a" + n + ", b" + n + ", c" + n + ", d" + n;
    else
      s += ", a" + n + ", c" + n;
  }
  s += ", done;\n";
  int t = 0;
  auto trans = [&](const std::string& from, const std::string& to, const std::string& guard,
                   const std::string& action) {
    s += "  transition t" + std::to_string(t++) + " := {\n    from   := " + from + ";\n    to     := " + to +
         ";\n    guard  := " + guard + ";\n";
    if (!action.empty()) s += "    action := " + action + ";\n";
    s += "  };\n";
  };
  // The previous block's loop head and the guard that leaves its loop.
  std::string prev = "init", leave = "true";
  for (int k = 0; k < blocks; ++k) {
    const std::string n = std::to_string(k);
    const std::string i = var(vars, k), j = var(vars, k + 1), m = var(vars, k + 2), w = var(vars, k + 3),
                      h = var(vars, k + 5);
    const std::string a = "a" + n, c = "c" + n;
    if (k % 2 == 0) {
      const std::string b = "b" + n, d = "d" + n;
      trans(prev, a, leave + " && " + m + " >= 0", i + "' = 0, " + w + "' = " + m);
      trans(a, b, i + " < " + m, j + "' = 0");
      trans(b, c, j + " < " + i, j + "' = " + j + " + 1");
      trans(c, b, "true", h + "' = ?");
      trans(b, d, j + " >= " + i, "");
      trans(d, a, "true", i + "' = " + i + " + 1");
      leave = i + " >= " + m;
    } else {
      trans(prev, a, leave, i + "' = 0");
      std::string step = i + "' = " + i + " + 1, " + j + "' = " + i;
      if (swaps) step += ", a[" + i + "]' = a[" + j + "], a[" + j + "]' = a[" + i + "]";
      trans(a, c, i + " < 10", step);
      trans(c, a, w + " <= " + m + " + 5", "");
      leave = i + " >= 10";
    }
    prev = a;
  }
  trans(prev, "done", leave, "");
  if (ring) trans(prev, "a0", leave, "");
  s += "}\nstrategy s {\n  Region init := { state = init };\n}\n";
  return s;
}

// The number of blocks that gives about `states` states (3 per block).
int blocks_for(int states) { return states / 3 > 1 ? states / 3 : 1; }

void run_analysis(benchmark::State& state, const std::string& analysis, bool ring = false,
                  bool swaps = false) {
  const int states = static_cast<int>(state.range(0));
  const int vars = static_cast<int>(state.range(1));
  const std::string text = chain_model(blocks_for(states), vars, ring, swaps);
  auto compiler = tally::fast::make_fast_compiler();
  std::unique_ptr<tally::ReachabilityAnalysis> an = analysis == "reachability-dbm"
                                                        ? tally::make_zones_reachability()
                                                        : tally::make_multiset_reachability();
  tally::Formatter out(tally::Formatter::Sink::Buffer);
  std::size_t bytes = 0;
  for (auto _ : state) {
    tally::Configuration config = tally::Configuration::init(tally::default_configuration());
    config.set_string("analysis", analysis);
    config.append(tally::get_analysis_default_configuration(analysis));
    tally::ProgramGraph g = compiler->compile_string(text);
    an->run_and_print(
        config, g, [&](tally::Formatter& f, const std::string& d) { compiler->print_state_data(f, d); },
        [&](tally::Formatter& f, const std::string& d) { compiler->print_transition_data(f, d); },
        [&](tally::Formatter& f, const tally::ProgramData& p) { compiler->print_program_data(f, p); }, out);
    out.flush();
    bytes = out.take_buffer().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["states"] = static_cast<double>(blocks_for(states) * 3 + 1);
  state.counters["output_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * states);
}

void BM_Zones(benchmark::State& state) { run_analysis(state, "reachability-dbm"); }
void BM_Multiset(benchmark::State& state) { run_analysis(state, "reachability-ms"); }
void BM_ZonesRing(benchmark::State& state) { run_analysis(state, "reachability-dbm", true); }
void BM_MultisetRing(benchmark::State& state) { run_analysis(state, "reachability-ms", true); }
void BM_ZonesSwaps(benchmark::State& state) { run_analysis(state, "reachability-dbm", false, true); }
void BM_MultisetSwaps(benchmark::State& state) { run_analysis(state, "reachability-ms", false, true); }

// The front end alone, to tell its share from the analysis's.
void BM_Compile(benchmark::State& state) {
  const int states = static_cast<int>(state.range(0));
  const int vars = static_cast<int>(state.range(1));
  const std::string text = chain_model(blocks_for(states), vars);
  auto compiler = tally::fast::make_fast_compiler();
  for (auto _ : state) {
    tally::ProgramGraph g = compiler->compile_string(text);
    benchmark::DoNotOptimize(&g);
  }
  state.SetItemsProcessed(state.iterations() * states);
}

// Time against states for 20 variables, and against variables for 3000 states.
void shapes(benchmark::internal::Benchmark* b) {
  for (int states : {750, 1500, 3000, 6000, 12000}) b->Args({states, 20});
  for (int vars : {10, 30, 40, 60}) b->Args({3000, vars});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Compile)->Apply(shapes);
BENCHMARK(BM_Zones)->Apply(shapes);
BENCHMARK(BM_Multiset)->Apply(shapes);

// The chain closed into one loop: every inner loop is iterated again in each
// pass of the outer one.
void ring_shapes(benchmark::internal::Benchmark* b) {
  for (int states : {750, 1500, 3000, 6000}) b->Args({states, 20});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ZonesRing)->Apply(ring_shapes);
BENCHMARK(BM_MultisetRing)->Apply(ring_shapes);
// The chain with array swaps.
BENCHMARK(BM_ZonesSwaps)->Apply(ring_shapes);
BENCHMARK(BM_MultisetSwaps)->Apply(ring_shapes);

}  // namespace
