/*
 * Classifies single words of C source by exact, case-sensitive linear search through small
 * constant tables. Callers ask published_word_kind first: a word found in the first table yields
 * its stored kind, one found among the constants yields Constant, and anything else is None. Only
 * for Constant is the value from header_constant meaningful. Header names are looked up in a
 * separate table. Nothing here changes at run time, so the functions can be called in any order.
 */
#include "frontends/c/c_published_words.hpp"

#include <array>
#include <limits>
#include <utility>

namespace tally::c {

namespace {

// The array size is written out by hand: one entry too many fails to compile, while a size too
// large leaves empty trailing entries.
constexpr std::array<std::pair<std::string_view, PublishedWord>, 23> words{{
    {"__const", PublishedWord::Const},
    {"__const__", PublishedWord::Const},
    {"__volatile", PublishedWord::Volatile},
    {"__volatile__", PublishedWord::Volatile},
    {"__signed", PublishedWord::Signed},
    {"__signed__", PublishedWord::Signed},
    {"_Bool", PublishedWord::Bool},
    {"bool", PublishedWord::Bool},
    {"inline", PublishedWord::Dropped},
    {"__inline", PublishedWord::Dropped},
    {"__inline__", PublishedWord::Dropped},
    {"restrict", PublishedWord::Dropped},
    {"__restrict", PublishedWord::Dropped},
    {"__restrict__", PublishedWord::Dropped},
    {"__extension__", PublishedWord::Dropped},
    {"_Noreturn", PublishedWord::Dropped},
    {"__thread", PublishedWord::Dropped},
    {"__attribute__", PublishedWord::WithParentheses},
    {"__attribute", PublishedWord::WithParentheses},
    {"__asm__", PublishedWord::WithParentheses},
    {"__asm", PublishedWord::WithParentheses},
    {"asm", PublishedWord::WithParentheses},
    {"__declspec", PublishedWord::WithParentheses},
}};

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

// The values of an LP64 platform (int 32 bits, long and long long 64 bits,
// char signed). ULONG_MAX does not fit the analysis's integers and is not
// offered.
constexpr std::array<std::pair<std::string_view, HeaderConstant>, 23> constants{{
    {"true", {1, false}},
    {"false", {0, false}},
    {"NULL", {0, false}},
    {"CHAR_BIT", {8, false}},
    {"SCHAR_MIN", {-128, false}},
    {"SCHAR_MAX", {127, false}},
    {"UCHAR_MAX", {255, false}},
    {"CHAR_MIN", {-128, false}},
    {"CHAR_MAX", {127, false}},
    {"SHRT_MIN", {-32768, false}},
    {"SHRT_MAX", {32767, false}},
    {"USHRT_MAX", {65535, false}},
    {"INT_MIN", {-2147483647 - 1, false}},
    {"INT_MAX", {2147483647, false}},
    {"UINT_MAX", {4294967295, true}},
    {"LONG_MIN", {i64_min, false}},
    {"LONG_MAX", {i64_max, false}},
    {"LLONG_MIN", {i64_min, false}},
    {"LLONG_MAX", {i64_max, false}},
    {"INT32_MAX", {2147483647, false}},
    {"INT32_MIN", {-2147483647 - 1, false}},
    {"UINT32_MAX", {4294967295, true}},
    {"EXIT_FAILURE", {1, false}},
}};

// Names are compared whole, so a header in a directory is listed with its path, as sys/types.h is.
constexpr std::array<std::string_view, 33> standard_headers{{
    "assert.h",   "complex.h", "ctype.h",    "errno.h",    "fenv.h",     "float.h",  "inttypes.h",
    "iso646.h",   "limits.h",  "locale.h",   "math.h",     "setjmp.h",   "signal.h", "stdalign.h",
    "stdarg.h",   "stdatomic.h", "stdbool.h", "stddef.h",  "stdint.h",   "stdio.h",  "stdlib.h",
    "stdnoreturn.h", "string.h", "tgmath.h", "threads.h",  "time.h",     "uchar.h",  "wchar.h",
    "wctype.h",   "unistd.h",  "pthread.h",  "strings.h",  "sys/types.h",
}};

}  // namespace

PublishedWord published_word_kind(std::string_view word) {
  // A cheap filter that spares ordinary lower-case identifiers both searches: "index" stops here,
  // while "INT_MAX" goes on, misses the first table and is found in the second. A new table entry
  // that starts with neither an underscore nor a capital must also be named in this condition, or
  // it will never be found.
  if (word.empty() || (word[0] != '_' && (word[0] < 'A' || word[0] > 'Z') && word != "inline" &&
                       word != "restrict" && word != "asm" && word != "bool" && word != "true" && word != "false"))
    return PublishedWord::None;
  for (const auto& [w, k] : words) {
    if (w == word) return k;
  }
  for (const auto& [w, k] : constants) {
    if (w == word) return PublishedWord::Constant;
  }
  return PublishedWord::None;
}

const HeaderConstant& header_constant(std::string_view word) {
  for (const auto& [w, k] : constants) {
    if (w == word) return k;
  }
  // An unknown word gives a signed 0, which cannot be told from the result for "false" or "NULL",
  // so test the kind beforehand. The object is static because the function returns a reference.
  static const HeaderConstant none{0, false};
  return none;
}

bool is_standard_header(std::string_view name) {
  for (std::string_view h : standard_headers) {
    if (h == name) return true;
  }
  return false;
}

}  // namespace tally::c
