// The output engine on the shapes the analyser prints: state lines whose
// constraint lists break one per line, long filled lists, deep nesting.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/format.hpp"
#include "support/formatter.hpp"
#include "support/printers.hpp"

namespace {

using tally::Formatter;

const auto print_text = [](Formatter& f, const std::string& s) { tally::fprintf(f, "%s", s); };

std::vector<std::string> constraints(int n) {
  std::vector<std::string> cs;
  for (int i = 0; i < n; ++i) cs.push_back(tally::sprintf("x%d - y%d <= 10", i, i));
  return cs;
}

// n state lines "@[<hv 2>name:@ c1,@ c2,@ ...@]@." of 12 constraints each.
void BM_StateLines(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::string> cs = constraints(12);
  auto zone = tally::list_printer(print_text, "", ",@ ", "");
  std::size_t bytes = 0;
  for (auto _ : state) {
    Formatter f(Formatter::Sink::Buffer);
    for (int i = 0; i < n; ++i) tally::fprintf(f, "@[<hv 2>state_%d:@ %a@]@.", i, zone, cs);
    bytes = f.take_buffer().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_StateLines)->Arg(1000)->Arg(10000);

// One list of n elements filling lines in a hov box.
void BM_LongList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int> xs(static_cast<std::size_t>(n), 12345);
  auto print_int = [](Formatter& f, const int& i) { tally::fprintf(f, "%d", i); };
  for (auto _ : state) {
    Formatter f(Formatter::Sink::Buffer);
    tally::list(f, print_int, xs);
    f.flush();
    benchmark::DoNotOptimize(f.take_buffer());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LongList)->Arg(1000)->Arg(100000);

// n nested structural boxes, each with a text and a hint, then n closes.
void BM_DeepBoxes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Formatter f(Formatter::Sink::Buffer);
    for (int i = 0; i < n; ++i) tally::fprintf(f, "@[<hov 1>t%d@ ", i);
    for (int i = 0; i < n; ++i) tally::fprintf(f, "u@]@,");
    f.flush();
    benchmark::DoNotOptimize(f.take_buffer());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DeepBoxes)->Arg(1000)->Arg(100000);

}  // namespace
