// tally-check on hostile input: each file ends with verdicts or with a clear
// error of its own, the run goes on with the next file, and both output
// formats stay well formed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_check.hpp"

namespace tally::testing {
namespace {

// U+FFFD, which stands for each byte of the input that is not UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// Texts from the input reach the messages between the processes and both
// outputs: an illegal byte in an error, a print text, a file name.
TEST(CheckHostileInput, TextsThatAreNotUtf8) {
  Scratch s;
  s.write("byte.fst", "model m { var x; \xff }\n");
  s.write("byte.c", "int main() {\n  int x = 0;\n  x = x \xda 1;\n  return 0;\n}\n");
  s.write("print.fst",
          "model m {\n  var x;\n  states q;\n"
          "  transition t := { from := q; to := q; guard := x < 3; action := x' = x + 1; };\n}\n"
          "strategy s {\n  Region init := {state = q && x = 0};\n"
          "  if isEmpty(post*(init, t) && {x > 3}) then print(\"caf\xe9 \xff ok\"); endif\n}\n");
  const std::string missing = "missing\xff.fst";
  CheckRun text = run_check({"byte.fst", "byte.c", "print.fst", missing}, s);
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(text.out, "print.fst:8: line 8: proved (by zones)\n"
                      "print.fst:8: caf" + kReplacement + " " + kReplacement + " ok\n"
                      "4 files: 1 proved, 0 violated, 0 unknown, 3 errors\n");
  EXPECT_EQ(text.err, "byte.fst:1:18: illegal character '" + kReplacement + "'\n"
                      "byte.c:3:9: illegal_character " + kReplacement + " '" + kReplacement + "'\n" +
                      missing + ": No such file or directory\n");

  CheckRun json = run_check({"--format", "json", "byte.fst", "print.fst", missing}, s);
  EXPECT_EQ(json.status, 2);
  const auto doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc.at("files").size(), 3u);
  EXPECT_EQ(doc["files"][0]["error"], "byte.fst:1:18: illegal character '" + kReplacement + "'");
  EXPECT_EQ(doc["files"][1]["prints"][0]["text"], "caf" + kReplacement + " " + kReplacement + " ok");
  EXPECT_EQ(doc["files"][2]["file"], "missing" + kReplacement + ".fst");
}

// Values at the ends of 64 bits: the domains' numbers cannot hold every
// bound these programs give (a long's lower bound -2^63 among them), so an
// analysis that overflows gives way to a weaker value, and the search still
// answers. Multisets have no greatest value to give way to and still report
// the overflow as the file's error.
TEST(CheckHostileInput, LongsAtTheEndsOf64Bits) {
  const std::string head =
      "extern void abort(void);\nvoid reach_error(void);\n"
      "void __VERIFIER_assert(int c) { if (!c) { reach_error(); abort(); } }\n"
      "extern long __VERIFIER_nondet_long(void);\nint main() {\n";
  struct Case {
    const char* body;
    const char* verdict;  // for every domain but multisets
  };
  const Case cases[] = {
      {"  long x = __VERIFIER_nondet_long();\n  __VERIFIER_assert(x != 5);\n", "violated"},
      {"  long x = 9223372036854775807;\n  __VERIFIER_assert(x != 5);\n", "proved"},
      {"  long x = -9223372036854775807 - 1;\n  __VERIFIER_assert(x < 0);\n", "proved"},
      {"  long x = __VERIFIER_nondet_long();\n  if (x < -9223372036854775807) __VERIFIER_assert(x == -9223372036854775807 - 1);\n",
       "proved"},
      {"  long x = __VERIFIER_nondet_long();\n  if (x < -9223372036854775806) __VERIFIER_assert(x != -9223372036854775807 - 1);\n",
       "violated"},
      {"  long x = __VERIFIER_nondet_long();\n  switch (x) { case 9223372036854775807: reach_error(); break; default: break; }\n",
       "violated"},
  };
  Scratch s;
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "long" + std::to_string(n++) + ".c";
    s.write(name, head + c.body + "  return 0;\n}\n");
    for (const char* domain : {"zones", "octagons", "polyhedra", "auto"}) {
      CheckRun r = run_check({"--domain", domain, name}, s);
      EXPECT_NE(r.out.find(std::string(": ") + c.verdict + " ("), std::string::npos)
          << name << " " << domain << "\n" << r.out << r.err;
      EXPECT_EQ(r.err, "") << name << " " << domain;
    }
    CheckRun m = run_check({"--domain", "multisets", name}, s);
    EXPECT_EQ(m.status, 2) << name;
    EXPECT_EQ(m.err, name + ": integer overflow\n");
  }
}

}  // namespace
}  // namespace tally::testing
