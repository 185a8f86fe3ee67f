// The verification tasks of c_tasks/: small C programs in the style of the
// loop categories of verification benchmarks, each with its expected verdict
// in its name (NAME_true.c: no assertion fails and no error call is
// reached; NAME_false.c: some run fails). The checker must never contradict
// the expected verdict, and every false task here has its bug within the
// default search depth, so it must be found. Both domains are tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/c/c_published.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_program.hpp"
#include "verify/replay.hpp"
#include "verify/report.hpp"
#include "verify/run_output.hpp"
#include "verify/smt_search.hpp"

namespace tally::verify {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> tasks() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(fs::path(TALLY_SOURCE_DIR) / "tests" / "verify" / "c_tasks")) {
    if (e.path().extension() == ".c") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Outcome {
  std::vector<PropertyResult> properties;
};

Outcome check(const fs::path& file, const std::string& domain_name) {
  c::PublishedProgram program = c::compile_published_file(file.string());
  std::unique_ptr<CheckDomain> domain = make_check_domain(domain_name);
  CheckSettings settings;
  settings.analysis.widening = 3;
  settings.analysis.descending = 1;
  settings.depth = 30;
  Outcome out;
  CheckSink sink;
  sink.property = [&](const PropertyResult& p) { out.properties.push_back(p); };
  Deadline none;
  check_program(program, *domain, settings, smt_search, none, sink);
  // Every run reported replays on the graph and is a run of the C program.
  for (const PropertyResult& p : out.properties) {
    if (p.verdict.kind != VerdictKind::Violated) continue;
    EXPECT_TRUE(p.verdict.run.has_value()) << file << " " << p.name;
    if (!p.verdict.run) continue;
    ExactRegion to;
    const c::CProperty* prop = nullptr;
    for (const c::CProperty& q : program.properties) {
      if (q.name == p.name) prop = &q;
    }
    EXPECT_NE(prop, nullptr) << file << " " << p.name;
    if (!prop) continue;
    to.states.emplace(prop->error_state, Guard::make_true());
    ExactRegion from;
    from.states.emplace(init_symbol(), Guard::make_true());
    EXPECT_EQ(replay(program.graph, nullptr, from, to, *p.verdict.run), std::nullopt) << file << " " << p.name;
    EXPECT_FALSE(c_run_fault(program, *p.verdict.run).has_value()) << file << " " << p.name;
  }
  return out;
}

bool expected_true(const fs::path& file) {
  std::string stem = file.stem().string();
  return stem.size() > 5 && stem.compare(stem.size() - 5, 5, "_true") == 0;
}

TEST(CTasks, NamesTellTheExpectedVerdict) {
  std::vector<fs::path> all = tasks();
  ASSERT_FALSE(all.empty());
  for (const fs::path& f : all) {
    std::string stem = f.stem().string();
    bool is_false = stem.size() > 6 && stem.compare(stem.size() - 6, 6, "_false") == 0;
    EXPECT_TRUE(expected_true(f) || is_false) << f;
  }
}

class CTasksWith : public ::testing::TestWithParam<std::string> {};

TEST_P(CTasksWith, VerdictsNeverContradictTheTaskAndFalseTasksAreFound) {
  for (const fs::path& f : tasks()) {
    SCOPED_TRACE(f.filename().string());
    Outcome o = check(f, GetParam());
    ASSERT_FALSE(o.properties.empty()) << f;
    bool violated = false;
    for (const PropertyResult& p : o.properties) violated = violated || p.verdict.kind == VerdictKind::Violated;
    if (expected_true(f)) {
      EXPECT_FALSE(violated) << f;
    } else {
      EXPECT_TRUE(violated) << f;
    }
  }
}

TEST(CTasks, TraceStepsShowTheirPlace) {
  c::PublishedProgram p = c::compile_published_file(
      (fs::path(TALLY_SOURCE_DIR) / "tests" / "verify" / "c_tasks" / "goto_error_false.c").string());
  std::unique_ptr<CheckDomain> domain = make_check_domain("zones");
  CheckSettings settings;
  settings.depth = 30;
  std::vector<PropertyResult> found;
  CheckSink sink;
  sink.property = [&](const PropertyResult& r) { found.push_back(r); };
  Deadline none;
  check_program(p, *domain, settings, smt_search, none, sink);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(found[0].verdict.run.has_value());
  const verify::Run& run = *found[0].verdict.run;
  EXPECT_EQ(run.steps.front().line, 0);  // init
  EXPECT_EQ(run.steps.back().line, 24);  // the error state of reach_error()
  std::string text = run_text(run, "goto_error_false.c");
  EXPECT_NE(text.find(" error1 (goto_error_false.c:24): x = "), std::string::npos) << text;
  EXPECT_NE(text.find(" main.ERROR: (goto_error_false.c:23)"), std::string::npos) << text;
  EXPECT_EQ(to_json(run)["steps"].back()["line"], 24);
}

INSTANTIATE_TEST_SUITE_P(Domains, CTasksWith, ::testing::ValuesIn(domain_names()));

}  // namespace
}  // namespace tally::verify
