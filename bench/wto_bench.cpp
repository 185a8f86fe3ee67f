// The iteration strategy and whole zone runs on the two shapes that nest
// loops deeply: N while loops nested in one another over one variable (C),
// and FAST models whose states form a chain joined by transitions to random
// states, so that almost every state lies on one large loop that stays
// strongly connected when its head is taken out.
//
// Besides the benchmarks, the program writes the generated inputs, so that
// whole runs of `tally` can be measured on exactly the same text:
//
//   wto_bench --generate nested-whiles N     > nested.c
//   wto_bench --generate random-joins KB [SEED] > joins.fst
//
// The models are fixed by their parameters (the seed defaults to 1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>

#include "analysis/reach_config.hpp"
#include "analysis/reachability.hpp"
#include "fixpoint/strategy.hpp"
#include "frontends/c/c_compiler.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "support/configuration.hpp"
#include "support/formatter.hpp"
#include "support/large_stack.hpp"

namespace {

// main with N nested `while (x < 10)`; the innermost body counts x up.
std::string nested_whiles(int n) {
  std::string s = "int main() {\n  int x;\n  x = 0;\n";
  s.reserve(s.size() + static_cast<std::size_t>(n) * 20 + 64);
  for (int i = 0; i < n; ++i) s += "while (x < 10) {\n";
  s += "x = x + 1;\n";
  for (int i = 0; i < n; ++i) s += "}\n";
  s += "}\n";
  return s;
}

// About `kb` kilobytes of FAST: states s0 ... s(n-1) in a chain from init,
// where s_i goes on to s_(i+1) while x < 10 counting x up, and each state
// also jumps to a random state, resetting x.
std::string random_joins(int kb, unsigned seed) {
  // About 190 bytes of text per state.
  const int n = kb * 1024 / 190 > 2 ? kb * 1024 / 190 : 2;
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(static_cast<std::size_t>(n) * 200 + 256);
  s += "model joins {\n  var x;\n  states init";
  for (int i = 0; i < n; ++i) s += ", s" + std::to_string(i);
  s += ";\n";
  int t = 0;
  auto trans = [&](const std::string& from, const std::string& to, const char* guard, const char* action) {
    s += "  transition t" + std::to_string(t++) + " := { from := " + from + "; to := " + to +
         "; guard := " + guard + "; action := " + action + "; };\n";
  };
  trans("init", "s0", "true", "x' = 0");
  for (int i = 0; i < n; ++i) {
    const std::string from = "s" + std::to_string(i);
    if (i + 1 < n) trans(from, "s" + std::to_string(i + 1), "x < 10", "x' = x + 1");
    trans(from, "s" + std::to_string(rng() % static_cast<unsigned>(n)), "true", "x' = 0");
  }
  s += "}\nstrategy s {\n  Region init := { state = init };\n}\n";
  return s;
}

tally::ProgramGraph nested_graph(int n) { return tally::c::compile_string(nested_whiles(n)); }
tally::ProgramGraph joins_graph(int kb) { return tally::fast::compile_string(random_joins(kb, 1)); }

void strategy_of(benchmark::State& st, tally::ProgramGraph g) {
  std::size_t top = 0;
  for (auto _ : st) {
    auto s = tally::make_strategy_default(tally::TSymbol::vertex_dummy, tally::TSymbol::hedge_dummy, g.graph,
                                          g.init_states);
    top = s.size();
    benchmark::DoNotOptimize(top);
  }
  st.counters["states"] = static_cast<double>(g.graph.size_vertex());
}

void BM_StrategyNestedWhiles(benchmark::State& st) { strategy_of(st, nested_graph(static_cast<int>(st.range(0)))); }
BENCHMARK(BM_StrategyNestedWhiles)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_StrategyRandomJoins(benchmark::State& st) { strategy_of(st, joins_graph(static_cast<int>(st.range(0)))); }
BENCHMARK(BM_StrategyRandomJoins)->Arg(1152)->Arg(2304)->Arg(4608)->Arg(9216)->Unit(benchmark::kMillisecond);

// A whole zone analysis, printed into a buffer.
template <class PrintState, class PrintTransition, class PrintProgram>
void zones(benchmark::State& st, tally::ProgramGraph g, PrintState ps, PrintTransition pt, PrintProgram pp) {
  tally::Configuration config = tally::Configuration::init(
      {{"verbose", tally::ConfigValue::Int(0)}, {"dot_output", tally::ConfigValue::Bool(false)}});
  config.append(tally::reach_config::default_configuration());
  auto analysis = tally::make_zones_reachability();
  tally::Printer<std::string> state = ps;
  tally::Printer<std::string> transition = pt;
  tally::Printer<tally::ProgramData> program = pp;
  tally::Formatter out(tally::Formatter::Sink::Buffer);
  for (auto _ : st) {
    analysis->run_and_print(config, g, state, transition, program, out);
    out.flush();
    benchmark::DoNotOptimize(out.take_buffer().size());
  }
  st.counters["states"] = static_cast<double>(g.graph.size_vertex());
}

void BM_ZonesNestedWhiles(benchmark::State& st) {
  zones(st, nested_graph(static_cast<int>(st.range(0))), tally::c::print_state_data, tally::c::print_transition_data,
        tally::c::print_program_data);
}
BENCHMARK(BM_ZonesNestedWhiles)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ZonesRandomJoins(benchmark::State& st) {
  zones(st, joins_graph(static_cast<int>(st.range(0))), tally::fast::print_state_data,
        tally::fast::print_transition_data, tally::fast::print_program_data);
}
BENCHMARK(BM_ZonesRandomJoins)->Arg(1152)->Arg(2304)->Arg(4608)->Arg(9216)->Unit(benchmark::kMillisecond)->Iterations(1);

int generate(int argc, char** argv) {
  auto usage = [] {
    std::fputs("usage: wto_bench --generate nested-whiles N | random-joins KB [SEED]\n", stderr);
    return 2;
  };
  if (argc < 4) return usage();
  const int size = std::atoi(argv[3]);
  if (size <= 0) return usage();
  if (std::strcmp(argv[2], "nested-whiles") == 0 && argc == 4) {
    std::cout << nested_whiles(size);
  } else if (std::strcmp(argv[2], "random-joins") == 0 && argc <= 5) {
    std::cout << random_joins(size, argc == 5 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1u);
  } else {
    return usage();
  }
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

// The deeply nested C programs need the driver's large stack to compile.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--generate") == 0) return generate(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return tally::run_with_large_stack([] {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  });
}
