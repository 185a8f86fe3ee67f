#include "verify/run_output.hpp"

namespace tally::verify {

bool is_temporary(Symbol name) { return Symbol::to_string(name).find('#') != std::string::npos; }

namespace {

// The scalars and arrays of a valuation, merged in symbol order.
template <class S, class A>
void for_each_shown(const Valuation& v, const S& on_scalar, const A& on_array) {
  auto x = v.scalars.begin();
  auto a = v.arrays.begin();
  while (x != v.scalars.end() || a != v.arrays.end()) {
    bool scalar_first = a == v.arrays.end() || (x != v.scalars.end() && x->first <= a->first);
    if (scalar_first) {
      if (!is_temporary(x->first)) on_scalar(x->first, x->second);
      ++x;
    } else {
      if (!is_temporary(a->first)) on_array(a->first, a->second);
      ++a;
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
      [&](Symbol x, const Integer& value) {
        sep();
        out += Symbol::to_string(x) + " = " + value.get_str();
      },
      [&](Symbol a, const ArrayValue& value) {
        const std::string& n = Symbol::to_string(a);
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
