// Bounded model checking: the shortest run, of at most `max_depth` steps,
// from a configuration of `from` to one of `to`, by unrolling the program
// graph into one Z3 solver depth after depth (unrolling.hpp). A run is
// returned only after it replays (replay.hpp); a run that does not is an
// internal error, never a counterexample.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// The same search kept between calls: each call goes on from the depth the
// ones before reached, so that a search stopped by its budget of work (or
// by the deadline) can be taken further at no more cost than a search that
// went there at once. A run found, a refusal or a solver that gave up is the
// answer of every later call (a run longer than a later call's depth: no run
// within that depth). The graph must outlive it; it keeps copies of the
// filter and the regions.
class BmcSearch {
 public:
  BmcSearch(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from, const ExactRegion& to,
            std::uint64_t work_per_check = kDefaultWorkPerCheck);
  ~BmcSearch();
  BmcSearch(const BmcSearch&) = delete;
  BmcSearch& operator=(const BmcSearch&) = delete;

  // Up to `max_depth` steps; `work` (0: none) bounds this call's work.
  BmcResult search(int max_depth, std::uint64_t work, const Deadline& deadline,
                   const std::function<void(Run&)>& before_replay = nullptr, BmcStats* stats = nullptr);

  // Whether every later call gives the same answer (the solver is gone).
  bool ended() const { return final_.has_value(); }

 private:
  struct State;
  BmcResult go_on(int max_depth, std::uint64_t work, const Deadline& deadline,
                  const std::function<void(Run&)>& before_replay, BmcStats* stats);
  void end(BmcResult r);

  const ProgramGraph& graph_;
  std::optional<TransitionFilter> filter_;
  ExactRegion from_;
  ExactRegion to_;
  std::uint64_t work_per_check_;
  std::unique_ptr<State> state_;
  int shown_ = -1;  // the deepest depth shown to have no run
  std::optional<BmcResult> final_;
};

}  // namespace tally::verify
