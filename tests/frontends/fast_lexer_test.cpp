/*
 * Checks the token stream that next_token draws from a LexerState: token kinds, interned
 * identifiers, exact number values, failures and source places. Most tests go through lex_all,
 * which pulls tokens up to the end of the input, and compare the result with a table of cases.
 * Each call moves the state forward and leaves the place and text of the current token in it, so
 * these must be read before the next call. The test on files runs a lexer on disk and one in
 * memory in step and expects the same from both.
 */
#include "frontends/fast/fast_lexer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tally::fast {
namespace {

using K = TokenKind;

// The Eof token is kept as the last element, so the result has at least one token even for an
// empty text. Exceptions of the lexer pass through to the caller.
std::vector<Token> lex_all(std::string_view text) {
  LexerState s(text);
  std::vector<Token> out;
  for (;;) {
    out.push_back(next_token(s));
    if (out.back().kind == K::Eof) return out;
  }
}

std::vector<K> kinds(std::string_view text) {
  std::vector<K> out;
  for (const Token& t : lex_all(text)) out.push_back(t.kind);
  return out;
}

TEST(FastLexer, OperatorsTakeTheLongestMatch) {
  struct Case {
    std::string text;
    std::vector<K> kinds;
  };
  // The longest operator wins even when a shorter one would leave a better rest: "<=>=" is read as
  // "<=>" and then "=", not as "<=" and ">=".
  const Case cases[] = {
      {"<=> <= <> < >= > => = := :", {K::Equiv, K::LessEqual, K::Disequal, K::Less, K::GreaterEqual,
                                      K::Greater, K::Imply, K::Equal, K::Assign, K::Colon, K::Eof}},
      {"<=>=", {K::Equiv, K::Equal, K::Eof}},
      {"&&||!?'\"", {K::AndAnd, K::OrOr, K::Excla, K::Undeterministic, K::Prime, K::DoubleQuote, K::Eof}},
      {",;(){}[]+-*", {K::Comma, K::Semi, K::LParen, K::RParen, K::LBrace, K::RBrace, K::LBracket,
                       K::RBracket, K::Plus, K::Minus, K::Mul, K::Eof}},
      // The prime and the equals sign lex the same with or without blanks.
      {"x'=x+1", {K::Id, K::Prime, K::Equal, K::Id, K::Plus, K::Num, K::Eof}},
      {"x ' = x + 1", {K::Id, K::Prime, K::Equal, K::Id, K::Plus, K::Num, K::Eof}},
      // Comments, also on the last line without a line end.
      {"a // b c\n\tc // end", {K::Id, K::Id, K::Eof}},
      {"", {K::Eof}},
      // Keywords are matched exactly; dotted names and digits stay in one identifier.
      {"model Model var x1.y_2 _z eqSet subSet True true",
       {K::Model, K::Id, K::Var, K::Id, K::Id, K::StratSubSet, K::StratEqSet, K::StratTrue, K::True,
        K::Eof}},
      // Numbers: a number followed by a name; "e" without a point is a name.
      {"2x 2e5 1/2 0.5 0.5e1", {K::Num, K::Id, K::Num, K::Id, K::Rat, K::Rat, K::Rat, K::Eof}},
      {"1.5e 1.5e+", {K::Rat, K::Id, K::Rat, K::Id, K::Plus, K::Eof}},
  };
  for (const Case& c : cases) EXPECT_EQ(kinds(c.text), c.kinds) << c.text;
}

TEST(FastLexer, IdentifiersAreInternedInOrderOfAppearance) {
  // The names are in reverse alphabetical order, so the comparison of ids tells order of
  // appearance from sorting. The repeated name must give the same id as its first use.
  auto toks = lex_all("zz_first aa_second zz_first");
  ASSERT_EQ(toks.size(), 4u);
  EXPECT_EQ(toks[0].id, toks[2].id);
  EXPECT_LT(toks[0].id, toks[1].id);
  EXPECT_EQ(Symbol::to_string(toks[1].id), "aa_second");
}

TEST(FastLexer, NumbersCarryTheirValues) {
  struct Case {
    std::string text;
    Rational value;
  };
  // A leading zero does not mean octal, and values are exact fractions: 1.5e-3 is 15/10000,
  // reduced to 3/2000. The last two rows sit on the limits of magnitude, 10^-8 and 10^8. Zero is
  // accepted with any exponent tried here, although it has no logarithm.
  const Case cases[] = {
      {"017", Rational::make(17, 1)},
      {"4/6", Rational::make(2, 3)},
      {"0.5", Rational::make(1, 2)},
      {"2.5e1", Rational::make(25, 1)},
      {"1.5e-3", Rational::make(3, 2000)},
      {"1.5E+2", Rational::make(150, 1)},
      {"0.0", Rational::make(0, 1)},
      {"0.000e-400", Rational::make(0, 1)},
      // Trailing zeros of the fraction change nothing.
      {"1.0000000000000000000", Rational::make(1, 1)},
      {"12.50000000000000000000000e-1", Rational::make(5, 4)},
      {"0.00000001", Rational::make(1, 100000000)},
      {"100000000.0", Rational::make(100000000, 1)},
  };
  for (const Case& c : cases) {
    Token t = lex_all(c.text).front();
    // An integer token carries its value in num and a fraction or decimal in rat; both are brought
    // to one type for the comparison.
    Rational got = t.kind == K::Num ? Rational::make(t.num, 1) : t.rat;
    EXPECT_EQ(got, c.value) << c.text;
  }
}

// The first two arrive as LexError and are told apart by their reason; the other two have
// exception types of their own.
enum class Fails { Illegal, Magnitude, IntConversion, ZeroDenominator };

TEST(FastLexer, Failures) {
  struct Case {
    std::string text;
    Fails fails;
    std::string lexeme;  // of a LexError
  };
  // The string with a NUL byte needs its explicit length, as a plain literal would end before it.
  // One power of ten beyond the accepted limits, 10^-9 and 10^9 fail on magnitude.
  const Case cases[] = {
      {"\r\n", Fails::Illegal, "\r"},
      {"x / y", Fails::Illegal, "/"},
      {"12/", Fails::Illegal, "/"},
      {"1.", Fails::Illegal, "."},
      {"a & b", Fails::Illegal, "&"},
      {"a | b", Fails::Illegal, "|"},
      {"\x80", Fails::Illegal, "\x80"},
      {std::string("\0", 1), Fails::Illegal, std::string("\0", 1)},
      {"0.000000001", Fails::Magnitude, "0.000000001"},
      {"1000000000.0", Fails::Magnitude, "1000000000.0"},
      {"1.0e-400", Fails::Magnitude, "1.0e-400"},
      {"1.0e400", Fails::Magnitude, "1.0e400"},
      {"9223372036854775808", Fails::IntConversion, ""},
      {"1/9223372036854775808", Fails::IntConversion, ""},
      {".5", Fails::IntConversion, ""},
      {"1.0000000000000000001", Fails::IntConversion, ""},
      {"1/0", Fails::ZeroDenominator, ""},
  };
  for (const Case& c : cases) {
    try {
      // The tokens are dropped, since the call is expected to throw before it reaches the end of
      // the input.
      lex_all(c.text);
      ADD_FAILURE() << "no failure: " << c.text;
    } catch (const LexError& e) {
      // Each handler also checks that the case expected this type of exception, so a failure of
      // the wrong sort is reported too.
      EXPECT_TRUE(c.fails == Fails::Illegal || c.fails == Fails::Magnitude) << c.text;
      EXPECT_EQ(e.lexeme(), c.lexeme) << c.text;
      if (c.fails == Fails::Illegal) {
        EXPECT_EQ(e.reason(), "Illegal character");
      }
      if (c.fails == Fails::Magnitude) {
        EXPECT_EQ(e.reason(), "Lexical analysis: floating-point constant " + c.lexeme +
                                  " of too small or too big magnitude (maximum: abs (log10 flt) <= 8)\n");
      }
    } catch (const IntConversionFailure&) {
      EXPECT_EQ(c.fails, Fails::IntConversion) << c.text;
    } catch (const InvalidArgument& e) {
      EXPECT_EQ(c.fails, Fails::ZeroDenominator) << c.text;
      EXPECT_EQ(e.message(), "Rational.make: zero denominator");
    }
  }
}

// A line comment that the input ends: nothing after it, or a line end.
TEST(FastLexer, LineCommentAtTheEndOfTheInput) {
  for (std::string_view text : {"//", "x //", "x // y", "x //\n", "//\n//"}) {
    SCOPED_TRACE(text);
    // A comment leaves no token behind, so the expected kinds depend only on whether the text
    // starts with the name x.
    std::vector<K> want = text[0] == 'x' ? std::vector<K>{K::Id, K::Eof} : std::vector<K>{K::Eof};
    EXPECT_EQ(kinds(text), want);
  }
}

TEST(FastLexer, LongIdentifierIsOneToken) {
  // The name is 10 MiB long, 160 times the block size used in the test on files below.
  std::string name(10 << 20, 'a');
  auto toks = lex_all(name + " b");
  ASSERT_EQ(toks.size(), 3u);
  EXPECT_EQ(Symbol::to_string(toks[0].id).size(), name.size());
}

// A file is read in blocks of 64 KiB: each token of `tail` is placed across
// the end of the first block, at every offset, and must come out as it does
// from the same text in memory, with the same places.
TEST(FastLexer, TokensAcrossTheBlocksOfAFile) {
  // mkdtemp replaces the six X in place, so it needs a buffer it can write to, here the string's
  // own.
  std::string dir = (std::filesystem::temp_directory_path() / "tally_lexer_XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/m.fst";
  const std::string tail =
      "name_1.x := >= <= <=> <> => = && || ' ( ) { } [ ] + - * ? , ; : > < 12345 7/3 2.5 1.5e-3 transition\n"
      " // comment\n\tstates";
  // This must equal the block size of the file reader. With another value the test would still
  // pass but no longer place tokens across a block end.
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  // At 0 the tail starts exactly on the second block. At 3 the first block ends with "nam" and the
  // rest of name_1.x comes from the second one.
  for (std::size_t before = 0; before <= 40; ++before) {
    SCOPED_TRACE(before);
    // Blanks and line ends up to `before` bytes before the block ends.
    std::string text;
    while (text.size() + before < kBlock) text += text.size() % 61 == 60 ? '\n' : ' ';
    text += tail;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the lexer opens it.
    std::ofstream(path, std::ios::binary) << text;
    LexerState from_file(LexerState::File{path});
    std::vector<Token> from_text = lex_all(text);
    // Tokens do not carry their places, so a second lexer in memory is moved along with the one on
    // the file to supply them.
    LexerState in_memory(text);
    for (const Token& want : from_text) {
      const Token got = next_token(from_file);
      EXPECT_EQ(next_token(in_memory).kind, want.kind);
      // Once the kinds differ the two streams may be out of step, and further comparisons would
      // say little.
      ASSERT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.num, want.num);
      EXPECT_EQ(got.rat, want.rat);
      EXPECT_EQ(got.id, want.id);
      EXPECT_EQ(from_file.start.cnum, in_memory.start.cnum);
      // The filler breaks the line after every 60 blanks, so the line number and line start are
      // far from their initial values here.
      EXPECT_EQ(from_file.start.line, in_memory.start.line);
      EXPECT_EQ(from_file.start.bol, in_memory.start.bol);
      EXPECT_EQ(from_file.end.cnum, in_memory.end.cnum);
      EXPECT_EQ(from_file.lexeme(), in_memory.lexeme());
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tally::fast
