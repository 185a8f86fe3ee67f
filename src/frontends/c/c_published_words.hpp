// The words of the published C dialect that are not identifiers: the
// spellings of system headers, the words dropped, the standard headers that
// an include may name, and the constants those headers define.
#pragma once

#include <cstdint>
#include <string_view>

namespace tally::c {

enum class PublishedWord : std::uint8_t {
  None,             // an identifier
  Const,            // __const, __const__
  Volatile,         // __volatile, __volatile__
  Signed,           // __signed, __signed__
  Bool,             // _Bool
  Dropped,          // inline, restrict, __extension__, _Noreturn, ...
  WithParentheses,  // __attribute__, __asm__, ...: dropped with their "(...)"
  Constant,         // INT_MAX, true, ...: header_constant gives the value
};

PublishedWord published_word_kind(std::string_view word);

struct HeaderConstant {
  std::int64_t value;
  bool is_unsigned;
};
// The value of a word whose kind is Constant.
const HeaderConstant& header_constant(std::string_view word);

// Whether `name` (as between the "<>" or quotes of an include) is a header
// of the C library or of POSIX whose declarations the dialect already knows.
bool is_standard_header(std::string_view name);

}  // namespace tally::c
