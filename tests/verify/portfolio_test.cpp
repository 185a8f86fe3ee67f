// The portfolio of domains: each property is decided by the cheapest domain
// that can, the later passes keep what the earlier ones decided (verdicts
// and the branches of conditions), their events replace the earlier ones
// after a restart, and the three domains together prove what none proves
// alone.
#include "verify/portfolio.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify/search.hpp"
#include "verify/smt_search.hpp"

namespace tally::verify {
namespace {

struct Outcome {
  std::vector<PropertyResult> properties;  // the last pass's
  std::vector<std::string> prints;
  int restarts = 0;
  std::string listed;  // the domain of the invariants
  std::string listing;
};

Outcome run(const std::string& text, const Searcher& search = no_search, bool invariants = false,
            const Deadline& deadline = Deadline()) {
  fast::PublishedModel model = fast::compile_published(text, "m.fst");
  Outcome out;
  PortfolioSink sink;
  sink.sink.property = [&](const PropertyResult& p) { out.properties.push_back(p); };
  sink.sink.print = [&](const PrintRecord& p) { out.prints.push_back(std::to_string(p.line) + ": " + p.text); };
  sink.sink.invariants = [&](const std::string& listing, const std::vector<InvariantRecord>&) { out.listing = listing; };
  sink.sink.no_invariants = [](const std::string&) {};
  sink.restart = [&] {
    ++out.restarts;
    out.properties.clear();
    out.prints.clear();
    out.listing.clear();
  };
  sink.invariants_domain = [&](const std::string& d) { out.listed = d; };
  CheckSettings settings;
  settings.analysis = {3, 1};
  settings.invariants = invariants;
  auto pass = [&](CheckDomain& d, const CheckSettings& s, const Searcher& with, const CheckSink& to) {
    check_model(model, d, s, with, deadline, to);
  };
  check_portfolio(pass, settings, search, deadline, sink);
  return out;
}

// A model whose state `q` counts x up from 0 to 10 (zones bound it) with
// s := s + 1 and t := t - 1 (octagons see s + t = 10), and u := u + 2,
// w := w + 1 (polyhedra see u = 2w); the state `g` runs gonnord's loop
// (zones bound y by 1, the convex domains lose the bound at the widening).
const std::string kModel = R"(model m {
  var x, s, t, u, w, y;
  states q, g;
  transition step := { from := q; to := q; guard := x < 10;
                       action := x' = x + 1, s' = s + 1, t' = t - 1, u' = u + 2, w' = w + 1; };
  transition t1 := { from := g; to := g; guard := x >= 0; action := x' = x + 1; };
  transition t2 := { from := g; to := g; guard := x = 0; action := x' = x + 1, y' = y + 1; };
}
strategy s {
  Region init := {(state = q && x = 0 && s = 0 && t = 10 && u = 0 && w = 0) || (state = g && x = 0 && y = 0)};
)";

TEST(Portfolio, EachPropertyByTheCheapestDomainThatProvesIt) {
  struct Case {
    const char* bad;
    const char* verdict;
    const char* reason;
    int restarts;
  } cases[] = {
      {"{state = q && x > 10}", "proved", "by zones", 0},
      {"{state = q && s + t > 10}", "proved", "by octagons", 1},
      {"{state = q && u > 2w}", "proved", "by polyhedra", 2},
      {"{state = g && y > 1}", "proved", "by zones", 0},
      // Zones at g, polyhedra at q: only the three together.
      {"{(state = g && y > 1) || (state = q && u > 2w)}", "proved", "by zones+octagons+polyhedra", 3},
      // Reachable: no domain proves it, and no search runs here.
      {"{state = q && x = 3}", "unknown", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    Outcome o = run(kModel + "  Region bad := " + c.bad + ";\n}\n");
    ASSERT_EQ(o.properties.size(), 1u);
    EXPECT_EQ(verdict_text(o.properties[0].verdict.kind), c.verdict);
    if (std::string(c.reason).size()) {
      EXPECT_EQ(o.properties[0].verdict.reason, c.reason);
    }
    EXPECT_EQ(o.restarts, c.restarts);
  }
}

TEST(Portfolio, LaterPassesKeepWhatEarlierOnesDecided) {
  // bad1 only zones prove (the convex domains lose y <= 1 at g); bad2 only
  // polyhedra. The last pass reports both, and the branches of both
  // conditions ran.
  Outcome o = run(kModel + R"(  Transitions all := {step, t1, t2};
  Region reach := post*(init, all);
  if isEmpty(reach && {state = g && y > 1}) then print("y stays small"); endif
  if isEmpty(reach && {state = q && u > 2w}) then print("u is twice w"); else print("no"); endif
}
)");
  ASSERT_EQ(o.properties.size(), 2u);
  EXPECT_EQ(o.properties[0].verdict.kind, VerdictKind::Proved);
  EXPECT_EQ(o.properties[0].verdict.reason, "by zones");
  EXPECT_EQ(o.properties[1].verdict.kind, VerdictKind::Proved);
  EXPECT_EQ(o.properties[1].verdict.reason, "by polyhedra");
  EXPECT_EQ(o.prints, (std::vector<std::string>{"13: y stays small", "14: u is twice w"}));
  EXPECT_EQ(o.restarts, 2);
}

TEST(Portfolio, PropertiesThatShareANameAreCheckedAfreshByEachPass) {
  // Two ifs on one line are both "line 13": zones prove the first, the
  // second is reachable. Its verdict must not come from the first's.
  Outcome o = run(kModel + R"(  Transitions all := {step, t1, t2};
  Region reach := post*(init, all);
  if isEmpty(reach && {state = g && y > 1}) then print("a"); endif if isEmpty(reach && {state = q && x = 3}) then print("b"); endif
}
)");
  ASSERT_EQ(o.properties.size(), 2u);
  EXPECT_EQ(o.properties[0].name, o.properties[1].name);
  EXPECT_EQ(o.properties[0].verdict.kind, VerdictKind::Proved);
  EXPECT_EQ(o.properties[1].verdict.kind, VerdictKind::Unknown);
  EXPECT_EQ(o.prints, (std::vector<std::string>{"13: a"}));
}

TEST(Portfolio, InvariantsOfTheLastDomainTried) {
  const std::string zones_enough = kModel + "  Region bad := {state = q && x > 10};\n}\n";
  Outcome z = run(zones_enough, no_search, true);
  EXPECT_EQ(z.listed, "zones");
  EXPECT_NE(z.listing.find("10 >= x"), std::string::npos) << z.listing;
  const std::string needs_all = kModel + "  Region bad := {state = q && x = 3};\n}\n";
  Outcome p = run(needs_all, no_search, true);
  EXPECT_EQ(p.listed, "polyhedra");
  EXPECT_NE(p.listing.find("u = 2w"), std::string::npos) << p.listing;
}

TEST(Portfolio, TheSearchGoesDeepOnceAndNamesTheInvariantsOfItsProofs) {
  // What each pass asks of a search that finds nothing: the first pass
  // searches to the depth within a budget of work, the passes between at
  // depth 0, the last one to the depth without a budget of its own.
  std::vector<std::pair<std::int64_t, std::uint64_t>> asked;
  Searcher recording = [&](const SearchQuery& q) -> std::optional<SearchAnswer> {
    asked.emplace_back(q.max_depth, q.work);
    return std::nullopt;
  };
  Outcome nothing = run(kModel + "  Region bad := {state = q && x = 3};\n}\n", recording);
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].first, 30);
  EXPECT_GT(asked[0].second, 0u);
  for (std::size_t i : {1, 2}) EXPECT_EQ(asked[i].first, 0) << i;
  EXPECT_EQ(asked[3], (std::pair<std::int64_t, std::uint64_t>{30, 0}));
  EXPECT_EQ(nothing.restarts, 3);
  // A run of 3 steps reaches x = 3: the first pass finds it.
  Outcome o = run(kModel + "  Region bad := {state = q && x = 3};\n}\n", smt_search);
  ASSERT_EQ(o.properties.size(), 1u);
  EXPECT_EQ(o.properties[0].verdict.kind, VerdictKind::Violated);
  EXPECT_EQ(o.properties[0].verdict.method, "bmc");
  ASSERT_TRUE(o.properties[0].verdict.run.has_value());
  EXPECT_EQ(o.properties[0].verdict.run->steps.size(), 4u);
  EXPECT_EQ(o.restarts, 0);
  Outcome at_start = run(kModel + "  Region bad := {state = q && x = 0};\n}\n", smt_search);
  ASSERT_EQ(at_start.properties.size(), 1u);
  EXPECT_EQ(at_start.properties[0].verdict.kind, VerdictKind::Violated);
  EXPECT_EQ(at_start.restarts, 0);
  // s + t <= 10 is 1-inductive over the zones' invariants: k-induction
  // proves it in the first pass, and says whose invariants it assumed.
  Outcome k = run(kModel + "  Region bad := {state = q && s + t > 10};\n}\n", smt_search);
  ASSERT_EQ(k.properties.size(), 1u);
  EXPECT_EQ(k.properties[0].verdict.kind, VerdictKind::Proved);
  EXPECT_EQ(k.properties[0].verdict.method, "k-induction");
  EXPECT_EQ(k.properties[0].verdict.reason, "k-induction over the invariants of zones, k = 1");
  EXPECT_EQ(k.restarts, 0);
}

TEST(Portfolio, NoLaterPassOnceTimeIsOut) {
  // An expired deadline: the first pass reports (out of time), no other runs.
  Outcome o = run(kModel + "  Region bad := {state = q && u > 2w};\n}\n", no_search, false,
                  Deadline::after(std::chrono::duration<double>(0)));
  ASSERT_EQ(o.properties.size(), 1u);
  EXPECT_EQ(o.properties[0].verdict.kind, VerdictKind::Unknown);
  EXPECT_EQ(o.restarts, 0);
}

}  // namespace
}  // namespace tally::verify
