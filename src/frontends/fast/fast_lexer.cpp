#include "frontends/fast/fast_lexer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "support/format.hpp"

namespace tally::fast {

namespace {

constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ident_char(int c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }
constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }

// Consumes the bytes from the end position on while `keep` holds for them,
// scanning the bytes already read at once and reading on only past them.
template <class P>
void advance_while(LexerState& s, P keep) {
  for (;;) {
    const std::string_view rest = s.available();
    std::size_t k = 0;
    while (k < rest.size() && keep(static_cast<unsigned char>(rest[k]))) ++k;
    s.advance(k);
    if (k < rest.size() || s.peek() < 0) return;
  }
}

struct Keyword {
  std::string_view text;
  TokenKind kind;
};

constexpr Keyword kKeywords[] = {
    {"model", TokenKind::Model},
    {"var", TokenKind::Var},
    {"array", TokenKind::Array},
    {"states", TokenKind::States},
    {"transition", TokenKind::Trans},
    {"from", TokenKind::From},
    {"to", TokenKind::To},
    {"guard", TokenKind::Guard},
    {"action", TokenKind::Action},
    {"exists", TokenKind::Exists},
    {"pre", TokenKind::Pre},
    {"post", TokenKind::Post},
    {"false", TokenKind::False},
    {"true", TokenKind::True},
    {"strategy", TokenKind::Strategy},
    {"Region", TokenKind::Region},
    {"Transitions", TokenKind::StratTrans},
    {"boolean", TokenKind::Boolean},
    {"True", TokenKind::StratTrue},
    {"False", TokenKind::StratFalse},
    // The two set comparisons are paired crosswise with their keywords.
    {"eqSet", TokenKind::StratSubSet},
    {"subSet", TokenKind::StratEqSet},
    {"isEmpty", TokenKind::StratIsEmpty},
    {"setMaxState", TokenKind::SetMaxState},
    {"setMaxAcc", TokenKind::SetMaxAcc},
    {"print", TokenKind::Print},
    {"if", TokenKind::If},
    {"endif", TokenKind::Endif},
    {"then", TokenKind::Then},
    {"else", TokenKind::Else},
    {"and", TokenKind::And},
    {"or", TokenKind::Or},
};

// Keywords are at most 11 bytes long; longer names skip the search.
constexpr std::size_t kLongestKeyword = 11;

// The keywords of each length, each with its first byte: a name is compared
// in full with at most the one or two keywords of its length and first byte.
struct KeywordsByLength {
  struct Entry {
    char first;
    std::uint8_t index;  // in kKeywords
  };
  Entry entries[std::size(kKeywords)]{};
  std::uint8_t begin[kLongestKeyword + 2]{};
  constexpr KeywordsByLength() {
    std::uint8_t n = 0;
    for (std::size_t len = 0; len <= kLongestKeyword; ++len) {
      begin[len] = n;
      for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
        if (kKeywords[k].text.size() == len) entries[n++] = Entry{kKeywords[k].text[0], static_cast<std::uint8_t>(k)};
      }
    }
    begin[kLongestKeyword + 1] = n;
  }
};
constexpr KeywordsByLength kByLength;

bool keyword(std::string_view text, TokenKind& kind) {
  const std::size_t len = text.size();
  if (len > kLongestKeyword) return false;
  for (std::uint8_t e = kByLength.begin[len]; e < kByLength.begin[len + 1]; ++e) {
    const auto& entry = kByLength.entries[e];
    if (entry.first != text[0]) continue;
    // Byte by byte (the lengths are equal): shorter than a library call.
    const std::string_view k = kKeywords[entry.index].text;
    std::size_t i = 1;
    while (i < len && k[i] == text[i]) ++i;
    if (i == len) {
      kind = kKeywords[entry.index].kind;
      return true;
    }
  }
  return false;
}

[[noreturn]] void illegal_character(LexerState& s) {
  s.advance();
  throw LexError(s, "Illegal character");
}

// Checked 64-bit arithmetic; overflow is the integer-conversion failure.
std::int64_t checked_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw IntConversionFailure();
  return r;
}
std::int64_t checked_add(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw IntConversionFailure();
  return r;
}
std::int64_t pow10(std::int64_t n) {
  std::int64_t r = 1;
  for (std::int64_t i = 0; i < n; ++i) r = checked_mul(r, 10);
  return r;
}

Token simple(TokenKind kind) {
  Token t;
  t.kind = kind;
  return t;
}

}  // namespace

