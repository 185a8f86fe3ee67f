// Small FAST models and regions for the verification tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundations/program_graph.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "verify/exact_region.hpp"

namespace tally::verify::testing {

// "  transition NAME := { from := FROM; to := TO; guard := GUARD; action := ACTION; };"
inline std::string transition(const std::string& name, const std::string& from, const std::string& to,
                              const std::string& guard, const std::string& action = "") {
  return "  transition " + name + " := { from := " + from + "; to := " + to + "; guard := " + guard + ";" +
         (action.empty() ? "" : " action := " + action + ";") + " };\n";
}

// A model over the variables (and arrays, when given) with the states (the
// first of them "init") and the transitions.
inline ProgramGraph model(const std::string& vars, const std::string& arrays, const std::string& states,
                          const std::string& transitions) {
  std::string text = "model m {\n  var " + vars + ";\n";
  if (!arrays.empty()) text += "  array " + arrays + ";\n";
  text += "  states " + states + ";\n" + transitions + "}\nstrategy s {\n  Region init := { state = init };\n}\n";
  return fast::compile_string(text);
}

// The guard written in the FAST syntax.
inline Guard guard(const std::string& text) {
  ProgramGraph g = fast::compile_string("model g {\n  var g_unused;\n  states init;\n" +
                                        transition("g_guard", "init", "init", text) +
                                        "}\nstrategy s {\n  Region init := { state = init };\n}\n");
  return g.graph.attrhedge(Symbol::of_string("g_guard")).guard;
}

// The region of the (state, guard) pairs.
inline ExactRegion region(const std::vector<std::pair<std::string, std::string>>& states) {
  ExactRegion r;
  for (const auto& [q, g] : states) r.states.emplace(Symbol::add(q), guard(g));
  return r;
}

}  // namespace tally::verify::testing
