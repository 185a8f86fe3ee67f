// The two dialects of the FAST front end: what the published one adds is
// read there and rejected by the strict one exactly as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "frontends/fast/fast_parser.hpp"
#include "support/errors.hpp"

namespace tally::fast {
namespace {

// Gives the described error of the strict compiler, or an empty string when the text compiles, so
// a case that wrongly passes shows up as a mismatch. An exception that is not a MessageError
// escapes and fails the test.
std::string strict_error(const std::string& text) {
  try {
    compile_string(text);
  } catch (const MessageError& e) {
    return e.describe();
  }
  return "";
}

TEST(FastDialect, PublishedAdditionsAndTheStrictReading) {
  // The head is 33 characters long and the whole text is one line, so an expected column is 33
  // plus the offset in the transition. The empty action has its ';' at offset 66, which gives
  // 99-100.
  const std::string head = "model m { var x; states init, q; ";
  const std::string tail = " } strategy s { Region init := {state = init}; }";
  struct Case {
    std::string transition;
    std::string strict;  // tally's error, unchanged
  };
  // In the last row TRUE is an ordinary name to the strict dialect, so the error falls on the ';'
  // after it: a lone expression is no guard.
  const std::vector<Case> cases = {
      {"transition t := { from := init; to := q; guard := true; action := ; };",
       "Types.ParsingError(\"line 1 characters 99-100 : ';'\")"},
      {"transition t := { from := init; to := q; guard := /* c */ true; };",
       "Types.LexingError(\"line 1 characters 83-84 : '/'\")"},
      {"transition t := { from := init; to := q; guard := x != 1; };",
       "Types.ParsingError(\"line 1 characters 85-86 : '!'\")"},
      {"transition t := { from := init; to := q; guard := TRUE; };",
       "Types.ParsingError(\"line 1 characters 87-88 : ';'\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transition);
    const std::string text = head + c.transition + tail;
    EXPECT_EQ(strict_error(text), c.strict);
    // The very text that the strict compiler has just rejected must compile here, giving one edge
    // for the one transition.
    PublishedModel m = compile_published(text, "m.fst");
    EXPECT_EQ(m.graph.graph.size_hedge(), 1u);
    EXPECT_TRUE(m.graph.init_states.mem(init_symbol()));
  }
}

// The initial states are those that the region named init allows. A condition on x does not narrow
// them, so a region without any condition on state gives a, b and c, while a strategy with no
// region of that name gives none.
TEST(FastDialect, PublishedInitialStatesComeFromTheRegionInit) {
  struct Case {
    std::string strategy;
    std::vector<std::string> initial;
  };
  const std::vector<Case> cases = {
      {"Region init := {state = b && x = 0};", {"b"}},
      {"Region init := {state = a || state = c};", {"a", "c"}},
      {"Region init := {x = 0};", {"a", "b", "c"}},
      {"Region init := {state != a};", {"b", "c"}},
      {"Region start := {state = a};", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strategy);
    PublishedModel m = compile_published(
        "model m { var x; states a, b, c; transition t := { from := a; to := b; guard := true; }; }\n"
        "strategy s { " + c.strategy + " }",
        "m.fst");
    std::vector<std::string> got;
    // Asking for a, b and c in this fixed order makes the result comparable with the expected
    // list, whatever order the set itself keeps.
    for (Symbol s : {Symbol::of_string("a"), Symbol::of_string("b"), Symbol::of_string("c")})
      if (m.graph.init_states.mem(s)) got.push_back(Symbol::to_string(s));
    EXPECT_EQ(got, c.initial);
  }
}

TEST(FastDialect, PublishedErrorsHaveTheirPlace) {
  struct Case {
    std::string text;
    // Lines count from 1 and columns from 0. An error of declaration is placed at the start of the
    // declaring item: the repeated q is reported at column 17, where "states" begins, and the
    // undeclared r at the start of its transition.
    std::int64_t line, column;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"model m { var x; states q; transition t := { from := q; to := q; guard := x <; }; }", 1, 77,
       "syntax error at ';'"},
      {"model m {\n var x; /* open", 2, 8, "unterminated comment '/*'"},
      {"model m { var x; states q, q; transition t := { from := q; to := q; guard := true; }; }\nstrategy s { setMaxState(1); }",
       1, 17, "state 'q' declared twice"},
      {"model m { var x; states q;\n transition t := { from := q; to := r; guard := true; }; }\nstrategy s { setMaxState(1); }", 2,
       1, "state 'r' not declared"},
      {"model m { var x; states q; transition t := { from := q; to := q; guard := x > 99999999999999999999; }; }",
       1, 78, "number out of range '99999999999999999999'"},
      {"model m { var x; states q; transition t := { from := q; to := q; guard := x > 1/0; }; }", 1, 78,
       "zero denominator '1/0'"},
      {"model m { var x; states q; transition t := { from := q; to := q; guard := true; }; }\n"
       "strategy s { print(\"no end); }",
       2, 19, "unterminated string '\"no end); }'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      compile_published(c.text, "m.fst");
      // Reached when nothing was thrown. The failure is not fatal, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.place().line, c.line);
      EXPECT_EQ(e.place().column, c.column);
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace tally::fast
