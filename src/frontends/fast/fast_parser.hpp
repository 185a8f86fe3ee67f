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

struct FastParsing {
  using token = Token;
  using tree = Program;
  static Token the_lexer(LexerState& state) { return next_token(state); }
  static Program the_parser(Token (*lexer)(LexerState&), LexerState& state);
};

static_assert(ParsingFunctions<FastParsing>);

using FastRunner = Make<FastParsing>;

}  // namespace tally::fast
