// The front-end runner shared by every input language.
//
// A language supplies a lexer and a parser (the `ParsingFunctions` concept);
// `Make<P>` runs them over a file or a string and turns their failures into
// the system's error kinds, with messages naming the place of the failure:
//
//   syntax error             ParsingError "line L characters C1-C2 : 'LEXEME'"
//   LexError                 LexingError  "line L characters C1-C2 : 'LEXEME'"
//   IntConversionFailure     LexingError  "Lexical error: FILE, line L, character C1-C2: 'LEXEME'.\n"
//                                         "int_of_string failure.\n"
//
// L is the line of the current lexeme's start, C1 and C2 the columns of its
// start and end, LEXEME its text. Every other error passes through unchanged.
//
// A lexer works on a `LexerState`: it calls `begin_token` before matching a
// token (blanks and comments included, so that the current lexeme is always
// the last thing matched), `advance` over the bytes it consumes, and
// `lex_eol` after consuming a line end. At the end of the input it returns
// its end token with an empty lexeme at the end position; a failure found
// there (an unterminated comment) is a LexError thrown after `begin_token`
// at the end, so it reads "line L characters C-C : ''". Integer texts go
// through `int_of_digits`, whose failure is the integer-conversion failure.
//
// A parser pulls tokens from its lexer, one at a time and only when it
// needs the next one, and signals a token sequence outside its
// grammar by throwing `SyntaxError` while the offending token is the current
// lexeme (the last token it read).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/errors.hpp"

namespace tally {

// The language variant a front end reads. `Strict` is the documented
// grammar, the only one `tally` reads; `Published` is the wider one of
// models as people publish them, read by `tally-check` (docs/dialect.md).
enum class Dialect : std::uint8_t { Strict, Published };

// A place in the input. Offsets count bytes from the start of the input.
struct SourcePosition {
  std::int64_t line = 1;  // the first line is 1
  std::int64_t bol = 0;   // offset of the first character of the line
  std::int64_t cnum = 0;  // offset of the character itself
  std::int64_t column() const noexcept { return cnum - bol; }
};

// The input of one parse and the current lexeme: the text between the start
// position and the end position. All positions share the state's file name
// (empty for a string input).
//
// A file is read in blocks, only as far as the lexer looks (`peek`): a parse
// that stops early never reads the rest, and a pipe is read as its data
// comes. The state keeps the input from the start of the current lexeme on,
// so a view of the lexeme (or any `slice` of it) is valid until the lexer
// looks past the bytes it holds, which may read the next block.
class LexerState {
 public:
  // Reads `text`, which must outlive the state.
  explicit LexerState(std::string_view text, std::string file_name = "");
  // Reads `contents`, owned by the state.
  LexerState(std::string&& contents, std::string file_name);
  // Reads the file at `path`, which also names the positions. A file that
  // cannot be opened throws SysError("PATH: <reason>"); one that cannot be
  // read (a directory) throws SysError("<reason>") when first read.
  struct File {
    const std::string& path;
  };
  explicit LexerState(File file);
  LexerState(const LexerState&) = delete;
  LexerState& operator=(const LexerState&) = delete;
  ~LexerState();

  const std::string& file_name() const noexcept { return file_name_; }

  // The text of the token most recently matched.
  std::string_view lexeme() const noexcept { return slice(start.cnum, end.cnum); }
  // The input from offset `from` to offset `to`, both between the start of
  // the current lexeme and the end of what has been read.
  std::string_view slice(std::int64_t from, std::int64_t to) const noexcept {
    return std::string_view(data_ + (from - base_), static_cast<std::size_t>(to - from));
  }

  // Starts a new lexeme at the current end position.
  void begin_token() noexcept { start = end; }
  // The byte `ahead` bytes after the end position; -1 past the input.
  int peek(std::size_t ahead = 0) {
    std::size_t i = static_cast<std::size_t>(end.cnum - base_) + ahead;
    return i < size_ ? static_cast<unsigned char>(data_[i]) : refill(i);
  }
  bool at_end() { return peek() < 0; }
  // Consumes `n` bytes into the current lexeme.
  void advance(std::size_t n = 1) noexcept { end.cnum += static_cast<std::int64_t>(n); }
  // The bytes from the end position on that are already read (possibly
  // none), without reading more.
  std::string_view available() const noexcept {
    std::size_t i = static_cast<std::size_t>(end.cnum - base_);
    return i < size_ ? std::string_view(data_ + i, size_ - i) : std::string_view();
  }

