// Malformed input of every kind ends in one of the front end's errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "frontends/fast/fast_compiler.hpp"

namespace tally::fast {
namespace {

// Feeds the compiler a valid model, random bytes, damaged copies of that model, odd files, and
// very long names and chains. Most tests go through `outcome`, which reduces a compilation to the
// name of the error it threw; the ones that check an exact message catch the exception themselves.
// An exception not derived from `Error` escapes `outcome` and fails the test that called it. Both
// random generators have fixed seeds, so a failing round comes back on the next run.
const std::string kModel =
    "model m {\n  var x, y;\n  array a;\n  states init, s1;\n"
    "  transition t0 := { from := init; to := s1; guard := x >= 0 && (y < 2 || a[x - 1] = 3);\n"
    "    action := x' = y, y' = x + 1/2, a[x]' = ?; };\n"
    "  transition t1 := { from := s1; to := init; guard := !(x <> 0.5e1) => y <= 2 x; };\n"
    "}\nstrategy s {\n  Region r := { x >= 0 } && !post*(r, t0, 2);\n"
    "  if isEmpty(r) then print(r); else setMaxAcc(3); endif\n}\n";

// Compiles `text`; returns the name of the error it ends with, "" for none.
std::string outcome(const std::string& text) {
  try {
    compile_string(text);
    return "";
  } catch (const Error& e) {
    return e.name();
  }
}

// The empty string is in the set because a mutated model may still compile, for instance when a
// blank is inserted between two tokens.
bool acceptable(const std::string& error) {
  static const std::set<std::string> errors = {
      "",
      "Types.LexingError",
      "Types.ParsingError",
      "Types.SemanticError",
      "Failure",           // a state declared twice
      "Invalid_argument",  // a fraction with a zero denominator
  };
  return errors.count(error) > 0;
}

TEST(FastRobustness, ValidModelCompiles) { EXPECT_EQ(outcome(kModel), ""); }

TEST(FastRobustness, RandomBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 299, so empty input can occur too.
    std::string text(rng() % 300, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 256);
    std::string e = outcome(text);
    // Stricter than `acceptable`: noise must neither compile nor get as far as a semantic error.
    EXPECT_TRUE(e == "Types.LexingError" || e == "Types.ParsingError") << e;
  }
}

TEST(FastRobustness, MutatedModels) {
  static const char* const pieces[] = {"(", ")", "{", "}", "[", "]", ";", ",", "'", "=", "<=>", "=>", "&&",
                                       "||", "!", "?", "-", "*", "/", ".", "1/0", "0.0e-400", "1e", "init",
                                       "x", "true", "endif", "\n", "\r", "//", "\"", "99999999999999999999"};
  std::mt19937 rng(11);
  for (int round = 0; round < 5000; ++round) {
    std::string text = kModel;
    // One to three edits, each applied to the result of the one before, so later edits may meet an
    // already truncated or even empty text.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
      // The `+ 1` lets an edit land at the very end and keeps the divisor above zero for empty
      // text; `erase` and `insert` would throw for a position beyond the size.
      std::size_t pos = rng() % (text.size() + 1);
      switch (rng() % 4) {
        case 0: text.erase(pos, 1 + rng() % 5); break;
        case 1: text.insert(pos, pieces[rng() % std::size(pieces)]); break;
        case 2: text.resize(pos); break;
        default: text.insert(pos, 1, static_cast<char>(rng() % 256)); break;
      }
    }
    std::string e = outcome(text);
    EXPECT_TRUE(acceptable(e)) << e << " on:\n" << text;
  }
}

TEST(FastRobustness, FilesThatAreEmptyOrNotFiles) {
  auto dir = std::filesystem::temp_directory_path();
  auto empty = (dir / "tally_empty_model.fst").string();
  std::ofstream(empty).close();
  try {
    compile_file(empty);
    // Records the failure without leaving the test, so the temporary file is still removed below.
    ADD_FAILURE();
  } catch (const ParsingError& e) {
    EXPECT_EQ(e.message(), "line 1 characters 0-0 : ''");
  }
  std::filesystem::remove(empty);
  try {
    compile_file(dir.string());
    ADD_FAILURE();
  } catch (const SysError& e) {
    EXPECT_EQ(e.message(), "Is a directory");
  }
}

TEST(FastRobustness, HugeIdentifierAsAName) {
  std::string name(10 << 20, 'q');
  std::string text = kModel;
  text.replace(text.find("model m"), 7, "model " + name);
  EXPECT_EQ(outcome(text), "");
  // The '@' is the last character: 14 characters, 10,485,760 of name and 2 more make 10,485,776,
  // so the expected columns are 10485775-10485776.
  std::string bad = "model m { var " + name + " @";
  try {
    compile_string(bad);
    ADD_FAILURE();
  } catch (const LexingError& e) {
    EXPECT_EQ(e.message(), "line 1 characters " + std::to_string(bad.size() - 1) + "-" + std::to_string(bad.size()) +
                               " : '@'");
  }
}

// "&&" and "||" between regions and "and", "or" and "=" between conditions
// are read by loops, so the parser's depth limit does not bound their chains:
// a chain of 300,000 operands must still be freed without recursion.
TEST(FastRobustness, LongRegionAndConditionChainsAreFreed) {
  constexpr int kOperands = 300000;
  const std::string head =
      "model m { var x; states init;\n"
      "  transition t := { from := init; to := init; guard := true; }; }\n"
      "strategy s {\n  Region r := { x >= 0 };\n";
  // Each text is `first`, then `repeated` 300,000 times, then `last`, which supplies the final
  // operand and ends the statement.
  const struct {
    const char* what;
    std::string first, repeated, last;
  } cases[] = {
      {"intersections", "  Region q := ", "r && ", "r;\n"},
      {"unions", "  Region q := ", "{ x = 1 } || ", "!r;\n"},
      {"conjunctions", "  if ", "isEmpty(r) and ", "true then print(r); endif\n"},
      {"equalities", "  if ", "false = ", "r then print(r); endif\n"},
  };
  for (const auto& c : cases) {
    std::string text = head + c.first;
    // The extra 64 bytes cover `last` and the closing brace, so the text is built without
    // reallocating.
    text.reserve(text.size() + c.repeated.size() * kOperands + 64);
    for (int i = 0; i < kOperands; ++i) text += c.repeated;
    text += c.last + "}\n";
    EXPECT_EQ(outcome(text), "") << c.what;
  }
}

}  // namespace
}  // namespace tally::fast
