// The strategy evaluation on small models, one per dialect feature and per
// strategy construct: the verdicts, the reasons that matter and the prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify/search.hpp"

namespace tally::verify {
namespace {

// Collects what check_model hands to its sink during one run, so that a test can compare it
// afterwards. The two strings stay empty unless their callback delivers something.
struct Outcome {
  std::vector<PropertyResult> properties;
  std::vector<PrintRecord> prints;
  std::string listing;
  std::string no_invariants;
};

// Compiles the text, evaluates its strategy and returns what the sink received. Model, domain and
// sink are built anew for each call, so no Outcome carries over to another test. Exceptions are
// not caught here: StrategyErrorsNameTheirPlace relies on a SourceError passing through.
Outcome check(const std::string& text, const std::string& domain = "zones", bool invariants = false,
              AnalysisSettings analysis = {3, 1}) {
  fast::PublishedModel model = fast::compile_published(text, "m.fst");
  auto d = make_check_domain(domain);
  Outcome out;
  CheckSink sink;
  // The callbacks hold a reference to the local out, so they may run only while this function
  // does. Properties are appended as they are reported, and the expected verdict strings depend on
  // that order.
  sink.property = [&](const PropertyResult& p) { out.properties.push_back(p); };
  sink.print = [&](const PrintRecord& p) { out.prints.push_back(p); };
  // Only the text is kept, not the records. It is assigned, not appended, so a second report would
  // replace the first.
  sink.invariants = [&](const std::string& listing, const std::vector<InvariantRecord>&) { out.listing = listing; };
  sink.no_invariants = [&](const std::string& why) { out.no_invariants = why; };
  CheckSettings settings;
  settings.analysis = analysis;
  settings.invariants = invariants;
  // With no_search instead of a search such as smt_search, the expected verdict for a region that
  // runs do reach, such as state = done in the counter, is unknown and not violated.
  check_model(model, *d, settings, no_search, Deadline(), sink);
  return out;
}

// Keeps the order of reporting and puts a space after each entry, the last one too, so expected
// strings must end in a space. Without properties the result is empty.
std::string verdicts(const Outcome& o) {
  std::string s;
  for (const auto& p : o.properties) s += p.name + "=" + std::string(verdict_text(p.verdict.kind)) + " ";
  return s;
}

// The order of the states in a print or a listing follows the layout of
// the graph's tables, which depends on the symbols interned before in the
// same process: the texts are compared sorted.
std::string prints(const Outcome& o) {
  std::vector<std::string> lines;
  for (const auto& p : o.prints) lines.push_back(std::to_string(p.line) + ":" + p.text + "|");
  std::sort(lines.begin(), lines.end());
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

// Cuts the text after each newline, sorts the pieces and joins them again; an empty text stays
// empty. For "b\na\n" the first piece leaves from at 2 and the second at 4, the size of the text,
// which ends the loop.
std::string sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    lines.push_back(text.substr(from, nl - from + 1));
    from = nl + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

// A counter from 0 to 10 at `loop`, then `done`.
const std::string kCounter = R"(model counter {
  var x;
  states start, loop, done;
  transition enter := { from := start; to := loop; guard := true; action := x' = 0; };
  transition step := { from := loop; to := loop; guard := x < 10; action := x' = x + 1; };
  transition leave := { from := loop; to := done; guard := x >= 10; action := ; };
}
strategy prelude { Transitions all := {enter, step, leave};
)";

// One model with its expected results. The verdicts are in the order of reporting, the prints in
// the sorted order that prints() gives.
struct Case {
  const char* what;
  std::string model;     // with its strategy
  std::string verdicts;  // "name=verdict " per property, in order
  std::string prints;    // "line:text|" per print
};

TEST(CheckModel, VerdictsAndPrintsOfSmallModels) {
  const std::vector<Case> cases = {
      {"bad regions are checked from init; an empty action is no command", kCounter + R"(
  Region init := {state = start};
  Region bad := {state = done && x > 10};
  Region bad_low := {state != start && x < 0};
  Region bad_high := {state = done && x >= 10};
})", "bad=proved bad_low=proved bad_high=unknown ", ""},
      {"block comments between any two tokens", R"(/* a model */ model m /* name */ {
  var /* x */ x;
  states /* one
  state */ q;
  transition t := { from := q; to := q; guard := x < 3 /* bound */; action := x' = x + 1; };
}
strategy s { Region init := {state = q && x = 0}; Region bad := {x > 3}; })",
       "bad=proved ", ""},
      {"!= in a guard is < or >", R"(model m {
  var x;
  states q, r;
  transition t := { from := q; to := r; guard := x != 0; action := ; };
}
strategy s { Region init := {state = q && x = 0}; Region bad := {state = r}; })",
       "bad=proved ", ""},
      {"!= in a region", R"(model m {
  var x;
  states q;
  transition t := { from := q; to := q; guard := x < 5; action := x' = x + 1; };
}
strategy s { Region init := {state = q && x = 0}; Region bad := {state != q || x > 5}; })",
       "bad=proved ", ""},
      {"TRUE and FALSE as guards", R"(model m {
  var x;
  states q, r, e;
  transition t := { from := q; to := r; guard := TRUE; action := x' = 1; };
  transition u := { from := r; to := e; guard := FALSE; action := ; };
}
strategy s { Region init := {state = q && x = 0}; Region bad := {state = e}; Region bad2 := {state = r && x = 1}; })",
       "bad=proved bad2=unknown ", ""},
      {"without a region init nothing is known", kCounter + R"( Region bad := {state = done}; })",
       "bad=unknown ", ""},
      {"an if proved runs its then branch only", kCounter + R"(
  Region init_unforg := {state = start};
  Transitions t := {enter, step, leave};
  Region reach := post*(init_unforg, t);
  Region bad := {state = done && x > 10};
  if isEmpty(reach && bad) then print("safe: the counter stops at ten"); else print("unsafe"); endif
})", "line 14=proved ", "14:safe: the counter stops at ten|"},
      {"an undecided if runs neither branch", kCounter + R"(
  Region init := {state = start};
  Region reach := post*(init, all);
  if isEmpty(reach && {state = done}) then print("never done"); else print("done"); endif
})", "line 12=unknown ", ""},
      {"post* over a subset of the transitions", kCounter + R"(
  Region init := {state = start};
  Transitions no_leave := {enter, step};
  if isEmpty(post*(init, no_leave) && {state = done}) then print("never done"); endif
})", "line 12=proved ", "12:never done|"},
      {"subSet and eqSet", kCounter + R"(
  Region init := {state = start};
  Region reach := post*(init, all);
  if subSet(reach, {x >= 0 || state = start}) then print("nonnegative"); endif
  if subSet(reach, {x >= 1}) then print("positive"); endif
  if eqSet({x >= 0 && x <= 3}, {0 <= x && !(x > 3)}) then print("same"); endif
})", "line 12=proved line 13=unknown line 14=proved ", "12:nonnegative|14:same|"},
      {"the complement of a guard region is exact", kCounter + R"(
  Region init := {state = start};
  Region inside := {x >= 0 && x <= 10};
  if isEmpty(post*(init, all) && !inside && !{state = start}) then print("within"); endif
})", "line 12=proved ", "12:within|"},
      {"the complement of post* is not known", kCounter + R"(
  Region init := {state = start};
  if isEmpty(!post*(init, all) && {state = loop && x = 20}) then print("wrong"); endif
})", "line 11=unknown ", ""},
      {"pre* is not decided", kCounter + R"(
  Region init := {state = start};
  if isEmpty(pre*({state = done}, all) && init) then print("wrong"); endif
})", "line 11=unknown ", ""},
      {"conditions: and, or, !, =, true, false, named conditions", kCounter + R"(
  Region init := {state = start};
  Region reach := post*(init, all);
  boolean safe := isEmpty(reach && {state != start && x > 10});
  boolean open := isEmpty(reach && {state = done});
  if safe and true then print("a"); endif
  if open or safe then print("b"); endif
  if !(safe) then print("c"); endif
  if safe = true then print("d"); endif
  if false or open then print("e"); endif
  if false and open then print("f"); else print("g"); endif
})", "line 14=proved line 15=proved line 16=violated line 17=proved line 18=unknown line 19=violated ",
       "14:a|15:b|17:d|19:g|"},
      {"ifs in a branch that does not run are reported undecided", kCounter + R"(
  Region init := {state = start};
  if isEmpty(init) then
    Region r := {x = 1};
    if isEmpty(r) then print("x"); endif
  else
    print("init is not empty: no run needed, the guard has a solution");
  endif
})", "line 11=unknown line 13=unknown ", ""},
      {"setMaxState and setMaxAcc are accepted; the bound of post* is ignored", kCounter + R"(
  setMaxState(0);
  setMaxAcc(100);
  Region init := {state = start};
  if isEmpty(post*(init, all, 3) && {state != start && x > 10}) then print("bounded"); endif
})", "line 13=proved ", "13:bounded|"},
      {"a region with state atoms in a disjunction", kCounter + R"(
  Region init := {(state = start && x = 5) || (state = loop && x = 3)};
  Region bad := {(state = loop && x > 10) || (state = done && x < 10)};
})", "bad=proved ", ""},
  };
  for (const Case& c : cases) {
    // Names the row in the output of a failure, since all rows share the same two checks.
    SCOPED_TRACE(c.what);
    Outcome o = check(c.model);
    EXPECT_EQ(verdicts(o), c.verdicts);
    EXPECT_EQ(prints(o), c.prints);
  }
}

