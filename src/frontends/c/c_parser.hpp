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

// Parses a whole program in the given dialect. The published dialect also
// reads declarations after statements in a block (the rest of the block
// becomes a nested block, which scopes the names as C does), a declaration
// as the first part of a for loop (the loop is nested in a block with it),
// typedef names as type specifiers, string literals (a Constant 0 marked
// `string_literal`, adjacent ones joined) and stray ";" between external
// declarations.
Program parse_program(Token (*lexer)(LexerState&), LexerState& state, Dialect dialect);

template <Dialect D>
struct CParsingOf {
  using token = Token;
  using tree = Program;
  static Token the_lexer(LexerState& state) { return next_token(state, D); }
  static Program the_parser(Token (*lexer)(LexerState&), LexerState& state) {
    return parse_program(lexer, state, D);
  }
};

using CParsing = CParsingOf<Dialect::Strict>;
using PublishedCParsing = CParsingOf<Dialect::Published>;

static_assert(ParsingFunctions<CParsing>);
static_assert(ParsingFunctions<PublishedCParsing>);

using CRunner = Make<CParsing>;

}  // namespace tally::c
