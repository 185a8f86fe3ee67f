// What the shape benchmarks share: one analysis of a generated C program
// with its listing printed into a buffer, and a main that prints the
// program instead when given `SHAPE N`, so that whole runs of the `tally`
// binary can be measured on the same text.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "analysis/reach_config.hpp"
#include "analysis/reachability.hpp"
#include "frontends/c/c_compiler.hpp"

namespace tally::bench {

// Analyses `text` with the analysis that `make` returns, once per iteration.
template <class MakeAnalysis>
void analyse_c_program(benchmark::State& st, const std::string& text, MakeAnalysis make) {
  ProgramGraph g = c::compile_string(text);
  Configuration config =
      Configuration::init({{"verbose", ConfigValue::Int(0)}, {"dot_output", ConfigValue::Bool(false)}});
  config.append(reach_config::default_configuration());
  Printer<std::string> state = [](Formatter& f, const std::string& s) { c::print_state_data(f, s); };
  Printer<std::string> transition = [](Formatter& f, const std::string& s) { c::print_transition_data(f, s); };
  Printer<ProgramData> data = [](Formatter& f, const ProgramData& d) { c::print_program_data(f, d); };
  auto analysis = make();
  Formatter out(Formatter::Sink::Buffer);
  std::size_t bytes = 0;
  for (auto _ : st) {
    analysis->run_and_print(config, g, state, transition, data, out);
    out.flush();
    bytes = out.take_buffer().size();
    benchmark::DoNotOptimize(bytes);
  }
  st.counters["states"] = static_cast<double>(g.graph.size_vertex());
  st.counters["output_bytes"] = static_cast<double>(bytes);
}

// `PROGRAM SHAPE N` prints program(SHAPE, N) (an empty text: the usage);
// anything else runs the benchmarks.
template <class Program>
int shape_main(int argc, char** argv, Program program, const char* shapes) {
  if (argc == 3 && argv[1][0] != '-') {
    std::string text = program(argv[1], std::atoi(argv[2]));
    if (text.empty()) {
      std::fprintf(stderr, "usage: %s %s N\n", argv[0], shapes);
      return 2;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tally::bench
