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

}  // namespace
}  // namespace tally::testing
