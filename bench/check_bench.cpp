// tally-check's work per published model: reading the model in the
// published dialect and evaluating its strategy with a domain (no process,
// no output). One benchmark per corpus folder and domain; the figure is the
// time per model of the folder: the inverse of items_per_second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "support/read_file.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify/search.hpp"

namespace {

namespace fs = std::filesystem;

// Returns the texts of the folder's .fst files, read up front so that file access stays out of the
// timed loop. TALLY_CORPUS_DIR, when set, replaces the default corpus root. A folder that does not
// exist gives an empty vector instead of the exception a directory_iterator would throw, and the
// caller turns that into a skipped benchmark. The paths are sorted because directory iteration has
// no specified order.
std::vector<std::string> models(const std::string& folder) {
  const char* env = std::getenv("TALLY_CORPUS_DIR");
  fs::path root = env ? fs::path(env) : fs::path(TALLY_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::vector<std::string> texts;
  std::vector<fs::path> paths;
  if (fs::is_directory(root / "fast-published" / folder)) {
    for (const auto& e : fs::directory_iterator(root / "fast-published" / folder))
      if (e.path().extension() == ".fst") paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) texts.push_back(tally::read_file(p.string()));
  return texts;
}

void check_folder(benchmark::State& state, const std::string& folder, const std::string& domain) {
  const std::vector<std::string> texts = models(folder);
  if (texts.empty()) {
    // Reached also when the folder exists but holds no .fst file. Returning here keeps an empty
    // run from being reported as a very fast one.
    state.SkipWithError("corpus folder absent");
    return;
  }
  tally::verify::CheckSettings settings;
  settings.analysis = {3, 1};
  settings.invariants = true;
  tally::verify::CheckSink sink;
  // The callbacks only count what the checker reports, so no output is formatted. The count runs
  // on over all iterations and is no figure per model.
  std::size_t events = 0;
  sink.property = [&](const tally::verify::PropertyResult&) { ++events; };
  sink.print = [&](const tally::verify::PrintRecord&) { ++events; };
  sink.invariants = [&](const std::string&, const std::vector<tally::verify::InvariantRecord>&) { ++events; };
  sink.no_invariants = [&](const std::string&) { ++events; };
  for (auto _ : state) {
    for (const std::string& text : texts) {
      // The model is compiled and the domain created again for each text, so both costs are part
      // of the time per model. No search is passed to the check, which leaves the evaluation of
      // the strategy.
      auto model = tally::fast::compile_published(text, "m.fst");
      auto d = tally::verify::make_check_domain(domain);
      tally::verify::check_model(model, *d, settings, tally::verify::no_search, tally::verify::Deadline(), sink);
    }
  }
  benchmark::DoNotOptimize(events);
  // One item is one model: 5 iterations over a folder of 40 texts count as 200 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

void BM_CheckKoatZones(benchmark::State& s) { check_folder(s, "KoAT-raw", "zones"); }
void BM_CheckKoatMultisets(benchmark::State& s) { check_folder(s, "KoAT-raw", "multisets"); }
void BM_CheckLiteratureZones(benchmark::State& s) { check_folder(s, "literature", "zones"); }
void BM_CheckLiteratureMultisets(benchmark::State& s) { check_folder(s, "literature", "multisets"); }

BENCHMARK(BM_CheckKoatZones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckKoatMultisets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckLiteratureZones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckLiteratureMultisets)->Unit(benchmark::kMillisecond);

}  // namespace
