#include "frontends/runner.hpp"

#include <limits>

#include "support/format.hpp"
#include "support/read_file.hpp"

namespace tally {

LexerState::LexerState(std::string_view text, std::string file_name)
    : input_(text), file_name_(std::move(file_name)) {}

LexerState::LexerState(std::string&& contents, std::string file_name)
    : storage_(std::move(contents)), input_(storage_), file_name_(std::move(file_name)) {}

void lex_eol(LexerState& state) noexcept {
  ++state.end.line;
  state.end.bol = state.end.cnum;
}

LexError::LexError(const LexerState& state, std::string reason)
    : Error("Parser.Lex_error", {"_", quoted(reason)}),
      start_(state.start),
      end_(state.end),
      lexeme_(state.lexeme()),
      reason_(std::move(reason)) {}

std::int64_t int_of_digits(std::string_view digits) {
  if (digits.empty()) throw IntConversionFailure();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') throw IntConversionFailure();
    int d = c - '0';
    if (v > (max - d) / 10) throw IntConversionFailure();
    v = v * 10 + d;
  }
  return v;
}

namespace runner_detail {

void throw_syntax_error(const LexerState& state) {
  throw ParsingError(sprintf("line %d characters %d-%d : '%s'", state.start.line,
                             state.start.column(), state.end.column(), state.lexeme()));
}

void throw_lexing_error(const LexError& e) {
  throw LexingError(sprintf("line %d characters %d-%d : '%s'", e.start().line, e.start().column(),
                            e.end().column(), e.lexeme()));
}

void throw_int_conversion_error(const LexerState& state) {
  throw LexingError(sprintf("Lexical error: %s, line %i, character %i-%i: '%s'.@.int_of_string failure.@.",
                            state.file_name(), state.start.line, state.start.column(),
                            state.end.column(), state.lexeme()));
}

std::string read_source(const std::string& file_name) { return read_file(file_name); }

}  // namespace runner_detail

}  // namespace tally
