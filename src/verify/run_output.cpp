#include "verify/run_output.hpp"

#include <climits>
#include <variant>
#include <vector>

namespace tally::verify {

namespace {

bool hidden(Symbol s) { return Symbol::to_string(s).find('#') != std::string::npos; }

// The scalars and arrays of a valuation, merged in symbol order.
template <class S, class A>
void for_each_shown(const Valuation& v, const S& on_scalar, const A& on_array) {
  auto x = v.scalars.begin();
  auto a = v.arrays.begin();
  while (x != v.scalars.end() || a != v.arrays.end()) {
    bool scalar_first = a == v.arrays.end() || (x != v.scalars.end() && x->first <= a->first);
    if (scalar_first) {
      if (!hidden(x->first)) on_scalar(x->first, x->second);
      ++x;
    } else {
      if (!hidden(a->first)) on_array(a->first, a->second);
      ++a;
    }
  }
}

nlohmann::ordered_json number(const Integer& i) {
  if (i.fits_slong_p() && sizeof(long) * CHAR_BIT >= 64) return static_cast<std::int64_t>(i.get_si());
  return i.get_str();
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

std::string run_text(const Run& run) {
  std::string out;
  for (const RunStep& s : run.steps) {
    out += "  ";
    if (s.transition) out += "--" + Symbol::to_string(*s.transition) + "--> ";
    out += Symbol::to_string(s.state);
    std::string values = valuation_text(s.values);
    if (!values.empty()) out += ": " + values;
    out += "\n";
  }
  return out;
}

nlohmann::ordered_json run_json(const Run& run) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const RunStep& s : run.steps) {
    nlohmann::ordered_json step = nlohmann::ordered_json::object();
    if (s.transition) step["transition"] = Symbol::to_string(*s.transition);
    step["state"] = Symbol::to_string(s.state);
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for_each_shown(
        s.values, [&](Symbol x, const Integer& value) { values[Symbol::to_string(x)] = number(value); },
        [&](Symbol a, const ArrayValue& value) {
          nlohmann::ordered_json cells = nlohmann::ordered_json::object();
          for (const auto& [i, c] : value.cells) cells[i.get_str()] = number(c);
          values[Symbol::to_string(a)] = {{"cells", cells}, {"others", number(value.others)}};
        });
    step["values"] = std::move(values);
    steps.push_back(std::move(step));
  }
  return {{"steps", steps}};
}

}  // namespace tally::verify
