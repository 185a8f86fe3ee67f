// The lexer of the FAST model language.
//
// Blanks, tabs, line ends and "//" comments separate tokens; a carriage
// return is an illegal character. The published dialect also skips "/* */"
// comments (not nested; an unterminated one is a lexing error at its start)
// and carriage returns, reads "!=" as "<>", TRUE and FALSE as true and false,
// and a double-quoted text as one `String` token. Identifiers are interned as symbols the
// moment they are read, so symbols follow the order of first appearance.
// Numbers: digits (`Num`), digits "/" digits (`Rat`, a fraction) and decimal
// literals such as 2.5 or 1.5e-3 (`Rat`, their exact value; magnitudes from
// 1e-8 to 1e8).
#pragma once

#include <cstdint>
#include <string_view>

#include "foundations/rational.hpp"
#include "foundations/symbol.hpp"
#include "frontends/runner.hpp"

namespace tally::fast {

enum class TokenKind : std::uint8_t {
  Comma, Semi, Prime, LParen, RParen, LBrace, RBrace, LBracket, RBracket, Colon, DoubleQuote,
  Plus, Minus, Mul, Greater, Less, GreaterEqual, LessEqual, Equal, Disequal, Assign, AndAnd, OrOr,
  Excla, Imply, Equiv, Undeterministic,
  // keywords
  Model, Var, Array, States, Trans, From, To, Guard, Action, Exists, Pre, Post, False, True,
  Strategy, Region, StratTrans, Boolean, StratTrue, StratFalse, StratSubSet, StratEqSet,
  StratIsEmpty, SetMaxState, SetMaxAcc, Print, If, Endif, Then, Else, And, Or,
  // carrying a value
  Num, Rat, Id, String,
  Eof,
};

// One token; `num`, `rat`, `id` and `text` are meaningful for Num, Rat, Id
// and String (`text` is the text between the quotes, a view of the input
// valid until the next token is read).
struct Token {
  TokenKind kind = TokenKind::Eof;
  std::int64_t num = 0;
  Rational rat{};
  Symbol id{};
  std::string_view text{};
};

// Matches the next token of `state` in dialect D into `token`, skipping
// blanks and comments. It writes the kind and the value that kind carries
// and leaves the other fields as they were: a parser keeps one token and
// reads it where the lexer wrote it.
template <Dialect D>
void lex_token(LexerState& state, Token& token);

extern template void lex_token<Dialect::Strict>(LexerState&, Token&);
extern template void lex_token<Dialect::Published>(LexerState&, Token&);

// The next token of `state`, as a whole token.
Token next_token(LexerState& state, Dialect dialect = Dialect::Strict);

// The exact value of a decimal literal text ("2.5", "1.5e-3", ...). Throws
// LexError when it has a non-zero digit and its magnitude is outside
// [1e-8, 1e8], IntConversionFailure when the text has no digit before the
// point or an integer of the computation does not fit in 64 bits. Trailing
// zeros of the fraction do not count; all-zero digits give 0.
Rational decimal_literal(const LexerState& state, std::string_view text);

}  // namespace tally::fast