Rational decimal_literal(const LexerState& state, std::string_view text) {
  std::size_t dot = text.find('.');
  std::size_t e = text.find_first_of("eE");
  if (e == std::string_view::npos) e = text.size();
  std::string_view int_part = text.substr(0, dot);
  std::string_view frac = text.substr(dot + 1, e - dot - 1);
  bool all_zero = int_part.find_first_not_of('0') == std::string_view::npos &&
                  frac.find_first_not_of('0') == std::string_view::npos;

  // 1. Magnitude, as the nearest floating-point value shows it. A value that
  //    underflows or overflows the floating-point range is out of range too.
  if (!all_zero) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    (void)ptr;
    bool out = ec != std::errc() || v == 0 || !std::isfinite(v) || std::fabs(std::log10(v)) > 8;
    if (out) {
      std::string t(text);
      throw LexError(state, sprintf("Lexical analysis: floating-point constant %s of too small or too "
                                    "big magnitude (maximum: abs (log10 flt) <= 8)@.",
                                    t));
    }
  }
  // 2. The integer part must be written.
  std::int64_t i = int_of_digits(int_part);
  if (all_zero) return Rational::make(0, 1);
  // 3. Exponent.
  std::int64_t x = 0;
  if (e < text.size()) {
    std::string_view exp = text.substr(e + 1);
    bool negative = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
      negative = exp[0] == '-';
      exp.remove_prefix(1);
    }
    x = int_of_digits(exp);
    if (negative) x = -x;
  }
  // 4. Trailing zeros of the fraction change nothing.
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  std::int64_t k = static_cast<std::int64_t>(frac.size());
  std::int64_t f = frac.empty() ? 0 : int_of_digits(frac);
  std::int64_t den = pow10(k);
  Rational r = Rational::make(checked_add(checked_mul(i, den), f), den);
  if (x > 0) return Rational::make(checked_mul(r.num, pow10(x)), r.den);
  if (x < 0) return Rational::make(r.num, checked_mul(r.den, pow10(-x)));
  return r;
}

