// The multiset analysis on three generated shapes of C program whose cost
// once grew much faster than their size:
//   arrays K     K arrays, each swapped in a loop of its own, one loop after
//                the other: each loop head joins a value that tracks the
//                arrays swapped so far with one that tracks one more, so the
//                systems grow to K equations a = a0 over 2K columns;
//   swaps K      one loop whose body makes K swaps of neighbouring cells
//                a[i + k], a[i + k + 1] through a temporary: the systems
//                hold a few rows over about K columns (every cell met);
//   variables N  N variables related at the start (v_k = v_(k-1) + 1), then
//                100 loops in a row, each counting with i and copying one
//                variable into s: every value holds the N - 1 relations.
//
// `multiset_shapes_bench SHAPE N` prints the program instead of running the
// benchmarks, so that the `tally` binary can be measured on it (instruction
// counts under callgrind, peak memory under /usr/bin/time -v).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "c_shape_bench.hpp"
#include "support/configuration.hpp"
#include "support/formatter.hpp"

namespace {

std::string arrays_program(int k) {
  std::string s = "int";
  for (int n = 0; n < k; ++n) s += std::string(n ? ", " : " ") + "b" + std::to_string(n) + "[16]";
  s += ";\nint main() {\n  int i, t;\n";
  for (int n = 0; n < k; ++n) {
    const std::string b = "b" + std::to_string(n);
    s += "  for (i = 0; i < 15; i++) {\n    t = " + b + "[i];\n    " + b + "[i] = " + b + "[i + 1];\n    " + b +
         "[i + 1] = t;\n  }\n";
  }
  return s + "}\n";
}

std::string swaps_program(int k) {
  std::string s = "int a[" + std::to_string(k + 2) + "];\nint main() {\n  int i, t;\n  for (i = 0; i < 100; i++) {\n";
  for (int n = 0; n < k; ++n) {
    const std::string p = "a[i + " + std::to_string(n) + "]", q = "a[i + " + std::to_string(n + 1) + "]";
    s += "    t = " + p + ";\n    " + p + " = " + q + ";\n    " + q + " = t;\n";
  }
  return s + "  }\n}\n";
}

std::string variables_program(int n) {
  auto v = [](int k) { return "v" + std::to_string(k); };
  std::string s = "int main() {\n  int i, s";
  for (int k = 0; k < n; ++k) s += ", " + v(k);
  s += ";\n  v0 = 0;\n";
  for (int k = 1; k < n; ++k) s += "  " + v(k) + " = " + v(k - 1) + " + 1;\n";
  for (int l = 0; l < 100; ++l) s += "  for (i = 0; i < 10; i++) {\n    s = " + v(l * 7 % n) + ";\n  }\n";
  return s + "}\n";
}

std::string program(const std::string& shape, int n) {
  if (n <= 0) return {};
  if (shape == "arrays") return arrays_program(n);
  if (shape == "swaps") return swaps_program(n);
  if (shape == "variables") return variables_program(n);
  return {};
}

void analyse(benchmark::State& st, const std::string& shape) {
  tally::bench::analyse_c_program(st, program(shape, static_cast<int>(st.range(0))),
                                  [] { return tally::make_multiset_reachability(); });
}

void BM_MultisetArrays(benchmark::State& st) { analyse(st, "arrays"); }
BENCHMARK(BM_MultisetArrays)->RangeMultiplier(2)->Range(50, 400)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MultisetSwaps(benchmark::State& st) { analyse(st, "swaps"); }
BENCHMARK(BM_MultisetSwaps)->RangeMultiplier(2)->Range(250, 2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MultisetVariables(benchmark::State& st) { analyse(st, "variables"); }
BENCHMARK(BM_MultisetVariables)->RangeMultiplier(2)->Range(100, 400)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return tally::bench::shape_main(argc, argv, program, "arrays|swaps|variables"); }
