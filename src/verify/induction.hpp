// Proofs by k-induction that no configuration of `bad` is reachable from
// `from` by the allowed transitions, for k = 1, 2, ... up to `max_k`:
//   - base: no run of fewer than k steps from `from` ends in `bad`;
//   - step: no path of k steps, from any configuration, that is outside
//     `bad` at its first k configurations ends in `bad` at the last one,
// where every configuration of the path lies in the invariant of its state
// (when invariants are given: sound over-approximations of the reachable
// configurations, a state absent from them being unreachable). Both hold for
// some k only if no reachable configuration is in `bad`: a reachable one
// would end a run whose last k steps the step case excludes, or one shorter
// than k that the base excludes.
//
// The encoding is unrolling.hpp's with a quotient by zero read as any value,
// so that the proof covers every reading of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundations/program_graph.hpp"
#include "verify/exact_region.hpp"
#include "verify/run.hpp"
#include "verify/bmc.hpp"
#include "verify/deadline.hpp"
#include "verify/transition_filter.hpp"

namespace tally::verify {

struct InductionOptions {
  int max_k = 8;
  // Whether to check the base. Without it the result is the step's alone
  // (Proved: the step holds for `k`; NotProved: for no k up to max_k),
  // which does not depend on `from`: the base is then left to a search for
  // the runs of fewer than k steps (bmc.hpp).
  bool base = true;
  // Paths of the step found before, for the same program, transitions and
  // region under other invariants (InductionResult::paths): where the path
  // of k steps lies in these invariants it shows at once that the step
  // fails for k, without a solver check. Used only for models without
  // arrays, whose paths give every value the invariants may read.
  const std::vector<Run>* known_paths = nullptr;
  std::uint64_t work_per_check = kDefaultWorkPerCheck;  // 0: no budget (bmc.hpp)
  Deadline deadline;
};

enum class InductionStatus {
  Proved,     // for `k`
  NotProved,  // no k up to max_k shows it; `reason` says why
  Refused,    // the model is outside what the encoding handles; `reason` says why
  Unknown,    // the solver gave up, or the time ran out
};

struct InductionResult {
  InductionStatus status = InductionStatus::NotProved;
  int k = 0;
  std::string reason;  // for Proved: the method and k, "k-induction, k = 2"
  // Whether the paths read a quotient whose divisor may be zero. A search for
  // runs takes no step that divides by zero; the step here reads such a
  // quotient as any value, and so must a base that comes with it.
  bool divides = false;
  // For k = 1, 2, ... while the step failed: a path of k steps that the
  // step case allows (none where the solver's model could not be read).
  std::vector<Run> paths;
};

InductionResult prove_by_induction(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                                   const ExactRegion& bad, const ExactRegion* invariants,
                                   const InductionOptions& options);

}  // namespace tally::verify
