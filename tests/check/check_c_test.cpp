// tally-check on C programs: verdict lines and traces name FILE:LINE, the
// JSON trace gives each step's line, an unsupported construct is an error of
// its file at its place, and the run goes on with the next file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "run_check.hpp"

namespace tally::testing {
namespace {

const char* const kLoop =
    "extern void reach_error(void);\n"
    "int main() {\n"
    "  int x = 0;\n"
    "  while (x < 2) {\n"
    "    x++;\n"
    "  }\n"
    "  if (x == 2) reach_error();\n"
    "  __VERIFIER_assert(x >= 0);\n"
    "  return 0;\n"
    "}\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(CheckC, TextVerdictsAndTracesNameFileAndLine) {
  Scratch s;
  s.write("loop.c", kLoop);
  s.write("ptr.c", "int main() {\n  int *p;\n  *p = 1;\n}\n");
  CheckRun r = run_check({"loop.c", "ptr.c"}, s);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ptr.c:3:3: not supported: pointers and structures\n");
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_EQ(out.size(), 13u) << r.out;
  EXPECT_EQ(out[0], "loop.c:7: line 7: violated (a run of 9 steps, bmc)");
  // The first step is the initial state, without a line; every later one
  // shows its state's place. The loop's states are on line 4, the test of
  // x == 2 and the error state on line 7.
  EXPECT_EQ(out[1].rfind("  init: x = ", 0), 0u) << out[1];
  EXPECT_EQ(out[2].rfind("  --t", 0), 0u);
  EXPECT_NE(out[2].find(" main: (loop.c:2): x = "), std::string::npos) << out[2];
  for (int i = 3; i <= 7; ++i) EXPECT_NE(out[i].find("(loop.c:4): x = "), std::string::npos) << out[i];
  EXPECT_NE(out[7].find("x = 2"), std::string::npos) << out[7];
  EXPECT_NE(out[10].find(" error1 (loop.c:7): x = 2"), std::string::npos) << out[10];
  EXPECT_EQ(out[11], "loop.c:8: line 8: proved (by zones)");
  EXPECT_EQ(out[12], "2 files: 1 proved, 1 violated, 0 unknown, 1 error");
}

TEST(CheckC, JsonTraceStepsCarryTheirLines) {
  Scratch s;
  s.write("loop.c", kLoop);
  CheckRun r = run_check({"--format", "json", "loop.c"}, s);
  EXPECT_EQ(r.status, 1);
  nlohmann::json doc = nlohmann::json::parse(r.out);
  const auto& props = doc["files"][0]["properties"];
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0]["name"], "line 7");
  EXPECT_EQ(props[0]["text"], "reach_error()");
  EXPECT_EQ(props[0]["verdict"], "violated");
  const auto& steps = props[0]["trace"]["steps"];
  ASSERT_EQ(steps.size(), 10u);
  EXPECT_FALSE(steps[0].contains("line"));
  EXPECT_EQ(steps[1]["line"], 2);
  EXPECT_EQ(steps[9]["state"], "error1");
  EXPECT_EQ(steps[9]["line"], 7);
  EXPECT_EQ(steps[9]["values"], (nlohmann::json{{"x", 2}}));
  EXPECT_EQ(props[1]["text"], "x >= 0");
  EXPECT_EQ(props[1]["verdict"], "proved");
  EXPECT_TRUE(props[1]["trace"].is_null());
}

TEST(CheckC, InlinedCallsShowInTracesAndRecursionIsAnErrorOfItsFile) {
  Scratch s;
  s.write("call.c",
          "int limit(int x) {\n"
          "  if (x > 5)\n"
          "    return 5;\n"
          "  return x;\n"
          "}\n"
          "int main() {\n"
          "  int y = limit(9);\n"
          "  __VERIFIER_assert(y == 9);\n"
          "}\n");
  s.write("rec.c", "int f(int n) {\n  if (n > 0) return f(n - 1);\n  return 0;\n}\nint main() { return f(3); }\n");
  CheckRun r = run_check({"call.c", "rec.c"}, s);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "rec.c:2:14: not supported: a recursive call of 'f'\n");
  std::vector<std::string> out = lines_of(r.out);
  ASSERT_GE(out.size(), 3u) << r.out;
  EXPECT_EQ(out[0].rfind("call.c:8: line 8: violated", 0), 0u) << r.out;
  // The copy's entry, its return on line 3 and its end on line 5, then the
  // caller again.
  std::string trace = r.out;
  std::size_t entry = trace.find(" limit: (call.c:1): y = 0, limit.x = 9, limit.return = ");
  std::size_t ret = trace.find(" limit.end (call.c:5): y = 0, limit.x = 9, limit.return = 5");
  EXPECT_NE(entry, std::string::npos) << trace;
  EXPECT_NE(ret, std::string::npos) << trace;
  EXPECT_LT(entry, ret) << trace;
  EXPECT_NE(trace.find(" error1 (call.c:8): y = 5, limit.x = 9, limit.return = 5"), std::string::npos) << trace;
  EXPECT_EQ(out.back(), "2 files: 0 proved, 1 violated, 0 unknown, 1 error");
}

// A run takes no step that divides by zero, so no run reaches these
// assertions; but a division by zero is undefined, so neither is proved:
// the induction's base reads the quotient as any value. A divisor that
// cannot be zero leaves the proof.
TEST(CheckC, ADivisionByZeroOnTheWayLeavesTheAssertionUnknown) {
  Scratch s;
  const std::string head = "extern void __VERIFIER_assert(int);\nint main() {\n";
  s.write("zero.c", head + "  int y = 0;\n  int x = 1 / y;\n  __VERIFIER_assert(0);\n  return 0;\n}\n");
  s.write("seven.c", head + "  int y = 0;\n  int x = 1 / y;\n  __VERIFIER_assert(x != 7);\n  return 0;\n}\n");
  s.write("two.c", head + "  int y = 2;\n  int x = 7 / y;\n  __VERIFIER_assert(x == 3);\n  return 0;\n}\n");
  for (const char* domain : {"zones", "auto"}) {
    CheckRun r = run_check({"--domain", domain, "zero.c", "seven.c", "two.c"}, s);
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out[0].rfind("zero.c:5: line 5: unknown (", 0), 0u) << r.out;
    EXPECT_EQ(out[1].rfind("seven.c:5: line 5: unknown (", 0), 0u) << r.out;
    EXPECT_EQ(out[2].rfind("two.c:5: line 5: proved (", 0), 0u) << r.out;
  }
}

}  // namespace
}  // namespace tally::testing
