// Where a concrete search plugs into the checker. A query asks for a run of
// the program that starts in `from`, takes only `transitions` (all of them
// when unset), makes at most `max_depth` steps and ends in `to`; an answer
// is a run that has been replayed on the program graph, or a proof that no
// run of any length ends in `to`, with the name of the method that gave it.
// The region evaluation asks whenever the analysis cannot show a region
// empty, so a run found makes `isEmpty` false and a property `violated`, and
// a proof makes them true and `proved`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundations/program_graph.hpp"
#include "verify/check_domain.hpp"
#include "verify/deadline.hpp"
#include "verify/exact_region.hpp"
#include "verify/run.hpp"

namespace tally::verify {

struct SearchQuery {
  const ProgramGraph& program;
  const TransitionSet& transitions;
  const ExactRegion& from;
  const ExactRegion& to;
  std::int64_t max_depth;
  const Deadline& deadline;
  // The analysis's invariants of the configurations reachable from `from`
  // by `transitions`: a guard per state, a state absent being unreachable.
  const ExactRegion* invariants = nullptr;
  // The work that the search for runs may take in all (Z3's resource
  // count, the same on every machine), beyond which it stops at the depth
  // it has reached; 0: only the budget of each solver check.
  std::uint64_t work = 0;
};

struct SearchAnswer {
  enum class Kind : std::uint8_t { Run, Proof, Nothing };
  Kind kind = Kind::Nothing;
  Run run;             // Kind::Run
  std::string method;  // what found the run or the proof
  std::string reason;  // Kind::Proof: how; Kind::Nothing: what was tried and how it ended
};

using Searcher = std::function<std::optional<SearchAnswer>(const SearchQuery&)>;

// The searcher that finds nothing.
inline std::optional<SearchAnswer> no_search(const SearchQuery&) { return std::nullopt; }

}  // namespace tally::verify
