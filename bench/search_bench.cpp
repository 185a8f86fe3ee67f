// The counterexample search against its depth, on a model whose only bad
// run is as deep as the bound (found at the last depth) and on one without
// a bad run (every depth shown empty); and the search with the induction on
// the published models of the literature, per model. The counter
// `solver_work` is Z3's resource count per search, which does not depend on
// the machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "frontends/fast/fast_regions.hpp"
#include "support/read_file.hpp"
#include "verify/bmc.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify/smt_search.hpp"

namespace {

using namespace tally;
using namespace tally::verify;

std::string transition(const std::string& name, const std::string& from, const std::string& to,
                       const std::string& guard, const std::string& action) {
  return "  transition " + name + " := { from := " + from + "; to := " + to + "; guard := " + guard +
         "; action := " + action + "; };\n";
}

struct Problem {
  ProgramGraph graph;
  ExactRegion from, to;
};

ExactRegion region(const fast::PublishedModel& m, const char* name) {
  for (const auto& ins : m.program.strategy.instructions) {
    if (ins.kind != fast::Instruction::Kind::Define || Symbol::to_string(ins.definition.name) != name) continue;
    ExactRegion r;
    for (auto& [q, g] : fast::split_by_state(ins.definition.region->guard, m.program.model.states,
                                             m.program.model.variables))
      r.states.emplace(q, std::move(g));
    return r;
  }
  return {};
}

Problem problem(const std::string& vars, const std::string& states, const std::string& transitions,
                const std::string& init, const std::string& bad) {
  std::string text = "model m {\n  var " + vars + ";\n  states " + states + ";\n" + transitions +
                     "}\nstrategy s {\n  Region init := {" + init + "};\n  Region bad := {" + bad + "};\n}\n";
  fast::PublishedModel m = fast::compile_published(text, "m.fst");
  return Problem{m.graph, region(m, "init"), region(m, "bad")};
}

// Two counters and a test: the failing test needs n - 1 increments of x
// (interleaved with any number of steps of y), so the shortest bad run has
// n steps.
Problem deep(int n) {
  return problem("x, y", "q, err",
                 transition("incx", "q", "q", "x < 1000", "x' = x + 1") +
                     transition("incy", "q", "q", "y < 1000", "y' = y + 2") +
                     transition("fail", "q", "err", "x >= " + std::to_string(n - 1), ""),
                 "state = q && x = 0 && y = 0", "state = err");
}

// The same counters without a bad run: err needs x > y + 1000.
Problem none() {
  return problem("x, y", "q, err",
                 transition("incx", "q", "q", "x < 1000", "x' = x + 1") +
                     transition("incy", "q", "q", "y < 1000", "y' = y + 2") +
                     transition("fail", "q", "err", "x > y + 1000", ""),
                 "state = q && x = 0 && y = 0", "state = err");
}

void run_search(benchmark::State& state, const Problem& p, BmcStatus expected) {
  BmcOptions o;
  o.max_depth = static_cast<int>(state.range(0));
  std::uint64_t work = 0;
  for (auto _ : state) {
    BmcStats stats;
    BmcResult r = find_run(p.graph, nullptr, p.from, p.to, o, &stats);
    if (r.status != expected) {
      state.SkipWithError(("unexpected result: " + r.reason).c_str());
      return;
    }
    work = 0;
    for (auto w : stats.work_per_depth) work += w;
  }
  state.counters["solver_work"] = static_cast<double>(work);
}

void BM_BmcDeepRun(benchmark::State& state) {
  const Problem p = deep(static_cast<int>(state.range(0)));
  run_search(state, p, BmcStatus::Found);
}
BENCHMARK(BM_BmcDeepRun)->Arg(5)->Arg(10)->Arg(20)->Arg(30)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_BmcNoRun(benchmark::State& state) {
  const Problem p = none();
  run_search(state, p, BmcStatus::NoRun);
}
BENCHMARK(BM_BmcNoRun)->Arg(5)->Arg(10)->Arg(20)->Arg(30)->Arg(40)->Unit(benchmark::kMillisecond);

// The literature models checked with zones and the search: the time per
// model is the inverse of items_per_second.
void BM_LiteratureWithSearch(benchmark::State& state) {
  namespace fs = std::filesystem;
  const char* env = std::getenv("TALLY_CORPUS_DIR");
  fs::path root = env ? fs::path(env) : fs::path(TALLY_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::vector<fs::path> paths;
  if (fs::is_directory(root / "fast-published" / "literature"))
    for (const auto& e : fs::directory_iterator(root / "fast-published" / "literature"))
      if (e.path().extension() == ".fst") paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    state.SkipWithError("corpus folder absent");
    return;
  }
  std::vector<std::string> texts;
  for (const auto& p : paths) texts.push_back(read_file(p.string()));
  CheckSettings settings;
  settings.analysis = {3, 1};
  CheckSink sink;
  std::size_t properties = 0;
  sink.property = [&](const PropertyResult&) { ++properties; };
  sink.print = [](const PrintRecord&) {};
  for (auto _ : state) {
    for (const std::string& text : texts) {
      auto model = fast::compile_published(text, "m.fst");
      auto d = make_check_domain("zones");
      check_model(model, *d, settings, smt_searcher(), Deadline(), sink);
    }
  }
  benchmark::DoNotOptimize(properties);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_LiteratureWithSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
