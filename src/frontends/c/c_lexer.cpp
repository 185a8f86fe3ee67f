#include "frontends/c/c_lexer.hpp"

#include <array>
#include <limits>
#include <string>
#include <utility>

namespace tally::c {

namespace {

using TK = TokenKind;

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

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_suffix(int c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L'; }

// Keywords are all lower case and 2 to 8 letters long.
bool keyword(std::string_view text, TK& kind) {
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
        lex_eol(s);
        break;
      case '/':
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

Token simple(TK kind) { return Token{kind, Symbol{}, 0}; }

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
      if (v > (std::numeric_limits<std::uint64_t>::max() >> 4)) throw IntConversionFailure();
      v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    // The 64 bits read as a two's complement integer.
    return static_cast<std::int64_t>(v);
  }
  return int_of_digits(text);
}

Token next_token(LexerState& s) {
  skip_blanks(s);
  s.begin_token();
  int c = s.peek();
  if (c < 0) return simple(TK::Eof);

  if (is_letter(c)) {
    std::size_t n = 1;
    while (is_letter(s.peek(n)) || is_digit(s.peek(n))) ++n;
    s.advance(n);
    std::string_view text = s.lexeme();
    TK kind;
    if (keyword(text, kind)) return simple(kind);
    return Token{TK::Identifier, Symbol::add(text), 0};
  }

  if (is_digit(c)) {
    std::size_t n = 1;
    if (c == '0' && (s.peek(1) == 'x' || s.peek(1) == 'X') && is_hex_digit(s.peek(2))) {
      n = 3;
      while (is_hex_digit(s.peek(n))) ++n;
    } else {
      while (is_digit(s.peek(n))) ++n;
    }
    while (is_suffix(s.peek(n))) ++n;
    s.advance(n);
    return Token{TK::Constant, Symbol{}, convert_integer(s.lexeme())};
  }

  // Operators and punctuators, longest match first.
  auto take = [&](std::size_t n, TK kind) {
    s.advance(n);
    return simple(kind);
  };
  int c1 = s.peek(1);
  int c2 = s.peek(2);
  switch (c) {
    case '.':
      if (c1 == '.' && c2 == '.') return take(3, TK::Ellipsis);
      return take(1, TK::Dot);
    case '>':
      if (c1 == '>') return c2 == '=' ? take(3, TK::RightAssign) : take(2, TK::RightOp);
      if (c1 == '=') return take(2, TK::GeOp);
      return take(1, TK::GtOp);
    case '<':
      if (c1 == '<') return c2 == '=' ? take(3, TK::LeftAssign) : take(2, TK::LeftOp);
      if (c1 == '=') return take(2, TK::LeOp);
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
  s.advance();
  throw LexError(s, std::string("Illegal_character ") + static_cast<char>(c));
}

}  // namespace tally::c