// The reason has to name a state and the values there. step stops at x = 10 and leave needs x >=
// 10, so 10 is the one value left at done.
TEST(CheckModel, UnknownSaysWhereTheRegionMayBeMet) {
  Outcome o = check(kCounter + "Region init := {state = start}; Region bad := {state = done}; }");
  // An ASSERT, because the next lines index properties[0] and must not run on an empty vector.
  ASSERT_EQ(o.properties.size(), 1u);
  EXPECT_EQ(o.properties[0].verdict.reason, "the region may meet at done: x = 10");
  EXPECT_EQ(o.properties[0].verdict.method, "zones");
  Outcome pre = check(kCounter + "Region init := {state = start};\n"
                                 "if isEmpty(pre*(init, step)) then print(\"x\"); endif }");
  ASSERT_EQ(pre.properties.size(), 1u);
  // Looks for a fragment only, so the rest of the message may change without breaking the test.
  EXPECT_NE(pre.properties[0].verdict.reason.find("backward reachability not supported"), std::string::npos);
}

// A printed region gives one record per state, each with the line of its print statement, while a
// quoted text gives a single record.
TEST(CheckModel, PrintOfARegionShowsEachState) {
  Outcome o = check(kCounter + R"(
  Region init := {state = start};
  Region reach := post*(init, all);
  Region g := {state = loop && x > 2};
  print(reach);
  print(g);
  print("text");
})");
  EXPECT_EQ(prints(o),
            "13:reach at done: x = 10|13:reach at loop: x >= 0, 10 >= x|13:reach at start|"
            "14:g at loop: x > 2|15:text|");
}

