// tally-check as a user runs it: its text and JSON output, its exit
// statuses, its errors, and files checked in parallel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_check.hpp"

namespace tally::testing {
namespace {

const char* kSafe = R"(/* a counter that stops at ten */
model counter {
  var x;
  states start, loop, done;
  transition enter := { from := start; to := loop; guard := true; action := x' = 0; };
  transition step := { from := loop; to := loop; guard := x < 10; action := x' = x + 1; };
  transition leave := { from := loop; to := done; guard := x >= 10; action := ; };
}
strategy s {
  Region init := {state = start};
  Region bad := {state = done && x != 10};
}
)";

// Each up adds 1 from x = 0, so x > 5 first holds at x = 6, after six steps. That length is what
// the tests rely on: the default search finds the run, while a depth of 5 stops one step short.
const char* kViolated = R"(model m {
  var x;
  states q;
  transition up := { from := q; to := q; guard := true; action := x' = x + 1; };
}
strategy s {
  Region init := {state = q && x = 0};
  Region reach := post*(init, up);
  if isEmpty(reach && {x > 5}) then print("small"); else print("large"); endif
}
)";

// x stays even: zones do not see it (x' = 2 y forgets x), no run reaches 7,
// and no k shows it.
const char* kUnknown = R"(model m {
  var x, y;
  states q;
  transition up := { from := q; to := q; guard := true; action := x' = x + 2; };
  transition jump := { from := q; to := q; guard := true; action := x' = 2 y; };
}
strategy s {
  Region init := {state = q && x = 0};
  Region reach := post*(init, up, jump);
  if isEmpty(reach && {x = 7}) then print("odd"); else print("even"); endif
}
)";

// The exit status sums up the whole run: 0 when all is proved, 3 once a property is unknown, and 1
// once one is violated, even with an unknown beside it.
TEST(CheckCli, TextOutputAndExitStatus) {
  Scratch s;
  s.write("safe.fst", kSafe);
  s.write("unknown.fst", kUnknown);
  CheckRun safe = run_check({"safe.fst"}, s);
  EXPECT_EQ(safe.status, 0);
  EXPECT_EQ(safe.out, "safe.fst:11: bad: proved (by zones)\n1 file: 1 proved, 0 violated, 0 unknown\n");
  EXPECT_EQ(safe.err, "");
  CheckRun both = run_check({"safe.fst", "unknown.fst"}, s);
  EXPECT_EQ(both.status, 3);
  // No --depth is given, so the 30 in this text is the default search bound; changing that default
  // changes this expectation.
  EXPECT_EQ(both.out,
            "safe.fst:11: bad: proved (by zones)\n"
            "unknown.fst:10: line 10: unknown (the region may meet at q: x = 7; no run of at most 30 steps, "
            "not 8-inductive)\n"
            "2 files: 1 proved, 0 violated, 1 unknown\n");
  // A violated property shows its run, one step a line; the branch of the
  // false condition runs.
  s.write("violated.fst", kViolated);
  CheckRun violated = run_check({"safe.fst", "violated.fst", "unknown.fst"}, s);
  EXPECT_EQ(violated.status, 1);
  EXPECT_EQ(violated.out,
            "safe.fst:11: bad: proved (by zones)\n"
            "violated.fst:9: line 9: violated (a run of 6 steps, bmc)\n"
            "  q: x = 0\n  --up--> q: x = 1\n  --up--> q: x = 2\n  --up--> q: x = 3\n  --up--> q: x = 4\n"
            "  --up--> q: x = 5\n  --up--> q: x = 6\n"
            "violated.fst:9: large\n"
            "unknown.fst:10: line 10: unknown (the region may meet at q: x = 7; no run of at most 30 steps, "
            "not 8-inductive)\n"
            "3 files: 1 proved, 1 violated, 1 unknown\n");
  // Below its length the run is not found.
  CheckRun shallow = run_check({"--depth", "5", "violated.fst"}, s);
  EXPECT_EQ(shallow.status, 3);
  // The x > 5 of the model comes back as x >= 6, the same set over the integers. With the verdict
  // unknown, neither branch of the if runs, so no line with small or large appears.
  EXPECT_EQ(shallow.out,
            "violated.fst:9: line 9: unknown (the region may meet at q: x >= 6; no run of at most 5 steps, "
            "a run of 6 steps reaches the region)\n"
            "1 file: 0 proved, 0 violated, 1 unknown\n");
}

// Each bad input fails at a different stage, and the one good model is put last, so its verdict
// shows that the earlier failures did not stop the run.
TEST(CheckCli, ErrorsGoToStandardErrorAndTheRunGoesOn) {
  Scratch s;
  s.write("safe.fst", kSafe);
  s.write("syntax.fst", "model m {\n  var x;\n  states q;\n  transition t := { from := q; to := q; guard := x <; };\n}\n");
  s.write("comment.fst", "model m { var x; /* never closed\n states q; }\n");
  // The undeclared r is reported at 4:3, the start of the transition that uses it, rather than at
  // the name itself.
  s.write("undeclared.fst",
          "model m {\n  var x;\n  states q;\n  transition t := { from := q; to := r; guard := true; };\n}\n"
          "strategy s { Region init := {state = q}; }\n");
  // The explicit length takes ten bytes: two control bytes, the word model between two spaces, and
  // a final byte that is not valid UTF-8. The error names just the first of them.
  s.write("garbage.fst", std::string("\x01\x02 model \xff", 10));
  // The text before the first parenthesis is 74 characters long, so the parentheses start at
  // column 75. The expected error is at the 200000th of them, column 75 + 200000 - 1 = 200074, and
  // the 300000 written here go well past that.
  s.write("deep.fst", "model m { var x; states q; transition t := { from := q; to := q; guard := " +
                          std::string(300000, '(') + "x" + std::string(300000, ')') + " > 0; }; }\n");
  // AddressSanitizer cannot clean up after an exception thrown from as far
  // down the stack as the deep model goes: its false reports depend on the
  // frames' layout, so that case runs in the plain build only.
  const bool deep = !TALLY_SANITIZED;
  std::vector<std::string> files = {"syntax.fst", "comment.fst", "undeclared.fst", "missing.fst", "garbage.fst"};
  if (deep) files.push_back("deep.fst");
  files.push_back("safe.fst");
  CheckRun r = run_check(files, s);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "syntax.fst:4:53: syntax error at ';'\n"
            "comment.fst:1:18: unterminated comment '/*'\n"
            "undeclared.fst:4:3: state 'r' not declared\n"
            "missing.fst: No such file or directory\n"
            "garbage.fst:1:1: illegal character '\x01'\n" +
                (deep ? "deep.fst:1:" + std::to_string(75 + 200000 - 1) + ": input nested too deeply\n" : ""));
  // The totals count failed files too: five bad inputs and the good one make 6, and the deep model
  // makes 7. The errors part is in the summary only when there are some, as the error-free runs
  // above show.
  EXPECT_EQ(r.out, deep ? "safe.fst:11: bad: proved (by zones)\n7 files: 1 proved, 0 violated, 0 unknown, 6 errors\n"
                        : "safe.fst:11: bad: proved (by zones)\n6 files: 1 proved, 0 violated, 0 unknown, 5 errors\n");
}

// One document covers all four files in argument order, which is why the checks below can index
// files by position.
TEST(CheckCli, JsonDocument) {
  Scratch s;
  s.write("safe.fst", kSafe);
  s.write("unknown.fst", kUnknown);
  s.write("syntax.fst", "model");
  s.write("violated.fst", kViolated);
  CheckRun r = run_check(
      {"--format", "json", "--invariants", "safe.fst", "unknown.fst", "syntax.fst", "violated.fst"}, s);
  // The syntax error outranks the violated and unknown properties of the other files, so the
  // status is 2.
  EXPECT_EQ(r.status, 2);
  // In JSON the error of syntax.fst goes into its own entry of the document, so standard error
  // stays empty, unlike in the text format.
  EXPECT_EQ(r.err, "");
  nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc["files"].size(), 4u);
  const auto& safe = doc["files"][0];
  EXPECT_EQ(safe["file"], "safe.fst");
  EXPECT_EQ(safe["status"], "ok");
  EXPECT_TRUE(safe["error"].is_null());
  EXPECT_EQ(safe["domain"], "auto");
  // The time differs from run to run, so only its type is checked.
  EXPECT_TRUE(safe["seconds"].is_number());
  ASSERT_EQ(safe["properties"].size(), 1u);
  EXPECT_EQ(safe["properties"][0]["name"], "bad");
  EXPECT_EQ(safe["properties"][0]["line"], 11);
  EXPECT_EQ(safe["properties"][0]["verdict"], "proved");
  EXPECT_TRUE(safe["properties"][0]["trace"].is_null());
  ASSERT_EQ(safe["invariants"].size(), 3u);
  // Entry 1 is loop, the second declared state. The upper bound is 10 and not 9 because step fires
  // at x = 9 and leaves x = 10 in loop. The parentheses around the JSON value keep the macro from
  // splitting it at its commas.
  EXPECT_EQ(safe["invariants"][1], (nlohmann::json{{"state", "loop"}, {"bottom", false},
                                                   {"constraints", {"x >= 0", "10 >= x"}}}));
  const auto& unknown = doc["files"][1];
  EXPECT_EQ(unknown["properties"][0]["verdict"], "unknown");
  // The text is printed back from the parsed condition, with its own parentheses around the &&, so
  // it is not the source text of the model.
  EXPECT_EQ(unknown["properties"][0]["text"], "isEmpty((reach && {x = 7}))");
  EXPECT_EQ(unknown["prints"].size(), 0u);
  const auto& syntax = doc["files"][2];
  EXPECT_EQ(syntax["status"], "error");
  // The input is the five letters of model, so its end is at column 6.
  EXPECT_EQ(syntax["error"], "syntax.fst:1:6: syntax error at the end of the input");
  const auto& violated = doc["files"][3]["properties"][0];
  EXPECT_EQ(violated["verdict"], "violated");
  EXPECT_EQ(violated["method"], "bmc");
  const auto& steps = violated["trace"]["steps"];
  // Seven entries for a run of six steps: the initial state comes first, then one entry for each
  // transition taken.
  ASSERT_EQ(steps.size(), 7u);
  // Comparing the whole object also checks that the initial state has no transition key.
  EXPECT_EQ(steps[0], (nlohmann::json{{"state", "q"}, {"values", {{"x", 0}}}}));
  for (int i = 1; i < 7; ++i)
    EXPECT_EQ(steps[i], (nlohmann::json{{"transition", "up"}, {"state", "q"}, {"values", {{"x", i}}}})) << i;
  EXPECT_EQ(doc["files"][3]["prints"][0]["text"], "large");
}