namespace {

// After "/*": skips to the end of the comment. An unterminated comment is
// reported with its opening as the lexeme.
void skip_block_comment(LexerState& s) {
  SourcePosition open_start = s.start;
  s.advance(2);
  for (;;) {
    int c = s.peek();
    if (c == -1) {
      s.end = open_start;
      s.advance(2);
      throw LexError(s, "Unterminated comment");
    }
    if (c == '*' && s.peek(1) == '/') {
      s.advance(2);
      return;
    }
    s.advance();
    if (c == '\n') lex_eol(s);
  }
}

// After an opening double quote: the text up to the closing one, on one line.
Token string_token(LexerState& s) {
  s.advance();
  const std::int64_t from = s.end.cnum;
  for (;;) {
    int c = s.peek();
    if (c == -1 || c == '\n') throw LexError(s, "Unterminated string");
    s.advance();
    if (c == '"') break;
  }
  Token t;
  t.kind = TokenKind::String;
  t.text = s.slice(from, s.end.cnum - 1);
  return t;
}


// Any token, matched byte by byte: the whole lexer, which `next_token`
// leaves the tokens it has no short way for.
Token general_token(LexerState& s, Dialect dialect) {
  const bool published = dialect == Dialect::Published;
  for (;;) {
    s.begin_token();
    int c = s.peek();
    if (published) {
      if (c == '/' && s.peek(1) == '*') {
        skip_block_comment(s);
        continue;
      }
      if (c == '\r') {
        s.advance();
        continue;
      }
      if (c == '"') return string_token(s);
      if (c == '!' && s.peek(1) == '=') {
        s.advance(2);
        return simple(TokenKind::Disequal);
      }
    }
    switch (c) {
      case -1: return simple(TokenKind::Eof);
      case ' ':
      case '\t':
        s.advance();
        advance_while(s, [](int b) { return is_blank(b); });
        continue;
      case '\n':
        s.advance();
        lex_eol(s);
        continue;
      case '/': {
        if (s.peek(1) != '/') illegal_character(s);
        s.advance(2);
        // Up to the line end, or to the end of the input.
        for (;;) {
          std::string_view rest = s.available();
          // (No bytes may come with no buffer, which memchr must not see.)
          const void* nl = rest.empty() ? nullptr : std::memchr(rest.data(), '\n', rest.size());
          if (nl) {
            s.advance(static_cast<std::size_t>(static_cast<const char*>(nl) - rest.data()) + 1);
            lex_eol(s);
            break;
          }
          s.advance(rest.size());
          // Drops the comment read so far before reading on.
          s.begin_token();
          if (s.at_end()) break;
        }
        continue;
      }
      case ',': s.advance(); return simple(TokenKind::Comma);
      case ';': s.advance(); return simple(TokenKind::Semi);
      case '\'': s.advance(); return simple(TokenKind::Prime);
      case '(': s.advance(); return simple(TokenKind::LParen);
      case ')': s.advance(); return simple(TokenKind::RParen);
      case '{': s.advance(); return simple(TokenKind::LBrace);
      case '}': s.advance(); return simple(TokenKind::RBrace);
      case '[': s.advance(); return simple(TokenKind::LBracket);
      case ']': s.advance(); return simple(TokenKind::RBracket);
      case '"': s.advance(); return simple(TokenKind::DoubleQuote);
      case '+': s.advance(); return simple(TokenKind::Plus);
      case '-': s.advance(); return simple(TokenKind::Minus);
      case '*': s.advance(); return simple(TokenKind::Mul);
      case '?': s.advance(); return simple(TokenKind::Undeterministic);
      case '!': s.advance(); return simple(TokenKind::Excla);
      case ':':
        if (s.peek(1) == '=') {
          s.advance(2);
          return simple(TokenKind::Assign);
        }
        s.advance();
        return simple(TokenKind::Colon);
      case '>':
        if (s.peek(1) == '=') {
          s.advance(2);
          return simple(TokenKind::GreaterEqual);
        }
        s.advance();
        return simple(TokenKind::Greater);
      case '<':
        if (s.peek(1) == '=') {
          if (s.peek(2) == '>') {
            s.advance(3);
            return simple(TokenKind::Equiv);
          }
          s.advance(2);
          return simple(TokenKind::LessEqual);
        }
        if (s.peek(1) == '>') {
          s.advance(2);
          return simple(TokenKind::Disequal);
        }
        s.advance();
        return simple(TokenKind::Less);
      case '=':
        if (s.peek(1) == '>') {
          s.advance(2);
          return simple(TokenKind::Imply);
        }
        s.advance();
        return simple(TokenKind::Equal);
      case '&':
        if (s.peek(1) != '&') illegal_character(s);
        s.advance(2);
        return simple(TokenKind::AndAnd);
      case '|':
        if (s.peek(1) != '|') illegal_character(s);
        s.advance(2);
        return simple(TokenKind::OrOr);
      default: break;
    }
    if (is_letter(c) || c == '_') {
      s.advance();
      advance_while(s, [](int b) { return is_ident_char(b); });
      std::string_view text = s.lexeme();
      Token t;
      if (keyword(text, t.kind)) return t;
      if (published && (text == "TRUE" || text == "FALSE")) {
        t.kind = text == "TRUE" ? TokenKind::True : TokenKind::False;
        return t;
      }
      t.kind = TokenKind::Id;
      t.id = Symbol::add(text);
      return t;
    }
    if (is_digit(c) || (c == '.' && is_digit(s.peek(1)))) {
      advance_while(s, [](int b) { return is_digit(b); });
      std::size_t digits_end = static_cast<std::size_t>(s.end.cnum);
      Token t;
      if (s.peek() == '.' && is_digit(s.peek(1))) {
        s.advance();
        while (is_digit(s.peek())) s.advance();
        if (s.peek() == 'e' || s.peek() == 'E') {
          int n = s.peek(1);
          if (is_digit(n) || ((n == '+' || n == '-') && is_digit(s.peek(2)))) {
            s.advance(is_digit(n) ? 1 : 2);
            while (is_digit(s.peek())) s.advance();
          }
        }
        t.kind = TokenKind::Rat;
        t.rat = decimal_literal(s, s.lexeme());
        return t;
      }
      const std::int64_t start = s.start.cnum;
      const auto digits_end_at = static_cast<std::int64_t>(digits_end);
      if (s.peek() == '/' && is_digit(s.peek(1))) {
        s.advance();
        while (is_digit(s.peek())) s.advance();
        std::int64_t num = int_of_digits(s.slice(start, digits_end_at));
        std::int64_t den = int_of_digits(s.slice(digits_end_at + 1, s.end.cnum));
        if (den == 0 && published) throw LexError(s, "Zero denominator");
        t.kind = TokenKind::Rat;
        t.rat = Rational::make(num, den);
        return t;
      }
      t.kind = TokenKind::Num;
      t.num = int_of_digits(s.slice(start, digits_end_at));
      return t;
    }
    illegal_character(s);
  }
}

// Byte classes for the short way.
enum Class : std::uint8_t {
  kOther,   // anything the general lexer decides
  kBlank,   // ' ', '\t'
  kLine,    // '\n'
  kName,    // a letter or '_': starts a name
  kDigit,
  kSingle,  // a one-byte token that no other byte can extend
};

struct ByteClasses {
  Class of[256]{};
  TokenKind single[256]{};
  bool in_name[256]{};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      of[c] = kOther;
      in_name[c] = is_ident_char(c);
      if (is_letter(c) || c == '_') of[c] = kName;
      if (is_digit(c)) of[c] = kDigit;
    }
    of[' '] = of['\t'] = kBlank;
    of['\n'] = kLine;
    const std::pair<char, TokenKind> singles[] = {
        {',', TokenKind::Comma},    {';', TokenKind::Semi},     {'\'', TokenKind::Prime},
        {'(', TokenKind::LParen},   {')', TokenKind::RParen},   {'{', TokenKind::LBrace},
        {'}', TokenKind::RBrace},   {'[', TokenKind::LBracket}, {']', TokenKind::RBracket},
        {'+', TokenKind::Plus},     {'-', TokenKind::Minus},    {'*', TokenKind::Mul},
        {'?', TokenKind::Undeterministic},
    };
    for (const auto& [c, kind] : singles) {
      of[static_cast<unsigned char>(c)] = kSingle;
      single[static_cast<unsigned char>(c)] = kind;
    }
  }
};
constexpr ByteClasses kClasses;

