/*
 * Selects and orders the names of a valuation for display, then writes valuations and runs as
 * text. shown_values is the common step: it drops temporaries and sorts, and valuation_text, which
 * run_text calls per step, only formats what it returns. Its entries hold pointers into the
 * valuation, which must therefore outlive them.
 */
#include "verify/run_output.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace tally::verify {

bool is_temporary(Symbol name) { return Symbol::to_string(name).find('#') != std::string::npos; }

std::vector<ShownValue> shown_values(const Valuation& v, const std::vector<Symbol>& order) {
  // A name's rank: its place in `order`, then the names `order` lacks in
  // symbol order; a scalar before an array of the same name.
  std::unordered_map<Symbol, std::size_t> place;
  // emplace keeps the first place if a name occurs twice.
  for (std::size_t i = 0; i < order.size(); ++i) place.emplace(order[i], i);
  auto rank = [&](Symbol s) -> std::uint64_t {
    auto it = place.find(s);
    // Names not in `order` rank after all that are: with two names in `order`, a symbol with id 5
    // gets rank 7.
    return it != place.end() ? it->second : order.size() + std::uint64_t{s.id()};
  };
  struct Entry {
    std::uint64_t rank;
    bool array;
    ShownValue value;
  };
  std::vector<Entry> entries;
  for (const auto& [x, value] : v.scalars)
    if (!is_temporary(x)) entries.push_back(Entry{rank(x), false, ShownValue{&Symbol::to_string(x), &value, nullptr}});
  for (const auto& [a, value] : v.arrays)
    if (!is_temporary(a)) entries.push_back(Entry{rank(a), true, ShownValue{&Symbol::to_string(a), nullptr, &value}});
  // Equal ranks arise only for a scalar and an array of the same name; false sorts before true, so
  // the scalar comes first.
  std::sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) {
    return l.rank != r.rank ? l.rank < r.rank : l.array < r.array;
  });
  std::vector<ShownValue> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.value);
  return out;
}

std::string valuation_text(const Valuation& v, const std::vector<Symbol>& order) {
  std::string out;
  auto sep = [&]() {
    if (!out.empty()) out += ", ";
  };
  for (const ShownValue& e : shown_values(v, order)) {
    if (e.scalar) {
      sep();
      out += *e.name + " = " + e.scalar->get_str();
      continue;
    }
    // The map yields the cells by ascending index; the `[*]` entry follows even when no cell is
    // listed.
    for (const auto& [i, c] : e.array->cells) {
      sep();
      out += *e.name + "[" + i.get_str() + "] = " + c.get_str();
    }
    sep();
    out += *e.name + "[*] = " + e.array->others.get_str();
  }
  return out;
}

std::string run_text(const Run& run, const std::string& file) {
  std::string out;
  for (const RunStep& s : run.steps) {
    out += "  ";
    if (s.transition) out += "--" + Symbol::to_string(*s.transition) + "--> ";
    out += Symbol::to_string(s.state);
    if (s.line > 0) out += " (" + file + ":" + std::to_string(s.line) + ")";
    std::string values = valuation_text(s.values, run.order);
    if (!values.empty()) out += ": " + values;
    out += "\n";
  }
  return out;
}

}  // namespace tally::verify
