// The C lexer: tokens, comments and line counting, integer forms, errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/c/c_lexer.hpp"
#include "frontends/c/c_parser.hpp"
#include "support/errors.hpp"

namespace tally::c {
namespace {

using TK = TokenKind;

// Leaves the closing Eof out, so the expected lists below end with the last real token. Values and
// identifier ids are dropped; tests that need them read the tokens one by one.
std::vector<TK> kinds(std::string_view text) {
  LexerState state(text);
  std::vector<TK> out;
  for (;;) {
    Token t = next_token(state);
    if (t.kind == TK::Eof) return out;
    out.push_back(t.kind);
  }
}

// The error that parsing `text` throws, as the fatal-error path names it.
std::string parse_error(const std::string& text) {
  try {
    CRunner::parse_string(text);
  } catch (const Error& e) {
    return e.describe();
  }
  return "no error";
}

TEST(CLexer, OperatorsLongestMatch) {
  EXPECT_EQ(kinds("... >>= <<= += -= *= /= %= &= ^= |= >> << ++ -- -> && || <= >= == !="),
            (std::vector<TK>{TK::Ellipsis, TK::RightAssign, TK::LeftAssign, TK::AddAssign, TK::SubAssign,
                             TK::MulAssign, TK::DivAssign, TK::ModAssign, TK::AndAssign, TK::XorAssign,
                             TK::OrAssign, TK::RightOp, TK::LeftOp, TK::IncOp, TK::DecOp, TK::PtrOp, TK::AndOp,
                             TK::OrOp, TK::LeOp, TK::GeOp, TK::EqOp, TK::NeOp}));
  EXPECT_EQ(kinds(";{},:=()[].&!~-+*/%<>^|?"),
            (std::vector<TK>{TK::Semicolon, TK::LBrace, TK::RBrace, TK::Comma, TK::Colon, TK::Equal, TK::LPar,
                             TK::RPar, TK::LSquare, TK::RSquare, TK::Dot, TK::Amp, TK::Exclamation, TK::Tilde,
                             TK::Minus, TK::Plus, TK::Star, TK::Slash, TK::Percent, TK::LtOp, TK::GtOp, TK::Hat,
                             TK::Pipe, TK::Question}));
  // The longest match is taken from the left: ++ first, then the + that remains.
  EXPECT_EQ(kinds("a+++b"), (std::vector<TK>{TK::Identifier, TK::IncOp, TK::Plus, TK::Identifier}));
  EXPECT_EQ(kinds(".."), (std::vector<TK>{TK::Dot, TK::Dot}));
}

TEST(CLexer, DigraphsAndSlashes) {
  // The digraphs give the same kinds as the brackets and braces they stand for, but %: stays a
  // Percent and a Colon.
  EXPECT_EQ(kinds("<: :> <% %> %:"),
            (std::vector<TK>{TK::LSquare, TK::RSquare, TK::LBrace, TK::RBrace, TK::Percent, TK::Colon}));
  EXPECT_EQ(kinds("a // b"), (std::vector<TK>{TK::Identifier, TK::Slash, TK::Slash, TK::Identifier}));
  EXPECT_EQ(kinds("a /*/ b */ c /**/ d"), (std::vector<TK>{TK::Identifier, TK::Identifier, TK::Identifier}));
  // A division by a dereference written without a blank opens a comment.
  EXPECT_EQ(kinds("x/*p; */ y"), (std::vector<TK>{TK::Identifier, TK::Identifier}));
}

TEST(CLexer, KeywordsAndIdentifiers) {
  // Keywords match whole words in exact case: If and int_ are identifiers, while assume is a
  // keyword of this dialect.
  EXPECT_EQ(kinds("assume while volatile _x x1 If int_ sizeof"),
            (std::vector<TK>{TK::Assume, TK::While, TK::Volatile, TK::Identifier, TK::Identifier, TK::Identifier,
                             TK::Identifier, TK::Sizeof}));
  LexerState state("counter counter other");
  Token a = next_token(state);
  Token b = next_token(state);
  Token c = next_token(state);
  EXPECT_EQ(Symbol::to_string(a.id), "counter");
  EXPECT_EQ(a.id, b.id);
  EXPECT_LT(a.id, c.id);
}

TEST(CLexer, IntegerConstants) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  // A leading zero does not mean octal: 017 is 17, not 15. Hexadecimal may fill all 64 bits, so
  // sixteen F digits wrap to -1, while decimal ends at INT64_MAX.
  const Case cases[] = {{"0", 0}, {"42", 42}, {"017", 17}, {"0x1F", 31}, {"0XfF", 255}, {"9223372036854775807", INT64_MAX},
                        {"0x7fffffffffffffff", INT64_MAX}, {"0xFFFFFFFFFFFFFFFF", -1}};
  for (const Case& c : cases) {
    LexerState state(c.text);
    Token t = next_token(state);
    EXPECT_EQ(t.kind, TK::Constant) << c.text;
    EXPECT_EQ(t.value, c.value) << c.text;
    // Eof right after the constant proves that the text was one token, not 0 followed by an
    // identifier such as x1F.
    EXPECT_EQ(next_token(state).kind, TK::Eof) << c.text;
  }
  // No floating constants; a hexadecimal prefix needs a digit.
  EXPECT_EQ(kinds("1.5"), (std::vector<TK>{TK::Constant, TK::Dot, TK::Constant}));
  EXPECT_EQ(kinds("0xg 12ab"), (std::vector<TK>{TK::Constant, TK::Identifier, TK::Constant, TK::Identifier}));
}

TEST(CLexer, Errors) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"int x = 10u;", "Types.LexingError(\"Lexical error: , line 1, character 8-11: '10u'.\nint_of_string failure.\n\")"},
      {"\n  0x1FL", "Types.LexingError(\"Lexical error: , line 2, character 2-7: '0x1FL'.\nint_of_string failure.\n\")"},
      {"int x = 9223372036854775808;",
       "Types.LexingError(\"Lexical error: , line 1, character 8-27: '9223372036854775808'.\nint_of_string failure.\n\")"},
      {"0x10000000000000000", "Types.LexingError(\"Lexical error: , line 1, character 0-19: '0x10000000000000000'.\nint_of_string failure.\n\")"},
      {"int main() {\n  # }", "Types.LexingError(\"line 2 characters 2-3 : '#'\")"},
      {"'a'", "Types.LexingError(\"line 1 characters 0-1 : '''\")"},
      {"x\v", "Types.LexingError(\"line 1 characters 1-2 : '\v'\")"},
      {"int /* open\n\n comment", "Types.LexingError(\"line 3 characters 8-8 : ''\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(CLexer, LineCountingInComments) {
  // The syntax error at "y" is on line 4, column 1: comments count their line ends.
  EXPECT_EQ(parse_error("/* a\n b\n*/ int x\n y;"), "Types.ParsingError(\"line 4 characters 1-2 : 'y'\")");
  // Carriage returns and form feeds are blanks and do not count lines.
  EXPECT_EQ(parse_error("int\r\f x\r\n ]"), "Types.ParsingError(\"line 2 characters 1-2 : ']'\")");
}

}  // namespace
}  // namespace tally::c
