// The parser of the FAST model language and its instance of the runner.
//
// A hand-written descent parser with one token of look-ahead. It asks the
// lexer for a token only when it needs it, stops right after the strategy's
// closing brace, and reports a syntax error at the first token that cannot
// continue a valid prefix of the language. Precedences, tightest first:
// "*"; "+" "-"; in guards "&&", "||", "=>" (grouping to the right), "<=>"
// (not associative); in regions "!", "&&", "||"; in conditions "=", "and",
// "or".
#pragma once

#include "frontends/fast/fast_lexer.hpp"
#include "frontends/fast/fast_model.hpp"
#include "frontends/runner.hpp"

namespace tally::fast {

// Parses a whole program in the given dialect. The published dialect also
// reads an empty action ("action := ;"), any text between the quotes of
// `print`, and definitions of named conditions ("boolean NAME := COND;").
// It reads each token in place where the lexer writes it.
Program parse_program(LexerState& state, Dialect dialect);

template <Dialect D>
struct FastParsingOf {
  using token = Token;
  using tree = Program;
  static Token the_lexer(LexerState& state) { return next_token(state, D); }
  static Program the_parser(LexerState& state) { return parse_program(state, D); }
};

using FastParsing = FastParsingOf<Dialect::Strict>;
using PublishedFastParsing = FastParsingOf<Dialect::Published>;

static_assert(ParsingFunctions<FastParsing>);
static_assert(ParsingFunctions<PublishedFastParsing>);

using FastRunner = Make<FastParsing>;

}  // namespace tally::fast