TEST(CheckCli, InvariantsAreListedAsTallyListsThem) {
  Scratch s;
  s.write("safe.fst", kSafe);
  CheckRun r = run_check({"--invariants", "safe.fst"}, s);
  EXPECT_EQ(r.out,
            "safe.fst:11: bad: proved (by zones)\n"
            "safe.fst: invariants (zones):\n"
            "  { start :  }\n  { loop : x >= 0, 10 >= x }\n  { done : x = 10 }\n"
            "1 file: 1 proved, 0 violated, 0 unknown\n");
  // Multisets alone do not bound x; k-induction over their invariants proves
  // the property.
  CheckRun ms = run_check({"--invariants", "--domain", "multisets", "safe.fst"}, s);
  EXPECT_EQ(ms.status, 0);
  // Two steps are needed. A bad state such as done with x = 11 can come from loop with x = 11, but
  // nothing leads there: step gives at most 10 and enter gives 0.
  EXPECT_EQ(ms.out.substr(0, ms.out.find('\n')), "safe.fst:11: bad: proved (k-induction over the invariants, k = 2)");
  EXPECT_NE(ms.out.find("safe.fst: invariants (multisets):\n  { start :  }\n"), std::string::npos);
}

TEST(CheckCli, ParallelFilesKeepTheirOrder) {
  Scratch s;
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back("m" + std::to_string(i) + ".fst");
    // The twelve files cycle through unknown, proved and broken, so both output streams have
    // content to keep in order.
    s.write(files.back(), i % 3 == 0 ? kUnknown : i % 3 == 1 ? kSafe : "model broken");
  }
  std::vector<std::string> one = files, four = files;
  one.insert(one.begin(), {"-j", "1"});
  four.insert(four.begin(), {"-j", "4"});
  CheckRun a = run_check(one, s), b = run_check(four, s);
  EXPECT_EQ(a.status, 2);
  EXPECT_EQ(b.status, 2);
  // The text format prints no times here, so the output with one job and with four can be compared
  // byte for byte.
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_NE(a.out.find("m0.fst:10"), std::string::npos);
  EXPECT_LT(a.out.find("m0.fst:"), a.out.find("m1.fst:"));
  EXPECT_LT(a.out.find("m10.fst:"), a.out.find("12 files"));
}

