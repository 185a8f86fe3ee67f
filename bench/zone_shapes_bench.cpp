// The zone analysis on three generated shapes of C program whose cost once
// grew much faster than their size:
//   nested N      N nested for loops, each counting to the constant 10;
//   triangular N  N nested for loops, each counting to the enclosing counter;
//   variables V   one guard bounding V variables, then 100 loops in a row,
//                 each incrementing one of them.
//
// `zone_shapes_bench SHAPE N` prints the program instead of running the
// benchmarks, so that the `tally` binary can be measured on it (instruction
// counts under callgrind, peak memory under /usr/bin/time -v).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_shape_bench.hpp"
#include "support/configuration.hpp"
#include "support/formatter.hpp"

namespace {

std::string x(int k) { return "x" + std::to_string(k); }

// for (x0 = 0; x0 < 10; x0++) for (x1 = 0; x1 < B1; x1++) ... ;
// where the bound of a loop is 10 or, with `triangular`, the enclosing
// loop's counter.
std::string nested_program(int n, bool triangular) {
  std::string s = "int main() {\n  int ";
  for (int k = 0; k < n; ++k) s += (k ? ", " : "") + x(k);
  s += ";\n";
  for (int k = 0; k < n; ++k) {
    std::string bound = triangular && k > 0 ? x(k - 1) : "10";
    s += std::string(2 + k, ' ') + "for (" + x(k) + " = 0; " + x(k) + " < " + bound + "; " + x(k) + "++)\n";
  }
  s += std::string(2 + n, ' ') + ";\n}\n";
  return s;
}

// assume (0 <= v0 <= 1000 && ... && 0 <= vV-1 <= 1000), then 100 loops, loop k counting i
// to 10 and incrementing v_p with p = k * V / 100: every state's zone is over
// all V variables, and each loop changes the bounds of two of them.
std::string variables_program(int vars) {
  auto v = [](int k) { return "v" + std::to_string(k); };
  std::string s = "int main() {\n  int i";
  for (int k = 0; k < vars; ++k) s += ", " + v(k);
  s += ";\n  assume(";
  for (int k = 0; k < vars; ++k) s += (k ? " && " : "") + v(k) + " >= 0 && " + v(k) + " <= 1000";
  s += ");\n";
  for (int k = 0; k < 100; ++k) {
    std::string p = v(k * vars / 100);
    s += "  for (i = 0; i < 10; i++)\n    " + p + " = " + p + " + 1;\n";
  }
  s += "}\n";
  return s;
}

std::string program(const std::string& shape, int n) {
  if (shape == "nested") return nested_program(n, false);
  if (shape == "triangular") return nested_program(n, true);
  if (shape == "variables") return variables_program(n);
  return {};
}

void analyse(benchmark::State& st, const std::string& shape) {
  tally::bench::analyse_c_program(st, program(shape, static_cast<int>(st.range(0))),
                                  [] { return tally::make_zones_reachability(); });
}

void BM_ZonesNested(benchmark::State& st) { analyse(st, "nested"); }
BENCHMARK(BM_ZonesNested)->RangeMultiplier(2)->Range(50, 400)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ZonesTriangular(benchmark::State& st) { analyse(st, "triangular"); }
// The listing is kept in memory (about 90 MB at 200; 6 GB at 800, which
// the binary measures with its output discarded).
BENCHMARK(BM_ZonesTriangular)->RangeMultiplier(2)->Range(50, 200)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ZonesVariables(benchmark::State& st) { analyse(st, "variables"); }
BENCHMARK(BM_ZonesVariables)->RangeMultiplier(2)->Range(50, 200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return tally::bench::shape_main(argc, argv, program, "nested|triangular|variables"); }
