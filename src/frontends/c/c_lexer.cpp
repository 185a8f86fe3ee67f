/*
 * Splits C source text into tokens, one for each call of next_token, in a basic or a published
 * dialect. The position lives in the LexerState: begin_token sets where the lexeme starts, peek
 * looks ahead, advance moves the end, and lexeme yields the text between. A call first skips
 * blanks and comments, and in the published dialect also directives, then lets the first character
 * choose between word, literal, number and operator. Line ends must be reported through lex_eol
 * wherever a newline is passed, or later positions go wrong.
 */
#include "frontends/c/c_lexer.hpp"

#include <array>
#include <limits>
#include <string>
#include <utility>

#include "frontends/c/c_published_words.hpp"

namespace tally::c {

namespace {

using TK = TokenKind;

// Searched from front to back by keyword(). These words are tried before the published ones and
// before identifiers.
constexpr std::array<std::pair<std::string_view, TK>, 33> keywords{{
    {"assume", TK::Assume},     {"auto", TK::Auto},       {"break", TK::Break},
    {"case", TK::Case},         {"char", TK::Char},       {"const", TK::Const},
    {"continue", TK::Continue}, {"default", TK::Default}, {"do", TK::Do},
    {"double", TK::Double},     {"else", TK::Else},       {"enum", TK::Enum},
    {"extern", TK::Extern},     {"float", TK::Float},     {"for", TK::For},
    {"goto", TK::Goto},         {"if", TK::If},           {"int", TK::Int},
    {"long", TK::Long},         {"register", TK::Register}, {"return", TK::Return},
    {"short", TK::Short},       {"signed", TK::Signed},   {"sizeof", TK::Sizeof},
    {"static", TK::Static},     {"struct", TK::Struct},   {"switch", TK::Switch},
    {"typedef", TK::Typedef},   {"union", TK::Union},     {"unsigned", TK::Unsigned},
    {"void", TK::Void},         {"volatile", TK::Volatile}, {"while", TK::While},
}};

// These tests take an int so that the negative value peek gives at the end of the input fails them
// all, which stops the loops built on them. The underscore counts as a letter.
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_suffix(int c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L'; }

// Keywords are all lower case and 2 to 8 letters long.
bool keyword(std::string_view text, TK& kind) {
  // Turns most identifiers away before the search. The bounds follow the table, from "assume" to
  // "while": a keyword added outside them would not be found. On false, kind is left unset.
  if (text.size() < 2 || text.size() > 8 || text[0] < 'a' || text[0] > 'w') return false;
  for (const auto& [k, t] : keywords) {
    if (k == text) {
      kind = t;
      return true;
    }
  }
  return false;
}

// Skips blanks, line ends and comments before a token.
void skip_blanks(LexerState& s) {
  for (;;) {
    // Blanks and comments are not kept once passed.
    s.begin_token();
    switch (s.peek()) {
      case ' ': case '\t': case '\f': case '\r':
        s.advance();
        break;
      case '\n':
        s.advance();
        // Called once the newline has been passed, so that the new line begins at the character
        // after it.
        lex_eol(s);
        break;
      case '/':
        // A slash without a star is left unread, for next_token to take as an operator.
        if (s.peek(1) != '*') return;
        s.advance(2);
        for (;;) {
          s.begin_token();
          int c = s.peek();
          if (c < 0) {
            // The comment runs to the end: reported at the end of the input.
            s.begin_token();
            throw LexError(s, "Unterminated_comment");
          }
          if (c == '*' && s.peek(1) == '/') {
            s.advance(2);
            break;
          }
          s.advance();
          if (c == '\n') lex_eol(s);
        }
        break;
      default:
        return;
    }
  }
}

Token simple(TK kind) { return Token{kind, Symbol{}, 0, false}; }

// ---- the published dialect ----------------------------------------------

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\v'; }

// Stops before the newline, which the caller's loop must still see to count the line and to allow
// a directive on the next one.
void skip_to_line_end(LexerState& s) {
  while (s.peek() >= 0 && s.peek() != '\n') s.advance();
}

void skip_inline_blanks(LexerState& s) {
  while (is_blank(s.peek())) s.advance();
}

// A line whose first character is "#", from the "#": skips line markers and
// includes of standard headers, rejects every other directive.
void directive(LexerState& s) {
  // Starts the lexeme at the "#", so that an error is placed at the directive and not at blanks
  // before it.
  s.begin_token();
  s.advance();
  skip_inline_blanks(s);
  if (s.peek() < 0 || s.peek() == '\n' || is_digit(s.peek())) {  // "#" alone, or "# 12 "file""
    skip_to_line_end(s);
    return;
  }
  std::string word;
  while (is_letter(s.peek()) || is_digit(s.peek())) {
    word += static_cast<char>(s.peek());
    s.advance();
  }
  if (word == "line") {
    skip_to_line_end(s);
    return;
  }
  if (word == "include") {
    skip_inline_blanks(s);
    int open = s.peek();
    // The closing mark follows from the opening one; -1 means that neither "<" nor a quote came
    // after the word, as in "#include NAME".
    int close = open == '<' ? '>' : open == '"' ? '"' : -1;
    std::string header;
    if (close >= 0) {
      s.advance();
      while (s.peek() >= 0 && s.peek() != close && s.peek() != '\n') {
        header += static_cast<char>(s.peek());
        s.advance();
      }
      if (s.peek() == close) s.advance();
    }
    if (close >= 0 && is_standard_header(header)) {
      // The header is not opened and yields no tokens; the names this lexer knows from headers
      // come through published_word_kind.
      skip_to_line_end(s);
      return;
    }
    if (close < 0) throw LexError(s, "Unsupported directive");
    throw LexError(s, "Include of a header that is not a standard one");
  }
  // Macros and conditionals end here: skipping them silently could change which program is read.
  throw LexError(s, "Unsupported directive");
}

// A "//" comment, from the first "/", to the end of the line.
void line_comment(LexerState& s) { skip_to_line_end(s); }

// Skips blanks, comments and directives before a token of the published
// dialect.
void skip_published_blanks(LexerState& s) {
  // Whether only blanks and comments stand between the start of the line
  // and the end position: each call starts just after a token, or at the
  // start of the input.
  bool line_start = s.end.cnum == s.end.bol;
  for (;;) {
    int c = s.peek();
    if (is_blank(c)) {
      s.advance();
    } else if (c == '\n') {
      s.advance();
      lex_eol(s);
      line_start = true;
    } else if (c == '\\' && s.peek(1) == '\n') {  // a continued line
      // line_start is left as it was, so a "#" after a continued line that already held a token
      // does not begin a directive.
      s.advance(2);
      lex_eol(s);
    } else if (c == '/' && s.peek(1) == '/') {
      line_comment(s);
    } else if (c == '/' && s.peek(1) == '*') {
      s.advance(2);
      for (;;) {
        int d = s.peek();
        if (d < 0) {
          s.begin_token();
          throw LexError(s, "Unterminated_comment");
        }
        s.advance();
        if (d == '*' && s.peek() == '/') {
          s.advance();
          break;
        }
        if (d == '\n') lex_eol(s);
      }
    } else if (c == '#' && line_start) {
      // Blanks and block comments before the "#" keep line_start set. A "#" after a token is not
      // taken here and ends up as an illegal character in next_token.
      directive(s);
    } else {
      return;
    }
  }
}

// The character after a backslash in a literal, from the backslash; returns
// its code.
std::int64_t escape(LexerState& s) {
  s.advance();
  int c = s.peek();
  if (c < 0 || c == '\n') throw LexError(s, "Unterminated literal");
  s.advance();
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return 7;
    case 'b': return 8;
    case 'f': return 12;
    case 'v': return 11;
    case 'x': {
      // Takes as many hex digits as follow: "\x41" gives 4 * 16 + 1 = 65. The range is tested
      // after each digit, so v cannot overflow however long the run is.
      std::int64_t v = 0;
      while (is_hex_digit(s.peek())) {
        int d = s.peek();
        v = v * 16 + (is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
        if (v > 255) throw LexError(s, "Escape out of range");
        s.advance();
      }
      return v;
    }
    default:
      if (c >= '0' && c <= '7') {
        std::int64_t v = c - '0';
        // At most two more digits are taken: "\101" gives 1, 8, then 65, and a fourth digit would
        // be a character of its own. Three digits can reach 511, hence the range test.
        for (int i = 0; i < 2 && s.peek() >= '0' && s.peek() <= '7'; ++i) {
          v = v * 8 + (s.peek() - '0');
          s.advance();
        }
        if (v > 255) throw LexError(s, "Escape out of range");
        return v;
      }
      // Other characters stand for themselves, among them the quotes and the backslash.
      return c;
  }
}

// A literal between quotes `q`, from the opening quote; returns the code of
// its last character (a character constant has one).
std::int64_t quoted_literal(LexerState& s, int q, std::size_t& count) {
  // The count is of characters after escapes, so '\n' counts as one although it is written with
  // two. An escaped quote is consumed by escape() and does not end the literal.
  s.advance();
  std::int64_t last = 0;
  count = 0;
  for (;;) {
    int c = s.peek();
    if (c < 0 || c == '\n') throw LexError(s, "Unterminated literal");
    if (c == q) {
      s.advance();
      return last;
    }
    if (c == '\\') {
      last = escape(s);
    } else {
      last = c;
      s.advance();
    }
    ++count;
  }
}

// The parenthesised part of "__attribute__ ((...))" or "__asm__ (...)":
// balanced parentheses, literals and comments inside skipped whole.
void skip_parenthesised(LexerState& s) {
  skip_published_blanks(s);
  // Without a parenthesis nothing but blanks has been passed, and the word alone is dropped.
  if (s.peek() != '(') return;
  int depth = 0;
  for (;;) {
    int c = s.peek();
    if (c < 0) {
      s.begin_token();
      throw LexError(s, "Unterminated attribute");
    }
    // Literals and comments are passed as units because a parenthesis inside them must not change
    // the depth.
    if (c == '"' || c == '\'') {
      std::size_t n;
      quoted_literal(s, c, n);
      continue;
    }
    if (c == '/' && (s.peek(1) == '/' || s.peek(1) == '*')) {
      skip_published_blanks(s);
      continue;
    }
    s.advance();
    if (c == '\n') lex_eol(s);
    if (c == '(') ++depth;
    // Ends at the parenthesis that matches the first one: in "((a))" the depth goes 1, 2, 1, 0.
    if (c == ')' && --depth == 0) return;
  }
}

// An integer constant of the published dialect, whose text is the current
// lexeme: the suffix letters are read as C reads them.
Token published_integer(const LexerState& s) {
  std::string_view text = s.lexeme();
  std::size_t end = text.size();
  bool is_unsigned = false;
  // Suffixes are stripped from the right: "10UL" loses L, then U, and leaves "10" marked unsigned.
  // An L has no effect on the token.
  while (end > 0 && is_suffix(static_cast<unsigned char>(text[end - 1]))) {
    if (text[end - 1] == 'u' || text[end - 1] == 'U') is_unsigned = true;
    --end;
  }
  std::string_view digits = text.substr(0, end);
  std::int64_t v;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    // convert_integer folds the 64 bits into a signed number, so a set top bit shows as a negative
    // result: sixteen F digits come back as -1. This dialect refuses such a constant.
    v = convert_integer(digits);
    if (v < 0) throw IntConversionFailure();  // above the largest 64-bit integer
  } else {
    v = int_of_digits(digits);
  }
  return Token{TK::Constant, Symbol{}, v, is_unsigned};
}

Token published_word(LexerState& s, std::string_view text, bool& dropped) {
  // When dropped is set, the word yields no token and the returned Eof is a mere filler that the
  // caller must not pass on.
  dropped = false;
  switch (published_word_kind(text)) {
    case PublishedWord::None: return Token{TK::Identifier, Symbol::add(text), 0, false};
    case PublishedWord::Const: return simple(TK::Const);
    case PublishedWord::Volatile: return simple(TK::Volatile);
    case PublishedWord::Signed: return simple(TK::Signed);
    case PublishedWord::Bool: return simple(TK::Bool);
    case PublishedWord::Dropped: dropped = true; return simple(TK::Eof);
    case PublishedWord::WithParentheses:
      // The group after the word goes with it, so the caller continues behind the closing
      // parenthesis.
      skip_parenthesised(s);
      dropped = true;
      return simple(TK::Eof);
    case PublishedWord::Constant: {
      const HeaderConstant& k = header_constant(text);
      return Token{TK::Constant, Symbol{}, k.value, k.is_unsigned};
    }
  }
  return simple(TK::Eof);
}

}  // namespace

std::int64_t convert_integer(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t v = 0;
    for (char ch : text.substr(2)) {
      int c = static_cast<unsigned char>(ch);
      int d;
      if (is_digit(c)) d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else throw IntConversionFailure();
      // The top four bits must be free before the shift. Sixteen hex digits therefore fit, a
      // seventeenth fails unless the leading ones are zeros, and a character that is no hex digit,
      // a suffix letter included, is refused above.
      if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) throw IntConversionFailure();
      v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    // The 64 bits read as a two's complement integer.
    return static_cast<std::int64_t>(v);
  }
  return int_of_digits(text);
}

