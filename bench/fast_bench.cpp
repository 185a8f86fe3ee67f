// The FAST front end on a generated model of 100,000 transitions over
// 10,000 states: lexing, parsing and compilation timed separately.
#include <benchmark/benchmark.h>

#include <string>

#include "frontends/fast/fast_compiler.hpp"
#include "frontends/fast/fast_lexer.hpp"
#include "frontends/fast/fast_parser.hpp"

namespace {

constexpr int kStates = 10000;
// Ten times the number of states, so each state gets ten outgoing transitions.
constexpr int kTransitions = 100000;

// Each transition has a guard of three comparisons and an action of three
// commands; one in four actions reads a variable written before it.
const std::string& model_text() {
  static const std::string text = [] {
    std::string s = "model big {\n  var x, y, z, n;\n  array a;\n  states init";
    for (int i = 1; i < kStates; ++i) s += ", q" + std::to_string(i);
    s += ";\n";
    for (int t = 0; t < kTransitions; ++t) {
      // Transitions that are kStates apart share both ends, since 7 * 10000 is a multiple of
      // 10000: t0 and t10000 both lead from init to q1. The ten transitions of a state are thus
      // parallel and differ in their guards, here x >= 0 and x >= 9. As 7 and 10000 have no common
      // factor, each state also has ten incoming ones.
      int from = t % kStates, to = (t * 7 + 1) % kStates;
      // State 0 is declared as init, so there is no q0 to refer to.
      auto state = [](int q) { return q == 0 ? std::string("init") : "q" + std::to_string(q); };
      s += "  transition t" + std::to_string(t) + " := {\n    from := " + state(from) + ";\n    to := " + state(to) +
           ";\n    guard := x >= " + std::to_string(t % 97) + " && y < n + 2 && (z = 0 || a[x] <= 3);\n";
      if (t % 4 == 0) {
        // Here x is assigned before y + x reads it; the other branch puts y + x first. That branch
        // also writes a product without an operator, 2 n.
        s += "    action := x' = x + 1, y' = y + x, a[z]' = ?;\n";
      } else {
        s += "    action := y' = y + x, x' = x + 1, z' = 2 n - 1;\n";
      }
      s += "  };\n";
    }
    s += "}\nstrategy s {\n  Region init := { state = init };\n}\n";
    return s;
  }();
  return text;
}

void BM_FastLex(benchmark::State& st) {
  const std::string& text = model_text();
  for (auto _ : st) {
    // Lexing consumes the state, so each pass needs a new one. The final Eof token ends the loop
    // and is not counted.
    tally::LexerState s(text);
    std::size_t tokens = 0;
    while (tally::fast::next_token(s).kind != tally::fast::TokenKind::Eof) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_FastLex)->Unit(benchmark::kMillisecond);

void BM_FastParse(benchmark::State& st) {
  const std::string& text = model_text();
  for (auto _ : st) {
    // The program is destroyed at the end of each iteration, so freeing it is timed along with
    // parsing.
    tally::fast::Program p = tally::fast::FastRunner::parse_string(text);
    benchmark::DoNotOptimize(p.model.transitions.size());
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK(BM_FastParse)->Unit(benchmark::kMillisecond);

void BM_FastCompile(benchmark::State& st) {
  // Parsed once outside the loop: create_graph gets p as an lvalue, and all iterations compile the
  // same program without pausing the timer.
  tally::fast::Program p = tally::fast::FastRunner::parse_string(model_text());
  for (auto _ : st) {
    tally::ProgramGraph g = tally::fast::create_graph(p, tally::Nothing{});
    benchmark::DoNotOptimize(g.graph.size_hedge());
  }
}
BENCHMARK(BM_FastCompile)->Unit(benchmark::kMillisecond);

}  // namespace
