#include "frontends/runner.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tally {
namespace {

// A toy language: numbers separated by blanks and line ends, closed by the
// word "end". '#' is an illegal character; any other word is a syntax error;
// "boom" makes the parser throw an error of its own.
struct Toy {
  enum class Kind { Num, Word, Eof };
  struct token {
    Kind kind;
    std::int64_t num = 0;
    std::string word;
  };
  using tree = std::vector<std::int64_t>;

  static token the_lexer(LexerState& s) {
    for (;;) {
      s.begin_token();
      int c = s.peek();
      if (c == -1) return {Kind::Eof, 0, {}};
      if (c == ' ') {
        s.advance();
        continue;
      }
      if (c == '\n') {
        s.advance();
        lex_eol(s);
        continue;
      }
      if (c >= '0' && c <= '9') {
        while (s.peek() >= '0' && s.peek() <= '9') s.advance();
        return {Kind::Num, int_of_digits(s.lexeme()), {}};
      }
      if (c >= 'a' && c <= 'z') {
        while (s.peek() >= 'a' && s.peek() <= 'z') s.advance();
        return {Kind::Word, 0, std::string(s.lexeme())};
      }
      s.advance();
      throw LexError(s, "Illegal character");
    }
  }

  static tree the_parser(token (*lexer)(LexerState&), LexerState& s) {
    tree out;
    for (;;) {
      token t = lexer(s);
      if (t.kind == Kind::Num) {
        out.push_back(t.num);
      } else if (t.kind == Kind::Word && t.word == "end") {
        return out;
      } else if (t.kind == Kind::Word && t.word == "boom") {
        throw SemanticError("boom");
      } else {
        throw SyntaxError();
      }
    }
  }
};

static_assert(ParsingFunctions<Toy>);
using ToyRunner = Make<Toy>;

template <class E>
std::string message_of(const std::string& text) {
  try {
    ToyRunner::parse_string(text);
  } catch (const E& e) {
    return e.message();
  }
  return "<no error>";
}

TEST(Runner, ParsesAString) {
  EXPECT_EQ(ToyRunner::parse_string("1 22\n333 end"), (std::vector<std::int64_t>{1, 22, 333}));
  // Nothing after the last token the parser asks for is read.
  EXPECT_EQ(ToyRunner::parse_string("end # junk"), std::vector<std::int64_t>{});
}

TEST(Runner, ErrorMessagesNameTheCurrentLexeme) {
  struct Case {
    std::string input, parsing, lexing;
  };
  const Case cases[] = {
      // A syntax error on the first token of the input.
      {"oops", "line 1 characters 0-4 : 'oops'", ""},
      // Columns restart after each line end that reaches lex_eol.
      {"1 2\n\n  3 oops end", "line 3 characters 4-8 : 'oops'", ""},
      // The end of the input: empty lexeme at the end position.
      {"1 2\n", "line 2 characters 0-0 : ''", ""},
      {"1\n 2 # end", "", "line 2 characters 3-4 : '#'"},
  };
  for (const Case& c : cases) {
    if (!c.parsing.empty()) {
      EXPECT_EQ(message_of<ParsingError>(c.input), c.parsing) << c.input;
    }
    if (!c.lexing.empty()) {
      EXPECT_EQ(message_of<LexingError>(c.input), c.lexing) << c.input;
    }
  }
}

TEST(Runner, IntegerConversionFailureNamesTheFile) {
  EXPECT_EQ(message_of<LexingError>("1\n  99999999999999999999 end"),
            "Lexical error: , line 2, character 2-22: '99999999999999999999'.\n"
            "int_of_string failure.\n");
  auto path = std::filesystem::temp_directory_path() / "tally_runner_model.fst";
  std::ofstream(path) << "9223372036854775808";
  std::string message;
  try {
    ToyRunner::parse_file(path.string());
  } catch (const LexingError& e) {
    message = e.message();
  }
  std::filesystem::remove(path);
  EXPECT_EQ(message, "Lexical error: " + path.string() +
                         ", line 1, character 0-19: '9223372036854775808'.\nint_of_string failure.\n");
}

TEST(Runner, OtherErrorsPassThrough) {
  EXPECT_THROW(ToyRunner::parse_string("1 boom"), SemanticError);
  try {
    ToyRunner::parse_file("/nonexistent/tally/model.fst");
    FAIL();
  } catch (const SysError& e) {
    EXPECT_EQ(e.message(), "/nonexistent/tally/model.fst: No such file or directory");
  }
}

TEST(Runner, IntOfDigitsIsDecimalAndChecked) {
  EXPECT_EQ(int_of_digits("017"), 17);
  EXPECT_EQ(int_of_digits("9223372036854775807"), INT64_MAX);
  EXPECT_THROW(int_of_digits("9223372036854775808"), IntConversionFailure);
  EXPECT_THROW(int_of_digits(""), IntConversionFailure);
}

}  // namespace
}  // namespace tally
