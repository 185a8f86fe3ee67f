// The configuration part of the reachability analyses: their defaults and
// their command-line options ("-widening", "-descending", "-dot", "-stats").
// Both analyses ("reachability-dbm" and "reachability-ms") share it.
#pragma once

#include <cstdint>

#include "support/arg_parser.hpp"
#include "support/configuration.hpp"

namespace tally::reach_config {

// Stores Int max(n, 0) under "widening".
void set_widening(Configuration& config, std::int64_t n);
// Stores Int max(n, 0) under "descendings".
void set_widening_descend(Configuration& config, std::int64_t n);

// The analysis's options, acting on `config` (which must outlive the table).
OptionTable argument_specification(Configuration& config);

// "descendings" = Int 0, "widening" = Int 1, "stats" = Bool false.
ConfigValues default_configuration();

}  // namespace tally::reach_config
