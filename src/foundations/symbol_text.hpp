// The text of a graph node held as the symbol whose name it is.
//
// The program graph's states and transitions carry their names as data; a
// SymbolText keeps such a name as its symbol (four bytes) instead of a copy of
// its characters, and reads back as the symbol's text. A default SymbolText
// has no symbol and reads as the empty text (a C transition's data).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundations/symbol.hpp"

namespace tally {

class SymbolText {
 public:
  // The empty text.
  SymbolText() = default;
  // The name of `s`.
  explicit SymbolText(Symbol s) : id_(s.id()) {}

  // The text: the symbol's name, or the empty string. The reference stays
  // valid for the whole run.
  const std::string& str() const { return id_ == kNone ? empty_text() : Symbol::to_string(Symbol(id_)); }
  operator const std::string&() const { return str(); }
  bool empty() const { return str().empty(); }

  friend bool operator==(const SymbolText& a, std::string_view b) { return a.str() == b; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  static const std::string& empty_text() {
    static const std::string text;
    return text;
  }
  std::uint32_t id_ = kNone;
};

}  // namespace tally