TEST(CheckCli, CommandLine) {
  Scratch s;
  s.write("safe.fst", kSafe);
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Zero is accepted for --widening and --descending, but not for --timeout, which also refuses
  // nan and inf. The last row is a usable positive limit; its status 2 comes from the file, not
  // from the option.
  const std::vector<Case> cases = {
      {{"--help"}, 0},
      {{"--version"}, 0},
      {{}, 2},
      {{"--domain", "intervals", "safe.fst"}, 2},
      {{"--format", "xml", "safe.fst"}, 2},
      {{"--widening", "-1", "safe.fst"}, 2},
      {{"--no-such-option", "safe.fst"}, 2},
      {{"--timeout", "100", "--depth", "5", "--widening", "0", "--descending", "0", "safe.fst"}, 0},
      {{"--depth", "-1", "safe.fst"}, 2},
      {{"--timeout", "0", "safe.fst"}, 2},
      {{"--timeout", "nan", "safe.fst"}, 2},
      {{"--timeout", "inf", "safe.fst"}, 2},
      {{"--timeout", "1e-300", "safe.fst"}, 2},  // the file times out
  };
  for (const Case& c : cases) {
    CheckRun r = run_check(c.args, s);
    // One row has no arguments, so args[0] may be read for the message only after the empty check.
    EXPECT_EQ(r.status, c.status) << (c.args.empty() ? "" : c.args[0]) << r.err;
  }
  EXPECT_NE(run_check({"--help"}, s).out.find("--timeout"), std::string::npos);
}

}  // namespace
}  // namespace tally::testing
