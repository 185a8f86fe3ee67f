#include "foundations/symbol.hpp"

#include <cstdint>
#include <deque>
#include <limits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/errors.hpp"

namespace tally {

namespace {

// Names are kept in a deque so that references to them stay valid while the
// table grows. The index is an open-addressing hash table of 64-bit slots,
// each holding a name's hash fingerprint and its symbol number plus one (0 is
// an empty slot), probed linearly: a lookup touches one slot run and the one
// name whose fingerprint matches.
class Table {
 public:
  Table() : slots_(kInitialSlots, 0) {
    add("vertex dummy");
    add("hedge dummy");
    add("init");
  }

  Symbol add(std::string_view name) {
    const std::size_t h = hash(name);
    // Most names that a lexer meets it has met a moment before: a small
    // table of the last name of each hash value answers them first.
    Recent& r = recent_[h & (kRecent - 1)];
    if (r.hash == h && r.number < names_.size() && same(names_[r.number], name)) return Symbol(r.number);
    std::size_t i = probe(name, h);
    if (slots_[i] != 0) {
      r = Recent{h, number(slots_[i])};
      return Symbol(r.number);
    }
    if (names_.size() >= kMaxSymbols) throw Failure("Symbol.add: table full");
    auto n = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(name);
    // The index grows when three slots in four are in use: runs stay
    // short, and it takes between 11 and 22 bytes a name.
    if (names_.size() * 4 > slots_.size() * 3) {
      grow();
      i = probe(name, h);
    }
    slots_[i] = slot(h, n);
    r = Recent{h, n};
    return Symbol(n);
  }

  std::optional<std::uint32_t> find(std::string_view name) const {
    std::uint64_t s = slots_[probe(name, hash(name))];
    if (s == 0) return std::nullopt;
    return number(s);
  }

  const std::string& name(Symbol s) const {
    if (s.id() >= names_.size()) throw NotFound();
    return names_[s.id()];
  }

  std::size_t size() const { return names_.size(); }

 private:
  static constexpr std::size_t kInitialSlots = 256;  // a power of two
  static constexpr std::size_t kMaxSymbols = std::numeric_limits<std::uint32_t>::max() - 1;

  // A multiplicative hash over the bytes, mixed at the end so that both
  // halves depend on every byte: names are short, and this is cheaper than
  // the library's hash for them.
  static std::size_t hash(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ name.size();
    for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ULL;
    h ^= h >> 31;
    h *= 0x9e3779b97f4a7c15ULL;
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }
  // Byte by byte: names are short, and most comparisons are of equal ones.
  static bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
      if (a[k] != b[k]) return false;
    return true;
  }
  // The upper half of the hash: it is kept in the slot and gives the slot's
  // place (a slot is never 0, as it holds the number plus one).
  static std::uint32_t fingerprint(std::size_t h) { return static_cast<std::uint32_t>(h >> 32); }
  static std::uint64_t slot(std::size_t h, std::uint32_t n) {
    return (static_cast<std::uint64_t>(fingerprint(h)) << 32) | (static_cast<std::uint64_t>(n) + 1);
  }
  static std::uint32_t number(std::uint64_t s) { return static_cast<std::uint32_t>(s) - 1; }

  // The slot holding `name`, or the empty slot where it would go.
  std::size_t probe(std::string_view name, std::size_t h) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t fp = fingerprint(h);
    for (std::size_t i = fp & mask;; i = (i + 1) & mask) {
      std::uint64_t s = slots_[i];
      if (s == 0) return i;
      if (static_cast<std::uint32_t>(s >> 32) == fp && same(names_[number(s)], name)) return i;
    }
  }

  // A slot's place comes from the fingerprint it holds, so growing moves
  // the slots without reading the names again.
  void grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint64_t s : old) {
      if (s == 0) continue;
      std::size_t i = static_cast<std::size_t>(s >> 32) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  static constexpr std::size_t kRecent = 4096;  // a power of two
  struct Recent {
    std::size_t hash = 0;
    std::uint32_t number = UINT32_MAX;
  };

  std::deque<std::string> names_;
  std::vector<std::uint64_t> slots_;
  std::vector<Recent> recent_ = std::vector<Recent>(kRecent);
};

// Created on first use, so the start-up names always come first.
[[gnu::always_inline]] inline Table& table() {
  static Table t;
  return t;
}

}  // namespace

Symbol Symbol::add(std::string_view name) { return table().add(name); }

bool Symbol::exists(std::string_view name) { return table().find(name).has_value(); }

Symbol Symbol::of_string(std::string_view name) {
  std::optional<std::uint32_t> n = table().find(name);
  if (!n) throw NotFound();
  return Symbol(*n);
}

const std::string& Symbol::to_string(Symbol s) { return table().name(s); }

void Symbol::print(Formatter& f, const Symbol& s) { f.print_string(to_string(s)); }

std::size_t Symbol::count() { return table().size(); }

}  // namespace tally