Token next_token(LexerState& s, Dialect dialect) {
  const bool published = dialect == Dialect::Published;
// A dropped word comes back here, so any run of such words and the blanks between them is passed
// in a loop, without recursion.
again:
  if (published)
    skip_published_blanks(s);
  else
    skip_blanks(s);
  s.begin_token();
  int c = s.peek();
  // Nothing is consumed at the end, so further calls return Eof again.
  if (c < 0) return simple(TK::Eof);

  if (is_letter(c)) {
    std::size_t n = 1;
    while (is_letter(s.peek(n)) || is_digit(s.peek(n))) ++n;
    s.advance(n);
    std::string_view text = s.lexeme();
    TK kind;
    if (keyword(text, kind)) return simple(kind);
    if (published) {
      bool dropped;
      Token t = published_word(s, text, dropped);
      if (dropped) goto again;
      return t;
    }
    return Token{TK::Identifier, Symbol::add(text), 0, false};
  }

  // In the other dialect a quote falls through to the illegal character at the end.
  if (published && (c == '"' || c == '\'')) {
    std::size_t count;
    std::int64_t v = quoted_literal(s, c, count);
    // The text of a string is not kept; the token says only that one stood there.
    if (c == '"') return simple(TK::StringLiteral);
    if (count != 1) throw LexError(s, "Unsupported character constant");
    return Token{TK::Constant, Symbol{}, v, false};
  }

  if (is_digit(c)) {
    std::size_t n = 1;
    // The prefix counts only with a hex digit after it: "0xg" is read as the constant 0 followed
    // by the identifier "xg".
    if (c == '0' && (s.peek(1) == 'x' || s.peek(1) == 'X') && is_hex_digit(s.peek(2))) {
      n = 3;
      while (is_hex_digit(s.peek(n))) ++n;
    } else {
      while (is_digit(s.peek(n))) ++n;
    }
    while (is_suffix(s.peek(n))) ++n;
    s.advance(n);
    if (published) return published_integer(s);
    return Token{TK::Constant, Symbol{}, convert_integer(s.lexeme()), false};
  }

  // Operators and punctuators, longest match first.
  auto take = [&](std::size_t n, TK kind) {
    s.advance(n);
    return simple(kind);
  };
  // Two characters of lookahead are enough, as the longest operators have three.
  int c1 = s.peek(1);
  int c2 = s.peek(2);
  switch (c) {
    case '.':
      if (c1 == '.' && c2 == '.') return take(3, TK::Ellipsis);
      return take(1, TK::Dot);
    case '>':
      // The longer form is tested first, or ">>=" would come out as ">>" and "=".
      if (c1 == '>') return c2 == '=' ? take(3, TK::RightAssign) : take(2, TK::RightOp);
      if (c1 == '=') return take(2, TK::GeOp);
      return take(1, TK::GtOp);
    case '<':
      if (c1 == '<') return c2 == '=' ? take(3, TK::LeftAssign) : take(2, TK::LeftOp);
      if (c1 == '=') return take(2, TK::LeOp);
      // The digraphs "<%", "%>", "<:" and ":>" give the same kinds as braces and square brackets,
      // so a parser cannot tell the spellings apart.
      if (c1 == '%') return take(2, TK::LBrace);
      if (c1 == ':') return take(2, TK::LSquare);
      return take(1, TK::LtOp);
    case '+':
      if (c1 == '=') return take(2, TK::AddAssign);
      if (c1 == '+') return take(2, TK::IncOp);
      return take(1, TK::Plus);
    case '-':
      if (c1 == '=') return take(2, TK::SubAssign);
      if (c1 == '-') return take(2, TK::DecOp);
      if (c1 == '>') return take(2, TK::PtrOp);
      return take(1, TK::Minus);
    case '*':
      if (c1 == '=') return take(2, TK::MulAssign);
      return take(1, TK::Star);
    // Block comments are gone by now, so this slash is an operator. In the dialect without line
    // comments, "//" gives two of them.
    case '/':
      if (c1 == '=') return take(2, TK::DivAssign);
      return take(1, TK::Slash);
    case '%':
      if (c1 == '=') return take(2, TK::ModAssign);
      if (c1 == '>') return take(2, TK::RBrace);
      return take(1, TK::Percent);
    case '&':
      if (c1 == '=') return take(2, TK::AndAssign);
      if (c1 == '&') return take(2, TK::AndOp);
      return take(1, TK::Amp);
    case '^':
      if (c1 == '=') return take(2, TK::XorAssign);
      return take(1, TK::Hat);
    case '|':
      if (c1 == '=') return take(2, TK::OrAssign);
      if (c1 == '|') return take(2, TK::OrOp);
      return take(1, TK::Pipe);
    case '=':
      if (c1 == '=') return take(2, TK::EqOp);
      return take(1, TK::Equal);
    case '!':
      if (c1 == '=') return take(2, TK::NeOp);
      return take(1, TK::Exclamation);
    case ':':
      if (c1 == '>') return take(2, TK::RSquare);
      return take(1, TK::Colon);
    case ';': return take(1, TK::Semicolon);
    case '{': return take(1, TK::LBrace);
    case '}': return take(1, TK::RBrace);
    case ',': return take(1, TK::Comma);
    case '(': return take(1, TK::LPar);
    case ')': return take(1, TK::RPar);
    case '[': return take(1, TK::LSquare);
    case ']': return take(1, TK::RSquare);
    case '~': return take(1, TK::Tilde);
    case '?': return take(1, TK::Question);
    default:
      break;
  }
  // The character is passed first, so that the lexeme handed to the error covers it.
  s.advance();
  throw LexError(s, std::string("Illegal_character ") + static_cast<char>(c));
}

}  // namespace tally::c
