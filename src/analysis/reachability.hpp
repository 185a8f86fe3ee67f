// The reachability analyses as the driver sees them: picked by name at run
// time, each runs over a program graph and prints its result.
#pragma once

#include <memory>
#include <string>

#include "foundations/program_graph.hpp"
#include "support/configuration.hpp"
#include "support/format.hpp"

namespace tally {

class ReachabilityAnalysis {
 public:
  virtual ~ReachabilityAnalysis() = default;
  // Computes the reachable states of the program graph and prints them on
  // `fmt`, as text or dot according to the configuration. The graph's tables
  // may grow while the iteration strategy is computed.
  virtual void run_and_print(Configuration& store, ProgramGraph& program,
                             const Printer<std::string>& print_state_data,
                             const Printer<std::string>& print_transition_data,
                             const Printer<ProgramData>& print_program_data, Formatter& fmt) = 0;
};

// "reachability-dbm": zones.
std::unique_ptr<ReachabilityAnalysis> make_zones_reachability();
// "reachability-ms": multisets.
std::unique_ptr<ReachabilityAnalysis> make_multiset_reachability();

}  // namespace tally