// The slow parts of the short way, out of its line so that it keeps its
// few values in registers and reaches them by a jump.

// Any token the short way leaves to the general lexer.
[[gnu::noinline]] void general_into(LexerState& s, Token& t, Dialect dialect) { t = general_token(s, dialect); }

// A name of the bytes read so far, matched and consumed: a keyword or an
// interned identifier.
template <Dialect D>
[[gnu::noinline]] void name_into(LexerState& s, Token& t, std::string_view text) {
  s.advance(text.size());
  if (keyword(text, t.kind)) return;
  if (D == Dialect::Published && (text == "TRUE" || text == "FALSE")) {
    t.kind = text == "TRUE" ? TokenKind::True : TokenKind::False;
    return;
  }
  t.kind = TokenKind::Id;
  t.id = Symbol::add(text);
}

// An integer of `digits` bytes read so far.
[[gnu::noinline]] void integer_into(LexerState& s, Token& t, std::size_t digits) {
  s.advance(digits);
  t.kind = TokenKind::Num;
  t.num = int_of_digits(s.lexeme());
}

}  // namespace

// The short way: blanks, line ends, names, plain integers and the tokens of
// one or two bytes, matched over the bytes already read. A token that may
// run past them, or that starts with any other byte, goes to the general
// lexer, which starts where the blanks before it end.
template <Dialect D>
void lex_token(LexerState& s, Token& t) {
  const std::string_view rest = s.available();
  const unsigned char* const b = reinterpret_cast<const unsigned char*>(rest.data());
  const unsigned char* const e = b + rest.size();
  const unsigned char* p = b;
  // Blanks and line ends.
  std::size_t skipped = 0;
  for (;;) {
    while (p < e && kClasses.of[*p] == kBlank) ++p;
    if (p == e || *p != '\n') break;
    ++p;
    s.advance(static_cast<std::size_t>(p - b) - skipped);
    skipped = static_cast<std::size_t>(p - b);
    lex_eol(s);
  }
  s.advance(static_cast<std::size_t>(p - b) - skipped);
  s.begin_token();
  if (p == e) return general_into(s, t, D);
  const unsigned char* q = p + 1;
  switch (kClasses.of[*p]) {
    case kSingle:
      s.advance();
      t.kind = kClasses.single[*p];
      return;
    case kName:
      while (q < e && kClasses.in_name[*q]) ++q;
      if (q == e) break;
      return name_into<D>(s, t, std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p)));
    case kDigit:
      while (q < e && is_digit(*q)) ++q;
      // A fraction or a decimal literal is the general lexer's.
      if (q == e || *q == '.' || *q == '/') break;
      return integer_into(s, t, static_cast<std::size_t>(q - p));
    default:
      if (q == e) break;
      switch (*p) {
        case ':':
          t.kind = *q == '=' ? TokenKind::Assign : TokenKind::Colon;
          break;
        case '>':
          t.kind = *q == '=' ? TokenKind::GreaterEqual : TokenKind::Greater;
          break;
        case '&':
          if (*q != '&') return general_into(s, t, D);
          t.kind = TokenKind::AndAnd;
          break;
        case '|':
          if (*q != '|') return general_into(s, t, D);
          t.kind = TokenKind::OrOr;
          break;
        case '=':
          t.kind = *q == '>' ? TokenKind::Imply : TokenKind::Equal;
          break;
        default:
          return general_into(s, t, D);
      }
      s.advance(t.kind == TokenKind::Colon || t.kind == TokenKind::Greater || t.kind == TokenKind::Equal ? 1 : 2);
      return;
  }
  general_into(s, t, D);
}

template void lex_token<Dialect::Strict>(LexerState&, Token&);
template void lex_token<Dialect::Published>(LexerState&, Token&);

Token next_token(LexerState& s, Dialect dialect) {
  Token t;
  if (dialect == Dialect::Published) {
    lex_token<Dialect::Published>(s, t);
  } else {
    lex_token<Dialect::Strict>(s, t);
  }
  return t;
}

}  // namespace tally::fast
