// The lexer of the C subset.
//
// Blanks, tabs, form feeds and carriage returns separate tokens; a line end
// also counts a line. "/*" opens a comment that ends at the first "*/"
// (comments do not nest, and there is no "//" comment). Identifiers are
// interned as symbols the moment they are read, so the program's names are
// numbered in the order of their first appearance.
//
// Integer constants are a decimal or "0x" hexadecimal digit run followed by
// any run of the suffix letters u, U, l, L. The whole text, suffix included,
// is converted as a 64-bit integer: a suffix letter or a value that does not
// fit throws IntConversionFailure. Decimal text is always base 10 (017 is
// seventeen); a hexadecimal text may use all 64 bits (0xFFFFFFFFFFFFFFFF is
// -1). Any byte that starts no token throws LexError.
//
// The published dialect (that of verification tasks) reads more:
//   - "//" comments to the end of the line;
//   - lines whose first non-blank character is "#": line markers
//     ("# 12 \"file.c\"", "#line 12") and includes of standard headers
//     ("#include <stdio.h>") are skipped; any other directive is a LexError
//     that names it ("#define", an include of a header of the program);
//   - string literals (StringLiteral, with their escapes) and character
//     constants (Constant, the character's code);
//   - the spellings that system headers use for the C keywords ("__const",
//     "__signed__", "__volatile__", ...), and "_Bool" (Bool);
//   - words that change nothing the analysis sees are dropped: "inline",
//     "restrict", "__extension__", "_Noreturn" and their variants, and
//     "__attribute__ ((...))", "__asm__ (...)" with their parenthesised part;
//   - the constants of the standard headers: INT_MAX, UINT_MAX, LONG_MAX,
//     CHAR_BIT, ..., and "true", "false" (1, 0).
// Constants above INT_MAX or with a "u" suffix are Constant too; the parser
// learns their type from `unsigned_suffix` and the value.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundations/symbol.hpp"
#include "frontends/runner.hpp"

namespace tally::c {

enum class TokenKind : std::uint8_t {
  // keywords
  Assume, Auto, Break, Case, Char, Const, Continue, Default, Do, Double, Else, Enum, Extern,
  Float, For, Goto, If, Int, Long, Register, Return, Short, Signed, Sizeof, Static, Struct,
  Switch, Typedef, Union, Unsigned, Void, Volatile, While,
  // carrying a value
  Identifier, Constant,
  // produced in the published dialect only (there are no typedef names)
  TypeName, StringLiteral,
  // operators and punctuators
  Ellipsis, RightAssign, LeftAssign, AddAssign, SubAssign, MulAssign, DivAssign, ModAssign,
  AndAssign, XorAssign, OrAssign, RightOp, LeftOp, IncOp, DecOp, PtrOp, AndOp, OrOp, LeOp, GeOp,
  EqOp, NeOp, Semicolon, LBrace, RBrace, Comma, Colon, Equal, LPar, RPar, LSquare, RSquare, Dot,
  Amp, Exclamation, Tilde, Minus, Plus, Star, Slash, Percent, LtOp, GtOp, Hat, Pipe, Question,
  Eof,
  // published dialect only
  Bool,
};

// One token; `id` is meaningful for Identifier, `value` for Constant.
struct Token {
  TokenKind kind = TokenKind::Eof;
  Symbol id{};
  std::int64_t value = 0;
  bool unsigned_suffix = false;  // a Constant written with "u" or "U"
};

// Matches the next token of `state`, skipping blanks and comments. At the
// end of the input it returns Eof with the empty lexeme at the end.
Token next_token(LexerState& state, Dialect dialect = Dialect::Strict);

// The value of a whole integer text as the platform conversion reads it:
// an optional "0x"/"0X" prefix selects base 16, anything else is base 10.
// Throws IntConversionFailure for any other character or a value that does
// not fit in 64 bits.
std::int64_t convert_integer(std::string_view text);

}  // namespace tally::c
