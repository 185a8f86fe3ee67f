#include "support/format.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/errors.hpp"
#include "support/formatter.hpp"
#include "support/printers.hpp"

namespace tally {
namespace {

const std::string x70(70, 'x');
const std::string x7(7, 'x');

// The checker behind every format string: a string whose directives do not
// match its arguments does not compile.
using format_detail::matches;
using IntPrinter = void (*)(Formatter&, const int&);
static_assert(matches<>("plain @[<hv 2>text@ @,@.@\n@@ 100%%@]"));
static_assert(matches<std::string, int, long, bool, double>("%s %d %i %b %f"));
static_assert(matches<IntPrinter, int>("%a"));
static_assert(!matches<int>("%s"));
static_assert(!matches<std::string>("%d"));
static_assert(!matches<bool>("%d"));
static_assert(!matches<int>("%b"));
static_assert(!matches<int>(""));
static_assert(!matches<>("%d"));
static_assert(!matches<IntPrinter, std::string>("%a"));
static_assert(!matches<IntPrinter>("%a"));
static_assert(!matches<>("@[<vh>"));
static_assert(!matches<>("@x"));
static_assert(!matches<>("trailing @"));
static_assert(!matches<>("%q"));

TEST(Format, DirectivesFormatTheirArguments) {
  auto printer = [](Formatter& f, const int& x) { fprintf(f, "<%d>", x); };
  auto thunk = [](Formatter& f) { fprintf(f, "thunk"); };
  EXPECT_EQ(sprintf("%s %d %b %a @@ 100%%", std::string("a"), -3, true, printer, 7),
            "a -3 true <7> @ 100%");
  EXPECT_EQ(sprintf("%i|%B|%t|%s", 12, false, thunk, "lit"), "12|false|thunk|lit");
  EXPECT_EQ(sprintf("%d %d", LLONG_MIN, SIZE_MAX), "-9223372036854775808 18446744073709551615");
  EXPECT_EQ(sprintf("%d", std::int8_t{-5}), "-5");
  EXPECT_EQ(sprintf("%f %f %f", 0.0, 3.14159, -1e20),
            "0.000000 3.141590 -100000000000000000000.000000");
  EXPECT_EQ(sprintf("%s", std::string_view("")), "");
}

// Texts printed into a fresh string formatter: every case ends with the
// flush without newline that sprintf does.
TEST(Format, LineBreaking) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      // Without a box, a hint left in the outer box has no size at the flush.
      {sprintf("x >= 0,@ 10 >= x"), "x >= 0,\n10 >= x"},
      {sprintf("a@,b"), "a\nb"},
      {sprintf("@[x >= 0,@ 10 >= x@]"), "x >= 0, 10 >= x"},
      {sprintf("@[a@,b@]"), "ab"},
      {sprintf("a@.b"), "a\nb"},
      {sprintf("@[<v 2>a@ b@,c@]"), "a\n  b\n  c"},
      {sprintf("@[<h>a@ b@]"), "a b"},
      {sprintf("@[<hov 2>a@\nb@]"), "a\n  b"},
      // A raw newline counts as one column and does not reset the line.
      {sprintf("@[%s\n%s@ y@]", x70, x7), x70 + "\n" + x7 + "\ny"},
      {sprintf("@[<hv 2>state:@ %s,@ %s@]@.", std::string(40, 'x'), std::string(40, 'x')),
       "state:\n  " + std::string(40, 'x') + ",\n  " + std::string(40, 'x') + "\n"},
      {sprintf("@[<hv 2>state:@ a,@ b@]@."), "state: a, b\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Lines that "@." ends, each right after another such line: one that fits
// is printed as it is, and each of the things that can change its layout
// (the margin reached, a box opened past the maximum indentation, a
// vertical box, a hint outside every box, a forced newline) gives the
// layout of the queue. The last two cases show the "line just broken" flag
// that the first line leaves: an empty text clears it, boxes alone do not.
TEST(Format, LinesEndedByNewline) {
  const std::string x40(40, 'x'), y36(36, 'y'), y37(37, 'y'), x68(68, 'x'), x69(69, 'x'), x80(80, 'x');
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {sprintf("@[<hv 2>%s@ %s@]@.z@.", x40, y36), x40 + " " + y36 + "\nz\n"},
      {sprintf("@[<hv 2>%s@ %s@]@.z@.", x40, y37), x40 + "\n  " + y37 + "\nz\n"},
      {sprintf("%s@[<hv>a@ b@]@.", x68), x68 + "a b\n"},
      {sprintf("%s@[<hv>a@ b@]@.", x69), x69 + "\na b\n"},
      {sprintf("@[<v 2>a@ b@]@.@[<h>a@ b@]@."), "a\n  b\na b\n"},
      {sprintf("a@ b@.@[<hov 2>a@\nb@]@."), "a\nb\na\n  b\n"},
      {sprintf("@[<hov 1>a@,@[b@ c@]@]@[d@]@."), "ab cd\n"},
      {sprintf("@[@]@.@[@ %s@]@.", x80), "\n " + x80 + "\n"},
      {sprintf("@[%s@]@.@[@ %s@]@.", std::string(), x80), "\n\n" + x80 + "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, NewlineFlushLeavesTheOuterHintUnsized) {
  Formatter f(Formatter::Sink::Buffer);
  auto zone = [](Formatter& g, const std::vector<std::string>& cs) {
    list(g, [](Formatter& h, const std::string& s) { fprintf(h, "%s", s); }, cs, "", ",@ ", "");
  };
  fprintf(f, "    widening = %a@.", zone, std::vector<std::string>{"x >= 0", "y >= 1", "10 >= x"});
  EXPECT_EQ(f.take_buffer(), "    widening = x >= 0, y >= 1,\n10 >= x\n");
  EXPECT_EQ(f.take_buffer(), "");
}

TEST(Format, FlushWithoutNewlineStartsWithAFullLine) {
  Formatter f(Formatter::Sink::Buffer);
  fprintf(f, "%s", std::string(60, 'x'));
  f.flush();
  fprintf(f, "@[%s@ z@]", std::string(60, 'y'));
  f.flush();
  EXPECT_EQ(f.take_buffer(), std::string(60, 'x') + std::string(60, 'y') + " z");
}

TEST(Format, SharedStringFormatter) {
  fprintf(str_formatter(), "x >= 0,@ 10 >= x");
  EXPECT_EQ(flush_str_formatter(), "x >= 0,\n10 >= x");
  EXPECT_EQ(flush_str_formatter(), "");
  fprintf(str_formatter(), "@[<hv>a@ b");
  EXPECT_EQ(flush_str_formatter(), "a b");
}

// Runs `print` with the standard and the error output sent to one file,
// and gives the file's text.
std::string both_outputs(const std::function<void()>& print) {
  std::string path = (std::filesystem::temp_directory_path() / "tally-outputs-XXXXXX").string();
  int fd = mkstemp(path.data());
  if (fd < 0) return "mkstemp failed";
  std_formatter().flush();
  err_formatter().flush();
  const int out = dup(1), err = dup(2);
  dup2(fd, 1);
  dup2(fd, 2);
  print();
  std_formatter().flush();
  err_formatter().flush();
  dup2(out, 1);
  dup2(err, 2);
  close(out);
  close(err);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  return text.str();
}

// The standard output's lines are written in chunks, yet a line it has
// finished comes before anything the error output writes after it; a line
// it has not finished comes after.
TEST(Format, FinishedLinesComeBeforeLaterErrorOutput) {
  EXPECT_EQ(both_outputs([] {
              fprintf(std_formatter(), "one@.");
              fprintf(std_formatter(), "two@.");
              fprintf(err_formatter(), "three@.");
              fprintf(std_formatter(), "four@.");
            }),
            "one\ntwo\nthree\nfour\n");
  EXPECT_EQ(both_outputs([] {
              fprintf(std_formatter(), "one@.five");
              fprintf(err_formatter(), "six@.");
              fprintf(std_formatter(), "@.");
            }),
            "one\nsix\nfive\n");
}

TEST(Format, RunTimeFormatStrings) {
  Formatter f(Formatter::Sink::Buffer);
  fprintf_dynamic(f, "@[<hv 2>[%%@ @@]@]");
  f.flush();
  EXPECT_EQ(f.take_buffer(), "[% @]");
  for (const char* bad : {"%d", "%s", "@[<zz>", "@[<hv x>", "@q", "@[<hv 99999999999>"})
    EXPECT_THROW(fprintf_dynamic(f, bad), InvalidArgument) << bad;
}

const auto print_int = [](Formatter& f, const int& i) { fprintf(f, "%d", i); };

TEST(Printers, DefaultDelimiters) {
  const std::vector<int> none, one{1}, three{1, 2, 3};
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {sprintf("%a", list_printer(print_int), none), "[]"},
      {sprintf("%a", list_printer(print_int), one), "[1]"},
      {sprintf("%a", list_printer(print_int), three), "[1; 2; 3]"},
      {sprintf("%a", list_print_printer(print_int), none), "[]"},
      {sprintf("%a", list_print_printer(print_int), one), "[1]"},
      {sprintf("%a", list_print_printer(print_int), three), "[1 ; 2 ; 3]"},
      {sprintf("%a", array_printer(print_int), none), "[|  |]"},
      {sprintf("%a", array_printer(print_int), one), "[| 1 |]"},
      {sprintf("%a", array_printer(print_int), three), "[| 1 ; 2 ; 3 |]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Printers, DelimitersAreFormatStrings) {
  std::vector<int> many;
  for (int i = 0; i < 30; ++i) many.push_back(i * 1000);
  EXPECT_EQ(sprintf("%a", list_printer(print_int), many),
            "[0; 1000; 2000; 3000; 4000; 5000; 6000; 7000; 8000; 9000; 10000; 11000;\n"
            " 12000; 13000; 14000; 15000; 16000; 17000; 18000; 19000; 20000; 21000; 22000;\n"
            " 23000; 24000; 25000; 26000; 27000; 28000; 29000]");
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) names.push_back("element" + std::to_string(i));
  auto print_name = [](Formatter& f, const std::string& s) { fprintf(f, "%s", s); };
  std::string want = "{element0";
  for (int i = 1; i < 8; ++i) want += ",\n element" + std::to_string(i);
  EXPECT_EQ(sprintf("%a", list_printer(print_name, "{@[<hv>", ",@ ", "@]}"), names), want + "}");
  // The array printer with the matrix layout: tabs and raw newlines.
  Formatter f(Formatter::Sink::Buffer);
  array_print(f, print_int, std::vector<int>{1, 2}, "[|\t", "\t", "\t|]");
  list_print(f, print_int, std::vector<int>{}, "ignored", "ignored", "ignored");
  f.flush();
  EXPECT_EQ(f.take_buffer(), "[|\t1\t2\t|][]");
}

}  // namespace
}  // namespace tally
