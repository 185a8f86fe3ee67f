/*
 * Keeps the iteration settings of the analyses in one configuration: the command-line options go
 * through the same clamping setters as direct calls, so neither path stores a negative count, and
 * the analysis reads the values back by key when it fills its fixpoint manager.
 */
#include "analysis/reach_config.hpp"

#include <algorithm>

namespace tally::reach_config {

// For example, -3 is stored as 0 and 4 as 4.
void set_widening(Configuration& config, std::int64_t n) { config.set_int("widening", std::max<std::int64_t>(n, 0)); }

void set_widening_descend(Configuration& config, std::int64_t n) {
  config.set_int("descendings", std::max<std::int64_t>(n, 0));
}

OptionTable argument_specification(Configuration& config) {
  // The handlers run after this function has returned, so each copies this pointer instead of
  // referring to a local.
  Configuration* c = &config;
  return {
      Option::integer("-widening", [c](std::int64_t n) { set_widening(*c, n); },
                      "n  Set n step before applying widening (negative or null means no widening)"),
      Option::integer("-descending", [c](std::int64_t n) { set_widening_descend(*c, n); },
                      "n  Set n step of descendings after widening (negative or null means no descending)"),
      Option::none("-dot", [c] { c->set_flag("dot_output"); },
                   " Print results as a dot graph in the standard output"),
      Option::none("-stats", [c] { c->set_flag("stats"); }, "   Print statistics of analysis"),
  };
}

ConfigValues default_configuration() {
  return {{"descendings", ConfigValue::Int(0)},
          {"widening", ConfigValue::Int(1)},
          {"stats", ConfigValue::Bool(false)}};
}

}  // namespace tally::reach_config
