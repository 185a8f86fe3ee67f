// Interned names.
//
// A Symbol stands for a name everywhere after lexing: it compares and hashes
// as one integer and is turned back into text only for printing. Symbols are
// numbered from 0 in the order in which their names are first interned, and
// compare in that order, so the order in which names are met decides the
// order of every set or map of names.
//
// The table is global and only grows. Its first three names, interned when
// it is created and so before any input, are "vertex dummy" (0),
// "hedge dummy" (1) and "init" (2).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/formatter.hpp"

namespace tally {

class Symbol {
 public:
  // Symbol 0 ("vertex dummy").
  constexpr Symbol() = default;
  // The symbol numbered n, whether or not it has been issued (see to_string).
  constexpr explicit Symbol(std::uint32_t n) : id_(n) {}

  constexpr std::uint32_t id() const { return id_; }

  // The symbol of `name`, interning it when it is new.
  static Symbol add(std::string_view name);
  // Whether `name` has been interned.
  static bool exists(std::string_view name);
  // The symbol of an interned name; NotFound otherwise.
  static Symbol of_string(std::string_view name);
  // The name of a symbol; NotFound for a number never issued. The reference
  // stays valid for the whole run.
  static const std::string& to_string(Symbol s);
  // Writes the name as one text token.
  static void print(Formatter& f, const Symbol& s);
  static constexpr bool equal(Symbol a, Symbol b) { return a.id_ == b.id_; }
  // Negative, zero or positive: the order of first interning.
  static constexpr int compare(Symbol a, Symbol b) { return a.id_ < b.id_ ? -1 : (a.id_ > b.id_ ? 1 : 0); }
  // Number of symbols issued so far.
  static std::size_t count();

  friend constexpr bool operator==(Symbol, Symbol) = default;
  friend constexpr std::strong_ordering operator<=>(Symbol, Symbol) = default;

 private:
  std::uint32_t id_ = 0;
};

// The reserved start-up symbols.
inline constexpr Symbol vertex_dummy() { return Symbol(0); }
inline constexpr Symbol hedge_dummy() { return Symbol(1); }
inline constexpr Symbol init_symbol() { return Symbol(2); }

}  // namespace tally

// A symbol hashes to its own number.
template <>
struct std::hash<tally::Symbol> {
  std::size_t operator()(tally::Symbol s) const noexcept { return s.id(); }
};
