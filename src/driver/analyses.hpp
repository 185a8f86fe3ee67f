// The analyses the driver offers, reached by name.
#pragma once

#include <string>
#include <vector>

#include "support/arg_parser.hpp"
#include "support/configuration.hpp"

namespace tally {

enum class AnalysisKind {
  Zones,     // "reachability-dbm": ZonesReachability
  Multiset,  // "reachability-ms": MultisetReachability
};

// The analysis names, in this order: "reachability-dbm", "reachability-ms".
const std::vector<std::string>& possible_analysis_l();
// The names joined by "|".
std::string possible_analyses();

// The analysis of that name; any other name throws
// NotImplemented("given analysis : " + name).
AnalysisKind analysis_kind(const std::string& name);

// The named analysis's option table, acting on `config`.
OptionTable get_analysis_arguments(const std::string& name, Configuration& config);
// The named analysis's default configuration values.
ConfigValues get_analysis_default_configuration(const std::string& name);

}  // namespace tally