  SourcePosition start;  // first character of the current lexeme
  SourcePosition end;    // character just after it

 private:
  // Reads until the window holds index `i` or the input ends; the byte at i
  // or -1.
  int refill(std::size_t i);

  const char* data_ = nullptr;  // the bytes held, from offset base_ on
  std::size_t size_ = 0;
  std::int64_t base_ = 0;
  std::string storage_;         // owned text, or the buffer of a file
  int fd_ = -1;                 // the file being read, -1 when none is left
  std::string file_name_;
};

// Called by a lexer that has just consumed a line end: the next character is
// at column 0 of the next line.
inline void lex_eol(LexerState& state) noexcept {
  ++state.end.line;
  state.end.bol = state.end.cnum;
}

// Thrown by a lexer that cannot form a token. It keeps the position and text
// of the current lexeme at the failure and the lexer's reason.
class LexError : public Error {
 public:
  LexError(const LexerState& state, std::string reason);
  const SourcePosition& start() const noexcept { return start_; }
  const SourcePosition& end() const noexcept { return end_; }
  const std::string& lexeme() const noexcept { return lexeme_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  SourcePosition start_, end_;
  std::string lexeme_;
  std::string reason_;
};

// Thrown by a lexer whose integer text does not form a 64-bit integer.
struct IntConversionFailure : Failure {
  IntConversionFailure() : Failure("int_of_string") {}
};

// Thrown by a parser at the first token that cannot continue a valid prefix
// of its language; that token must be the current lexeme.
struct SyntaxError : Error {
  SyntaxError() : Error("Parsing.Parse_error", {}) {}
};

// Reads a decimal integer text (digits only, base 10 whatever the leading
// zeros); throws IntConversionFailure when it is empty or does not fit.
std::int64_t int_of_digits(std::string_view digits);

// What a language offers the runner: its token and tree types, a lexer that
// returns the next token, and a parser that returns the tree. The parser
// either pulls tokens through the lexer it is given, or calls its lexer
// itself (directly, reading each token where the lexer writes it) and takes
// the state alone.
template <class P>
concept ParserGivenLexer = requires(LexerState& state) {
  { P::the_parser(&P::the_lexer, state) } -> std::same_as<typename P::tree>;
};
template <class P>
concept ParserOwningLexer = requires(LexerState& state) {
  { P::the_parser(state) } -> std::same_as<typename P::tree>;
};
template <class P>
concept ParsingFunctions = requires(LexerState& state) {
  typename P::token;
  typename P::tree;
  { P::the_lexer(state) } -> std::same_as<typename P::token>;
} && (ParserGivenLexer<P> || ParserOwningLexer<P>);

namespace runner_detail {
[[noreturn]] void throw_syntax_error(const LexerState& state);
[[noreturn]] void throw_lexing_error(const LexError& e);
[[noreturn]] void throw_int_conversion_error(const LexerState& state);
}  // namespace runner_detail

// The runner over one language.
template <ParsingFunctions P>
struct Make {
  using tree = typename P::tree;

  // Parses the input of `state`, converting the three lexing and parsing
  // failures into LexingError and ParsingError.
  static tree parse_lexbuf(LexerState& state) {
    try {
      if constexpr (ParserOwningLexer<P>) {
        return P::the_parser(state);
      } else {
        return P::the_parser(&P::the_lexer, state);
      }
    } catch (const SyntaxError&) {
      runner_detail::throw_syntax_error(state);
    } catch (const LexError& e) {
      runner_detail::throw_lexing_error(e);
    } catch (const IntConversionFailure&) {
      runner_detail::throw_int_conversion_error(state);
    }
  }

  // Parses a text held in memory; positions carry an empty file name.
  static tree parse_string(std::string_view text) {
    LexerState state(text);
    return parse_lexbuf(state);
  }

  // Parses the named file, read only as far as the parser asks; a file that
  // cannot be read throws SysError with the system's text, unconverted.
  static tree parse_file(const std::string& file_name) {
    LexerState state(LexerState::File{file_name});
    return parse_lexbuf(state);
  }
};

}  // namespace tally
