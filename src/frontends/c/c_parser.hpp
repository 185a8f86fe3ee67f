// The parser of the C subset and its instance of the runner.
//
// A hand-written descent parser over the C89 phrase-structure grammar of
// this subset. It reads at most one token beyond the one it is deciding on
// (a statement's leading identifier followed by ":" is a label; "(" followed
// by a type word opens a cast or a sizeof of a type), never before that
// token is known to fit, and it reports a syntax error at the first token
// that cannot continue a valid prefix of the language, with that token as
// the current lexeme. An "else" belongs to the nearest unmatched "if".
// Nesting depth is bounded by DepthGuard.
#pragma once

#include "frontends/c/c_lexer.hpp"
#include "frontends/c/c_syntax.hpp"
#include "frontends/runner.hpp"

namespace tally::c {

struct CParsing {
  using token = Token;
  using tree = Program;
  static Token the_lexer(LexerState& state) { return next_token(state); }
  static Program the_parser(Token (*lexer)(LexerState&), LexerState& state);
};

static_assert(ParsingFunctions<CParsing>);

using CRunner = Make<CParsing>;

}  // namespace tally::c
