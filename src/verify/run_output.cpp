#include "verify/run_output.hpp"

#include <algorithm>
#include <vector>

namespace tally::verify {

bool is_temporary(Symbol name) { return Symbol::to_string(name).find('#') != std::string::npos; }

namespace {

// The scalars and arrays of a valuation in the order of their names (a
// scalar before an array of the same name), whatever the order in which
// the process met the names: a run read back from another process's JSON
// prints as it would have there.
template <class S, class A>
void for_each_shown(const Valuation& v, const S& on_scalar, const A& on_array) {
  struct Entry {
    const std::string* name;
    const Integer* scalar;
    const ArrayValue* array;
  };
  std::vector<Entry> entries;
  for (const auto& [x, value] : v.scalars)
    if (!is_temporary(x)) entries.push_back(Entry{&Symbol::to_string(x), &value, nullptr});
  for (const auto& [a, value] : v.arrays)
    if (!is_temporary(a)) entries.push_back(Entry{&Symbol::to_string(a), nullptr, &value});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) { return *l.name < *r.name; });
  for (const Entry& e : entries) {
    if (e.scalar) {
      on_scalar(*e.name, *e.scalar);
    } else {
      on_array(*e.name, *e.array);
    }
  }
}

}  // namespace

std::string valuation_text(const Valuation& v) {
  std::string out;
  auto sep = [&]() {
    if (!out.empty()) out += ", ";
  };
  for_each_shown(
      v,
      [&](const std::string& x, const Integer& value) {
        sep();
        out += x + " = " + value.get_str();
      },
      [&](const std::string& n, const ArrayValue& value) {
        for (const auto& [i, c] : value.cells) {
          sep();
          out += n + "[" + i.get_str() + "] = " + c.get_str();
        }
        sep();
        out += n + "[*] = " + value.others.get_str();
      });
  return out;
}

std::string run_text(const Run& run, const std::string& file) {
  std::string out;
  for (const RunStep& s : run.steps) {
    out += "  ";
    if (s.transition) out += "--" + Symbol::to_string(*s.transition) + "--> ";
    out += Symbol::to_string(s.state);
    if (s.line > 0) out += " (" + file + ":" + std::to_string(s.line) + ")";
    std::string values = valuation_text(s.values);
    if (!values.empty()) out += ": " + values;
    out += "\n";
  }
  return out;
}

}  // namespace tally::verify
