// Every property of the literature sample that the analysis, alone or with
// k-induction over its invariants, proves holds on concrete runs: random
// walks of the plain interpreter from starts in the region init never meet
// the region bad. Fixed seed, fixed counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "frontends/fast/fast_regions.hpp"
#include "support/read_file.hpp"
#include "verify/bmc.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify/induction.hpp"
#include "verify/replay.hpp"
#include "verify/smt_search.hpp"

namespace tally::verify {
namespace {

namespace fs = std::filesystem;

// TALLY_CORPUS_DIR, when the build defines it, names the corpus folder; otherwise the path leads
// to a folder beside the source tree. Neither path is checked here, so the caller has to test that
// the directory exists.
fs::path literature() {
#ifdef TALLY_CORPUS_DIR
  return fs::path(TALLY_CORPUS_DIR) / "fast-published" / "literature";
#else
  return fs::path(TALLY_SOURCE_DIR) / ".." / "shared" / "corpus" / "fast-published" / "literature";
#endif
}

// Gathers the guard regions defined under the name into one condition per state. Definitions of
// other kinds are passed over, so a name without a guard region gives an empty result, and the
// test then leaves the model out.
ExactRegion region(const fast::PublishedModel& m, const char* name) {
  ExactRegion r;
  for (const auto& ins : m.program.strategy.instructions) {
    if (ins.kind != fast::Instruction::Kind::Define || ins.definition.kind != fast::Definition::Kind::DefRegion ||
        Symbol::to_string(ins.definition.name) != name || ins.definition.region->kind != fast::Region::Kind::Guard)
      continue;
    for (auto& [q, g] : fast::split_by_state(ins.definition.region->guard, m.program.model.states,
                                             m.program.model.variables))
      r.states.emplace(q, std::move(g));
  }
  return r;
}

// The searcher's proofs without its runs: the same proved verdicts (the
// search proves nothing itself), without the search's cost.
std::optional<SearchAnswer> induction_only(const SearchQuery& q) {
  InductionOptions o;
  o.max_k = kInductionBound;
  const TransitionFilter* filter = q.transitions ? &*q.transitions : nullptr;
  InductionResult r = prove_by_induction(q.program, filter, q.from, q.to, q.invariants, o);
  // Only a proof is an answer; each other status of the induction comes back as no answer at all.
  if (r.status != InductionStatus::Proved) return std::nullopt;
  SearchAnswer a;
  a.kind = SearchAnswer::Kind::Proof;
  a.method = "k-induction";
  a.reason = r.reason;
  return a;
}

// True once a property named bad is proved under this domain, by the analysis itself or by the
// induction over its invariants. A later property of the same name does not clear the flag.
bool proved_bad(const fast::PublishedModel& m, const std::string& domain) {
  auto d = make_check_domain(domain);
  bool proved = false;
  CheckSink sink;
  sink.property = [&](const PropertyResult& p) {
    if (p.name == "bad" && p.verdict.kind == VerdictKind::Proved) proved = true;
  };
  sink.print = [](const PrintRecord&) {};
  CheckSettings settings;
  settings.analysis = {3, 1};  // tally-check's defaults
  check_model(m, *d, settings, induction_only, Deadline(), sink);
  return proved;
}

// satisfies has three outcomes: a condition it cannot decide, such as one over a variable without
// a value, counts as outside, and so does a state the region does not list.
bool in(const ExactRegion& r, Symbol q, const Valuation& v) {
  auto it = r.states.find(q);
  return it != r.states.end() && satisfies(it->second, v) == true;
}

TEST(LiteratureSimulation, ProvedRegionsAreNeverReached) {
  const fs::path dir = literature();
  if (!fs::is_directory(dir))
    GTEST_SKIP() << "no corpus at " << dir << " (configure with -DTALLY_CORPUS_DIR=FOLDER to run this test)";
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".fst") files.push_back(e.path());
  // The order of a directory listing is unspecified, and the files draw from one generator in
  // turn. Without the sort the fixed seed would not give the same walks again.
  std::sort(files.begin(), files.end());
  std::mt19937 rng(2026);
  int proved = 0;
  long steps = 0;
  for (const fs::path& file : files) {
    fast::PublishedModel m = fast::compile_published(read_file(file.string()), file.filename().string());
    const ExactRegion init = region(m, "init"), bad = region(m, "bad");
    if (init.states.empty() || bad.states.empty()) continue;
    if (!proved_bad(m, "zones") && !proved_bad(m, "multisets")) continue;
    ++proved;
    // A start from the solver, then starts around it that are in init too.
    BmcOptions o;
    // With init as both start and target, a run of 0 steps is enough: its single configuration is
    // a point of init.
    o.max_depth = 0;
    BmcResult start = find_run(m.graph, nullptr, init, init, o);
    ASSERT_EQ(start.status, BmcStatus::Found) << file;
    const RunStep first = start.run->steps[0];
    std::vector<Valuation> starts{first.values};
    // At most 200 draws for at most 12 starts, the solver's included. Each scalar is redrawn with
    // even odds; the state and the arrays stay. A narrow init may leave the solver's start alone.
    for (int tries = 0; tries < 200 && starts.size() < 12; ++tries) {
      Valuation v = first.values;
      for (auto& [x, value] : v.scalars)
        if (rng() % 2) value = std::uniform_int_distribution<int>(-3, 40)(rng);
      if (in(init, first.state, v)) starts.push_back(v);
    }
    for (const Valuation& s : starts) {
      for (int walk = 0; walk < 4; ++walk) {
        Symbol q = first.state;
        Valuation v = s;
        for (int step = 0; step < 300; ++step) {
          // The check comes before the step, so the start is tested too, as step 0.
          ASSERT_FALSE(in(bad, q, v)) << file << ": proved, but a run of " << step << " steps reaches bad";
          std::vector<std::pair<Symbol, Valuation>> next;
          for (Symbol t : m.graph.graph.succhedge(q)) {
            const Transition& attr = m.graph.graph.attrhedge(t);
            std::vector<Integer> choices;
            // successor gives nothing when it gets fewer values for ? than the transition meets,
            // and the transition would then look disabled.
            for (std::size_t i = choices_met(attr); i > 0; --i)
              choices.push_back(std::uniform_int_distribution<int>(-20, 40)(rng));
            if (auto w = successor(attr, v, choices)) next.emplace_back(m.graph.graph.succvertex(t).at(0), *w);
          }
          if (next.empty()) break;
          auto& [to, w] = next[std::uniform_int_distribution<std::size_t>(0, next.size() - 1)(rng)];
          q = to;
          v = std::move(w);
          ++steps;
        }
      }
    }
  }
  // The test has teeth: properties are proved and the walks go somewhere.
  EXPECT_GE(proved, 8);
  EXPECT_GT(steps, 10000);
}

}  // namespace
}  // namespace tally::verify
