// Bounded model checking: the shortest run, of at most `max_depth` steps,
// from a configuration of `from` to one of `to`, by unrolling the program
// graph into one Z3 solver depth after depth (unrolling.hpp). A run is
// returned only after it replays (replay.hpp); a run that does not is an
// internal error, never a counterexample.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundations/program_graph.hpp"
#include "verify/deadline.hpp"
#include "verify/exact_region.hpp"
#include "verify/run.hpp"
#include "verify/transition_filter.hpp"

namespace tally::verify {

// Z3's work per check, far above what the depths of the published models
// take (bench/README.md), so that a search whose depths grow exponentially
// harder ends with its last depth instead of running on.
inline constexpr std::uint64_t kDefaultWorkPerCheck = 20'000'000;

struct BmcOptions {
  int max_depth = 30;
  std::uint64_t work_per_check = kDefaultWorkPerCheck;  // 0: no budget
  // The work of the whole search, beyond which it stops after the depth
  // that used it up; 0: none.
  std::uint64_t work = 0;
  Deadline deadline;
  // Called on every run the solver gives, before its replay (tests use it
  // to see that a corrupted run is caught).
  std::function<void(Run&)> before_replay;
};

struct BmcStats {
  int depth = -1;          // the last depth the solver was asked about
  int solver_checks = 0;
  std::vector<double> seconds_per_depth;  // solver time of each depth, from 0
  std::vector<std::uint64_t> work_per_depth;  // the solver's work of each depth (unrolling.hpp)
};

enum class BmcStatus {
  Found,     // `run` reaches the target in `depth` steps and replays
  NoRun,     // no run of at most `depth` steps reaches the target
  Refused,   // the model is outside what the search handles; `reason` says why
  Unknown,   // the solver gave up, or the time ran out; `reason` says where
  Mismatch,  // internal error: the solver's run does not replay; `reason` says how
};

struct BmcResult {
  BmcStatus status = BmcStatus::NoRun;
  std::optional<Run> run;
  std::string reason;
  int depth = 0;
};

BmcResult find_run(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                      const ExactRegion& to, const BmcOptions& options, BmcStats* stats = nullptr);

}  // namespace tally::verify
