/*
 * Drives parse_argv with a small option table and checks which actions run, in what order, and
 * with what text and status a run stops. Recorder builds the table and the handler for plain
 * arguments, and their callbacks append to its log, which the tests compare with the arguments
 * given. A failure is expected as one string, its own first line followed by kListing.
 */
#include "support/arg_parser.hpp"

#include <gtest/gtest.h>

namespace tally {
namespace {

// The callbacks from table() and plain() hold the this pointer, so a Recorder must outlive them
// and stay at the same address.
struct Recorder {
  std::vector<std::string> log;
  OptionTable table() {
    // The listing puts one space between name and help text, so the leading space here yields two,
    // while "W  a word" shows the operand right after the option.
    return {Option::none("-v", [this] { log.push_back("v"); }, " Be verbose"),
            Option::word("-w", [this](const std::string& s) { log.push_back("w=" + s); }, "W  a word"),
            Option::integer("-n",
                            [this](std::int64_t n) {
                              // Throwing before the push keeps a rejected number out of the log;
                              // the parser turns the Bad into "./p: negative -4." and the listing.
                              if (n < 0) throw Bad("negative " + std::to_string(n));
                              log.push_back("n=" + std::to_string(n));
                            },
                            "n  a number"),
            Option::none("-stop", [] { throw Version(); }, " Stop")};
  }
  PlainArgument plain() {
    return [this](const std::string& s) {
      if (s == "bad") throw Bad("plain bad");
      log.push_back("plain=" + s);
    };
  }
};

const std::string kListing =
    "Usage: p\n"
    "  -v  Be verbose\n"
    "  -w W  a word\n"
    "  -n n  a number\n"
    "  -stop  Stop\n"
    "  -help  Display this list of options\n"
    "  --help  Display this list of options\n";

// Runs the parser and returns the text of a stop ("" when it ran through).
std::string run(Recorder& r, std::vector<std::string> argv, bool* help = nullptr) {
  try {
    parse_argv(argv, r.table(), r.plain(), "Usage: p");
  } catch (const ParseStop& s) {
    if (help) *help = s.help();
    EXPECT_EQ(s.status(), s.help() ? 0 : 2);
    return s.text();
  }
  return "";
}

TEST(ArgParser, ActionsRunInOrder) {
  Recorder r;
  // An operand is taken whatever it looks like, so the -v after -w is logged as w=-v, and an empty
  // string is a valid plain argument and a valid word.
  EXPECT_EQ(run(r, {"prog", "a", "-v", "-w", "-v", "-n", "12", "b", "-n", "+3", "-n", "007", "",
                    "-w", ""}),
            "");
  EXPECT_EQ(r.log, (std::vector<std::string>{"plain=a", "v", "w=-v", "n=12", "plain=b", "n=3", "n=7",
                                             "plain=", "w="}));
}

TEST(ArgParser, Failures) {
  struct Case {
    std::vector<std::string> argv;
    std::string first_line;
  };
  // 9223372036854775808 is one more than an int64 can hold and is refused, not wrapped; -4 is read
  // as the number of -n, not as an option.
  for (const Case& k : std::vector<Case>{
           {{"./p", "-x"}, "./p: unknown option `-x'.\n"},
           {{"./p", "-"}, "./p: unknown option `-'.\n"},
           {{"./p", "-V"}, "./p: unknown option `-V'.\n"},
           {{"./p", "-w"}, "./p: option `-w' needs an argument.\n"},
           {{"./p", "-n"}, "./p: option `-n' needs an argument.\n"},
           {{"./p", "-n", "x"}, "./p: wrong argument `x'; option `-n' expects an integer.\n"},
           {{"./p", "-n", "1.5"}, "./p: wrong argument `1.5'; option `-n' expects an integer.\n"},
           {{"./p", "-n", "-"}, "./p: wrong argument `-'; option `-n' expects an integer.\n"},
           {{"./p", "-n", ""}, "./p: wrong argument `'; option `-n' expects an integer.\n"},
           {{"./p", "-n", "9223372036854775808"},
            "./p: wrong argument `9223372036854775808'; option `-n' expects an integer.\n"},
           {{"./p", "-n", "-4"}, "./p: negative -4.\n"},
           {{"./p", "a", "bad", "-x"}, "./p: plain bad.\n"},
       }) {
    Recorder r;
    EXPECT_EQ(run(r, k.argv), k.first_line + kListing) << k.argv.back();
  }
}

TEST(ArgParser, StopsAtTheFirstFailure) {
  Recorder r;
  run(r, {"p", "-v", "-x", "-v"});
  EXPECT_EQ(r.log, std::vector<std::string>{"v"});
}

TEST(ArgParser, HelpListsTheOptions) {
  for (std::string h : {"-help", "--help"}) {
    Recorder r;
    bool help = false;
    EXPECT_EQ(run(r, {"p", "-v", h, "-v"}, &help), kListing);
    EXPECT_TRUE(help);
    EXPECT_EQ(r.log, std::vector<std::string>{"v"});
  }
}

TEST(ArgParser, TableMayDefineHelp) {
  std::vector<std::string> log;
  // An entry of the table replaces the built-in -help, in parsing and in the listing, where only
  // --help is still added.
  OptionTable t{Option::none("-help", [&] { log.push_back("mine"); }, " My help")};
  parse_argv({"p", "-help"}, t, [](const std::string&) {}, "U");
  EXPECT_EQ(log, std::vector<std::string>{"mine"});
  EXPECT_EQ(usage_text(t, "U"), "U\n  -help  My help\n  --help  Display this list of options\n");
}

TEST(ArgParser, OtherErrorsOfActionsPassThrough) {
  Recorder r;
  // Version is not a ParseStop, so the catch in run lets it out.
  EXPECT_THROW(run(r, {"p", "-stop", "-x"}), Version);
}

TEST(ArgParser, ParseDecimal) {
  EXPECT_EQ(parse_decimal("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(parse_decimal("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(parse_decimal("-0"), 0);
  // A leading zero does not mean octal: 017 is seventeen.
  EXPECT_EQ(parse_decimal("017"), 17);
  for (const char* s : {"", "+", "-9223372036854775809", "0x10", " 1", "1 ", "--1", "1e3"})
    EXPECT_EQ(parse_decimal(s), std::nullopt) << s;
}

}  // namespace
}  // namespace tally
