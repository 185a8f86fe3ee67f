// tally-check's work per C verification task of tests/verify/c_tasks: the
// program read in the published dialect and compiled (calls inlined), every
// property checked as the checker does it (the domain's invariants, then the
// search and the induction at the default depth), without a process or
// output.
//
//   BM_CTask/NAME          one task, zones
//   BM_CTasks/DOMAIN       the whole collection; the time per task is the
//                          inverse of items_per_second
//   BM_CCompileTasks       compiling the whole collection only
//   BM_CInlineCalls/n      compiling a main that calls a helper (which calls
//                          two others) n times: n * 3 copies of bodies
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "frontends/c/c_published.hpp"
#include "support/read_file.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_program.hpp"
#include "verify/smt_search.hpp"

namespace {

namespace fs = std::filesystem;

struct Task {
  std::string name;
  std::string text;
};

const std::vector<Task>& tasks() {
  static const std::vector<Task> all = [] {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(fs::path(TALLY_SOURCE_DIR) / "tests" / "verify" / "c_tasks")) {
      if (e.path().extension() == ".c") paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Task> out;
    for (const fs::path& p : paths) out.push_back(Task{p.stem().string(), tally::read_file(p.string())});
    return out;
  }();
  return all;
}

std::size_t check(const Task& t, const std::string& domain) {
  tally::c::PublishedProgram program = tally::c::compile_published(t.text, t.name + ".c");
  std::unique_ptr<tally::verify::CheckDomain> d = tally::verify::make_check_domain(domain);
  tally::verify::CheckSettings settings;
  settings.analysis = {3, 1};
  settings.depth = 30;
  std::size_t results = 0;
  tally::verify::CheckSink sink;
  sink.property = [&](const tally::verify::PropertyResult&) { ++results; };
  tally::verify::Deadline none;
  tally::verify::check_program(program, *d, settings, tally::verify::smt_searcher(), none, sink);
  return results;
}

void BM_CTask(benchmark::State& state, const Task* t) {
  std::size_t results = 0;
  for (auto _ : state) results += check(*t, "zones");
  benchmark::DoNotOptimize(results);
}

void BM_CTasks(benchmark::State& state, std::string domain) {
  std::size_t results = 0;
  for (auto _ : state) {
    for (const Task& t : tasks()) results += check(t, domain);
  }
  benchmark::DoNotOptimize(results);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tasks().size()));
}

void BM_CCompileTasks(benchmark::State& state) {
  std::size_t states = 0;
  for (auto _ : state) {
    for (const Task& t : tasks()) states += tally::c::compile_published(t.text, t.name + ".c").lines.size();
  }
  benchmark::DoNotOptimize(states);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tasks().size()));
}

std::string inline_program(int calls) {
  std::string text =
      "int g;\n"
      "int low(int x) { if (x < 0) return 0; return x; }\n"
      "int high(int x) { if (x > 9) return 9; return x; }\n"
      "int clamp(int x) { int y = low(x); return high(y); }\n"
      "int main() {\n"
      "  int s = 0;\n";
  for (int i = 0; i < calls; ++i) text += "  s = s + clamp(g + " + std::to_string(i) + ");\n";
  text += "  __VERIFIER_assert(s >= 0);\n}\n";
  return text;
}

void BM_CInlineCalls(benchmark::State& state) {
  const std::string text = inline_program(static_cast<int>(state.range(0)));
  std::size_t states = 0;
  for (auto _ : state) states += tally::c::compile_published(text, "calls.c").lines.size();
  benchmark::DoNotOptimize(states);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

const bool registered = [] {
  for (const Task& t : tasks()) {
    benchmark::RegisterBenchmark(("BM_CTask/" + t.name).c_str(), BM_CTask, &t)->Unit(benchmark::kMillisecond);
  }
  for (const char* d : {"zones", "multisets", "octagons", "polyhedra"}) {
    benchmark::RegisterBenchmark((std::string("BM_CTasks/") + d).c_str(), BM_CTasks, std::string(d))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("BM_CCompileTasks", BM_CCompileTasks)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CInlineCalls", BM_CInlineCalls)
      ->RangeMultiplier(4)
      ->Range(8, 512)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
