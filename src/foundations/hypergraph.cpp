/*
 * Builds the body of a double-quoted dot string byte by byte; bytes without a fixed escape go
 * through a locale test that picks copy or numeric code.
 */
#include "foundations/hypergraph.hpp"

#include <cctype>
#include <clocale>

namespace tally {

namespace {

// The character classification follows the user's locale, read from the
// environment once, on the first escape.
bool is_printable(unsigned char c) {
  // The setlocale call changes LC_CTYPE for the whole process.
  static const bool locale_set = [] {
    std::setlocale(LC_CTYPE, "");
    return true;
  }();
  (void)locale_set;
  return std::isprint(c) != 0;
}

}  // namespace

std::string dot_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned keeps bytes above 127 from reaching isprint as negative values, which is undefined.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      default:
        if (is_printable(c)) {
          out.push_back(ch);
        } else {
          out.push_back('\\');
          // Always three digits, zero-padded: byte 27 gives \027.
          out.push_back(static_cast<char>('0' + c / 100));
          out.push_back(static_cast<char>('0' + c / 10 % 10));
          out.push_back(static_cast<char>('0' + c % 10));
        }
    }
  }
  return out;
}

}  // namespace tally
