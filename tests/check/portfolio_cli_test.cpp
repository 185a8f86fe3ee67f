// tally-check's default, the portfolio of domains, as a user sees it: one
// line per property with the domain that proved it, the events of the last
// pass only, the invariants of the last domain tried; and the single
// domains still chosen by name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_check.hpp"

namespace tally::testing {
namespace {

// u = 2w holds at q, which only polyhedra see, and v = u - 2w is 0 at r
// (no k-induction over the zones' invariants shows it: they allow any u at
// q); x stays within 0..10, which zones see.
const char* kTwice = R"(model m {
  var x, u, w, v;
  states q, r;
  transition step := { from := q; to := q; guard := x < 10; action := x' = x + 1, u' = u + 2, w' = w + 1; };
  transition out := { from := q; to := r; guard := x >= 10; action := v' = u - 2w; };
}
strategy s {
  Region init := {state = q && x = 0 && u = 0 && w = 0};
  Transitions all := {step, out};
  Region reach := post*(init, all);
  if isEmpty(reach && {state = q && x > 10}) then print("x stays small"); endif
  if isEmpty(reach && {state = r && v != 0}) then print("v is 0"); endif
}
)";

TEST(CheckPortfolio, EachPropertyOnceWithTheDomainThatProvedIt) {
  Scratch s;
  s.write("twice.fst", kTwice);
  CheckRun r = run_check({"twice.fst"}, s);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "twice.fst:11: line 11: proved (by zones)\n"
            "twice.fst:11: x stays small\n"
            "twice.fst:12: line 12: proved (by polyhedra)\n"
            "twice.fst:12: v is 0\n"
            "1 file: 2 proved, 0 violated, 0 unknown\n");
  // A domain chosen by name is that domain alone.
  CheckRun zones = run_check({"--domain", "zones", "twice.fst"}, s);
  EXPECT_EQ(zones.status, 3);
  EXPECT_NE(zones.out.find("twice.fst:11: line 11: proved\n"), std::string::npos) << zones.out;
  EXPECT_NE(zones.out.find("twice.fst:12: line 12: unknown"), std::string::npos) << zones.out;
  CheckRun polyhedra = run_check({"--domain", "polyhedra", "twice.fst"}, s);
  EXPECT_EQ(polyhedra.status, 0) << polyhedra.out;
}

TEST(CheckPortfolio, JsonHoldsTheLastPassAndItsInvariants) {
  Scratch s;
  s.write("twice.fst", kTwice);
  CheckRun r = run_check({"--format", "json", "--invariants", "twice.fst"}, s);
  EXPECT_EQ(r.status, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  const auto& f = doc["files"][0];
  EXPECT_EQ(f["domain"], "auto");
  ASSERT_EQ(f["properties"].size(), 2u);
  EXPECT_EQ(f["properties"][0]["method"], "zones");
  EXPECT_EQ(f["properties"][1]["method"], "polyhedra");
  EXPECT_EQ(f["prints"].size(), 2u);
  bool q_listed = false;
  for (const auto& state : f["invariants"]) {
    if (state["state"] != "q") continue;
    q_listed = true;
    EXPECT_EQ(state["constraints"], (nlohmann::json{"x = w", "u = 2w", "w >= 0", "10 >= w"})) << state;
  }
  EXPECT_TRUE(q_listed) << f["invariants"];
  // The text names the domain of the listing.
  CheckRun text = run_check({"--invariants", "twice.fst"}, s);
  EXPECT_NE(text.out.find("twice.fst: invariants (polyhedra):\n"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace tally::testing
