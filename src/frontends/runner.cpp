/*
 * Gives lexers a sliding window over a string or a file, and words the messages for lexing and
 * parsing failures. A string is wholly in the window from the start, while a file's window begins
 * empty and grows when a lexer looks past it. Positions are offsets in the whole input, and base_
 * maps them to the window.
 */
#include "frontends/runner.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "support/format.hpp"

namespace tally {

namespace {
// Bytes asked of the system per read.
constexpr std::size_t kBlock = std::size_t{1} << 16;
}  // namespace

LexerState::LexerState(std::string_view text, std::string file_name)
    : data_(text.data()), size_(text.size()), file_name_(std::move(file_name)) {}

LexerState::LexerState(std::string&& contents, std::string file_name)
    : storage_(std::move(contents)), file_name_(std::move(file_name)) {
  // Taken from storage_ after the move, because a short string keeps its bytes inside the object
  // itself.
  data_ = storage_.data();
  size_ = storage_.size();
}

LexerState::LexerState(File file) : file_name_(file.path) {
  fd_ = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw SysError(file.path + ": " + std::strerror(errno));
}

LexerState::~LexerState() {
  if (fd_ >= 0) ::close(fd_);
}

int LexerState::refill(std::size_t i) {
  if (fd_ < 0) return -1;
  // Only the current lexeme and what follows it are kept.
  const std::size_t keep = static_cast<std::size_t>(start.cnum - base_);
  if (keep > 0) {
    storage_.erase(0, keep);
    base_ += static_cast<std::int64_t>(keep);
    // `i` indexes the window, so it shifts with it: with base_ 0, a lexeme starting at 65530 and i
    // = 65536, six bytes are kept and i becomes 6.
    i -= keep;
  }
  while (i >= storage_.size()) {
    const std::size_t have = storage_.size();
    storage_.resize(have + kBlock);
    ssize_t n;
    do {
      n = ::read(fd_, storage_.data() + have, kBlock);
    } while (n < 0 && errno == EINTR);
    // Saved before the resize, which could change errno.
    const int error = n < 0 ? errno : 0;
    storage_.resize(have + static_cast<std::size_t>(n > 0 ? n : 0));
    data_ = storage_.data();
    size_ = storage_.size();
    if (n < 0) throw SysError(std::strerror(error));
    if (n == 0) {
      ::close(fd_);
      // Later calls then return -1 at once, and the destructor does not close the descriptor
      // again.
      fd_ = -1;
      return -1;
    }
  }
  // The cast keeps byte 255 distinct from the -1 that marks the end.
  return static_cast<unsigned char>(data_[i]);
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
    // Tests v * 10 + d <= max without overflowing: after 922337203685477580 a 7 is accepted, while
    // an 8 lowers the bound to 922337203685477579 and fails.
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

}  // namespace runner_detail

}  // namespace tally