// Asks for the listing through the third argument of check, which is off by default.
TEST(CheckModel, InvariantsAreTheListingOfTally) {
  Outcome o = check(kCounter + "Region init := {state = start}; }", "zones", true);
  // enter sets x to 0, and step keeps it at 10 or below, which bounds loop; leaving needs x >= 10,
  // which fixes done at 10.
  EXPECT_EQ(sorted_lines(o.listing), "  { done : x = 10 }\n  { loop : x >= 0, 10 >= x }\n  { start :  }\n");
  // Without a region named init there are no initial states to start from: the listing stays empty
  // and the reason arrives through the other callback.
  Outcome none = check(kCounter + "Region bad := {x > 0}; }", "zones", true);
  EXPECT_EQ(none.listing, "");
  EXPECT_EQ(none.no_invariants, "no region 'init' gives the initial states");
}

// The same syntax must be accepted under another domain, though with weaker results: zones proves
// this bad region in the table above, while multisets leaves it unknown. bad_start is met by init
// itself, as x is free at start.
TEST(CheckModel, MultisetsReadTheSameModels) {
  Outcome o = check(kCounter + R"(
  Region init := {state = start};
  Region bad := {state = done && x > 10};
  Region bad_start := {state = start && x = 1};
})", "multisets");
  EXPECT_EQ(verdicts(o), "bad=unknown bad_start=unknown ");
}

TEST(CheckModel, StrategyErrorsNameTheirPlace) {
  struct ErrorCase {
    std::string strategy;
    std::int64_t line, column;
    std::string message;
  };
  const std::vector<ErrorCase> cases = {
      {"\n  Region r := undefined_region;\n}", 10, 14, "region 'undefined_region' not defined"},
      {"\n  Region r := post*({x = 0}, nothing);\n}", 10, 14, "transitions 'nothing' not defined"},
      {"\n  if c then print(\"x\"); endif\n}", 10, 5, "condition 'c' not defined"},
      {"\n  print(nowhere);\n}", 10, 2, "region 'nowhere' not defined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strategy);
    try {
      check(kCounter + c.strategy);
      // Reached only if check returns normally; without it a strategy that is wrongly accepted
      // would pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const fast::SourceError& e) {
      EXPECT_EQ(e.place().line, c.line);
      EXPECT_EQ(e.place().column, c.column);
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace tally::verify
