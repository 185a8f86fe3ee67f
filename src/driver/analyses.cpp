/*
 * Turns the two analysis names into their kinds, and hands out the option table and default values
 * that both analyses share. The lookups by name pass through analysis_kind first, so that one
 * function decides which names exist.
 */
#include "driver/analyses.hpp"

#include "analysis/reach_config.hpp"

namespace tally {

const std::vector<std::string>& possible_analysis_l() {
  static const std::vector<std::string> names{"reachability-dbm", "reachability-ms"};
  return names;
}

std::string possible_analyses() {
  std::string out;
  for (const std::string& n : possible_analysis_l()) {
    if (!out.empty()) out += '|';
    out += n;
  }
  return out;
}

AnalysisKind analysis_kind(const std::string& name) {
  if (name == "reachability-dbm") return AnalysisKind::Zones;
  if (name == "reachability-ms") return AnalysisKind::Multiset;
  throw NotImplemented("given analysis : " + name);
}

// Both analyses are instances of one generic reachability analysis and
// share its configuration part.
OptionTable get_analysis_arguments(const std::string& name, Configuration& config) {
  // Called only for its throw: an unknown name stops here with NotImplemented, before config is
  // used.
  analysis_kind(name);
  return reach_config::argument_specification(config);
}

ConfigValues get_analysis_default_configuration(const std::string& name) {
  analysis_kind(name);
  return reach_config::default_configuration();
}

}  // namespace tally
