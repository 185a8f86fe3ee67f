// The C front end on a generated program of 100,000 lines: lexing, parsing
// and compilation timed separately, then both analyses over the result.
#include <benchmark/benchmark.h>

#include <string>

#include "analysis/reach_config.hpp"
#include "analysis/reachability.hpp"
#include "frontends/c/c_compiler.hpp"
#include "frontends/c/c_graph.hpp"
#include "frontends/c/c_lexer.hpp"
#include "frontends/c/c_parser.hpp"
#include "support/configuration.hpp"
#include "support/formatter.hpp"

namespace {

constexpr int kLines = 100000;
// Loop k picks its counters modulo this number, so a longer program adds states but no further
// variables.
constexpr int kVariables = 20;

// Global counters, then main: a run of loops, each holding an if-else, a
// switch with a default, and an array swap, 13 lines per loop.
std::string program_text(int lines) {
  std::string s = "int n = 100";
  for (int v = 0; v < kVariables; ++v) s += ", v" + std::to_string(v) + " = " + std::to_string(v);
  s += ";\nint t[10];\nint main() {\n  int i, tmp;\n";
  // Four lines are written so far: the globals, the array, the head of main and its locals. The
  // count has to match the text, because the loop below decides from it when to stop.
  int line = 4;
  // Room is kept for the 13 lines of one loop and the closing brace of main, so the text stays
  // below the limit. With lines = 1000 the last k is 75, which gives 4 + 76 * 13 + 1 = 993 lines.
  // A limit of 18 or less gives a main without loops.
  for (int k = 0; line + 14 < lines; ++k, line += 13) {
    std::string a = "v" + std::to_string(k % kVariables);
    // a and b never name the same counter: k and 7k + 3 differ by 6k + 3, which is odd, while the
    // modulus 20 is even. For k = 1 they are v1 and v10.
    std::string b = "v" + std::to_string((k * 7 + 3) % kVariables);
    s += "  /* loop " + std::to_string(k) + " */\n";
    s += "  for (i = 0; i < n; i++) {\n";
    s += "    if (" + a + " > i && " + b + " <= n)\n";
    s += "      " + a + " = " + a + " - 1;\n";
    s += "    else\n";
    s += "      " + b + " += 2;\n";
    s += "    switch (i) {\n";
    s += "    case 0: " + a + " = 0; break;\n";
    // This case has no break and falls through to the default, and its label is an expression of
    // value 2 instead of a plain literal.
    s += "    case 1 + 1: " + b + " = " + a + " + 1;\n";
    s += "    default: ;\n";
    s += "    }\n";
    s += "    tmp = t[i]; t[i] = t[i + 1]; t[i + 1] = tmp;\n";
    s += "  }\n";
  }
  s += "}\n";
  return s;
}

const std::string& big_program() {
  // Built on the first call and kept until the program ends. The front-end benchmarks call this
  // before their loops, so generating the text is not timed.
  static const std::string text = program_text(kLines);
  return text;
}

void BM_CLex(benchmark::State& st) {
  const std::string& text = big_program();
  for (auto _ : st) {
    // A lexer state is used up by one pass, so each iteration starts a new one at the beginning of
    // the text.
    tally::LexerState s(text);
    std::size_t tokens = 0;
    while (tally::c::next_token(s).kind != tally::c::TokenKind::Eof) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_CLex)->Unit(benchmark::kMillisecond);

void BM_CParse(benchmark::State& st) {
  const std::string& text = big_program();
  for (auto _ : st) {
    tally::c::Program p = tally::c::CRunner::parse_string(text);
    benchmark::DoNotOptimize(p.declarations.size());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_CParse)->Unit(benchmark::kMillisecond);

void BM_CCompile(benchmark::State& st) {
  const std::string& text = big_program();
  for (auto _ : st) {
    // create_graph is given the program as an rvalue, so each iteration needs a freshly parsed
    // one. The pause keeps that parse out of the figure; destroying the graph at the end of the
    // body is still timed.
    st.PauseTiming();
    tally::c::Program p = tally::c::CRunner::parse_string(text);
    st.ResumeTiming();
    tally::ProgramGraph g = tally::c::create_graph(std::move(p), tally::Nothing{});
    benchmark::DoNotOptimize(g.graph.size_hedge());
  }
}
BENCHMARK(BM_CCompile)->Unit(benchmark::kMillisecond);

// One analysis over a program of `lines` lines, its output discarded.
void analyse(benchmark::State& st, std::unique_ptr<tally::ReachabilityAnalysis> analysis) {
  // Compiled once before the timed loop, so the figure covers the analysis and the formatting of
  // its listing, and all iterations share this graph.
  tally::ProgramGraph g = tally::c::compile_string(program_text(static_cast<int>(st.range(0))));
  tally::Configuration config = tally::Configuration::init(
      {{"verbose", tally::ConfigValue::Int(0)}, {"dot_output", tally::ConfigValue::Bool(false)}});
  config.append(tally::reach_config::default_configuration());
  tally::Printer<std::string> state = [](tally::Formatter& f, const std::string& s) { tally::c::print_state_data(f, s); };
  tally::Printer<std::string> transition = [](tally::Formatter& f, const std::string& s) {
    tally::c::print_transition_data(f, s);
  };
  tally::Printer<tally::ProgramData> program = [](tally::Formatter& f, const tally::ProgramData& d) {
    tally::c::print_program_data(f, d);
  };
  tally::Formatter out(tally::Formatter::Sink::Buffer);
  for (auto _ : st) {
    analysis->run_and_print(config, g, state, transition, program, out);
    out.flush();
    benchmark::DoNotOptimize(out.take_buffer().size());
  }
  st.counters["states"] = static_cast<double>(g.graph.size_vertex());
}

void BM_CZones(benchmark::State& st) { analyse(st, tally::make_zones_reachability()); }
BENCHMARK(BM_CZones)->Arg(1000)->Arg(10000)->Arg(kLines)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CMultisets(benchmark::State& st) { analyse(st, tally::make_multiset_reachability()); }
BENCHMARK(BM_CMultisets)->Arg(1000)->Arg(10000)->Arg(kLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
