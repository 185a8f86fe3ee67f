#include "foundations/symbol.hpp"

#include <deque>
#include <limits>
#include <unordered_map>

#include "support/errors.hpp"

namespace tally {

namespace {

// Names are kept in a deque so that references to them stay valid while the
// table grows; the index maps views into it.
class Table {
 public:
  Table() {
    index_.reserve(128);
    add("vertex dummy");
    add("hedge dummy");
    add("init");
  }

  Symbol add(std::string_view name) {
    if (auto it = index_.find(name); it != index_.end()) return Symbol(it->second);
    if (names_.size() >= std::numeric_limits<std::uint32_t>::max()) throw Failure("Symbol.add: table full");
    auto n = static_cast<std::uint32_t>(names_.size());
    const std::string& stored = names_.emplace_back(name);
    index_.emplace(std::string_view(stored), n);
    return Symbol(n);
  }

  const std::uint32_t* find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &it->second;
  }

  const std::string& name(Symbol s) const {
    if (s.id() >= names_.size()) throw NotFound();
    return names_[s.id()];
  }

  std::size_t size() const { return names_.size(); }

 private:
  std::deque<std::string> names_;
  std::unordered_map<std::string_view, std::uint32_t> index_;
};

// Created on first use, so the start-up names always come first.
Table& table() {
  static Table t;
  return t;
}

}  // namespace

Symbol Symbol::add(std::string_view name) { return table().add(name); }

bool Symbol::exists(std::string_view name) { return table().find(name) != nullptr; }

Symbol Symbol::of_string(std::string_view name) {
  const std::uint32_t* n = table().find(name);
  if (!n) throw NotFound();
  return Symbol(*n);
}

const std::string& Symbol::to_string(Symbol s) { return table().name(s); }

void Symbol::print(Formatter& f, const Symbol& s) { f.print_string(to_string(s)); }

std::size_t Symbol::count() { return table().size(); }

}  // namespace tally
