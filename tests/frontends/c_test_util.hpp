// Helpers of the C front-end tests: a compact listing of a compiled graph.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundations/program_graph.hpp"
#include "frontends/c/c_compiler.hpp"
#include "support/format.hpp"

namespace tally::c::test {

// The names of the states, sorted, separated by blanks. (Their creation
// order shows only in the symbol numbers of a fresh run.)
inline std::string states(const ProgramGraph& g) {
  std::vector<std::string> v;
  g.graph.iter_vertex([&](const Symbol&, const std::string& name, const auto&, const auto&) { v.push_back(name); });
  std::sort(v.begin(), v.end());
  std::string out;
  for (const std::string& name : v) out += (out.empty() ? "" : " ") + name;
  return out;
}

// One line per transition, in creation order: "tN: FROM -> TO {GUARD} COMMANDS".
inline std::string transitions(const ProgramGraph& g) {
  std::vector<std::pair<std::uint32_t, std::string>> v;
  g.graph.iter_hedge([&](const Symbol& h, const Transition& t, const auto& pred, const auto& succ) {
    auto print = [](Formatter& f, const Transition& x) { print_transition(f, x); };
    std::string text = sprintf("%s: %s -> %s %a", Symbol::to_string(h), Symbol::to_string(pred.at(0)),
                               Symbol::to_string(succ.at(0)), print, t);
    v.emplace_back(h.id(), text);
  });
  std::sort(v.begin(), v.end());
  std::string out;
  for (const auto& [id, text] : v) out += text + "\n";
  return out;
}

}  // namespace tally::c::test
