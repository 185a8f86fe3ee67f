#include "verify/smt_search.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "verify/bmc.hpp"
#include "verify/induction.hpp"

namespace tally::verify {

namespace {

InductionResult prove_step(const SearchQuery& query) {
  const TransitionFilter* filter = query.transitions ? &*query.transitions : nullptr;
  InductionOptions induction;
  induction.max_k = kInductionBound;
  induction.base = false;
  induction.deadline = query.deadline;
  return prove_by_induction(query.program, filter, query.from, query.to, query.invariants, induction);
}

// The search, given the step's result for the query.
SearchAnswer search_with(const SearchQuery& query, const InductionResult& step) {
  const TransitionFilter* filter = query.transitions ? &*query.transitions : nullptr;
  const bool inductive = step.status == InductionStatus::Proved;
  const int depth = static_cast<int>(std::clamp<std::int64_t>(query.max_depth, 0, 1 << 20));
  BmcOptions bmc;
  // Where the step holds for k, runs of fewer than k steps are all the
  // base needs, and all a longer search could find is excluded.
  bmc.max_depth = inductive ? step.k - 1 : depth;
  bmc.deadline = query.deadline;
  if (!inductive) bmc.work = query.work;
  BmcResult found = find_run(query.program, filter, query.from, query.to, bmc);
  SearchAnswer answer;
  if (found.status == BmcStatus::Found && found.depth > depth) {
    // The base fails beyond the depth asked for: a run longer than the
    // query allows is no answer to it.
    answer.reason = "no run of at most " + std::to_string(depth) + " steps, a run of " + std::to_string(found.depth) +
                    " steps reaches the region";
    return answer;
  }
  if (found.status == BmcStatus::Found) {
    answer.kind = SearchAnswer::Kind::Run;
    answer.run = std::move(*found.run);
    answer.method = "bmc";
    return answer;
  }
  if (inductive && found.status == BmcStatus::NoRun) {
    answer.kind = SearchAnswer::Kind::Proof;
    answer.method = "k-induction";
    answer.reason = step.reason;
    return answer;
  }
  answer.reason = found.reason;
  if (found.status == BmcStatus::NoRun) answer.reason += ", " + step.reason;
  return answer;
}

struct StepKey {
  const ProgramGraph* program;
  TransitionSet transitions;
  ExactRegion to;
  std::optional<ExactRegion> invariants;

  bool matches(const SearchQuery& q) const {
    return program == &q.program && transitions == q.transitions && to.states == q.to.states &&
           invariants.has_value() == (q.invariants != nullptr) && (!invariants || invariants->states == q.invariants->states);
  }
};

}  // namespace

std::optional<SearchAnswer> smt_search(const SearchQuery& query) { return search_with(query, prove_step(query)); }

Searcher smt_searcher() {
  auto known = std::make_shared<std::vector<std::pair<StepKey, InductionResult>>>();
  return [known](const SearchQuery& query) -> std::optional<SearchAnswer> {
    for (const auto& [key, step] : *known)
      if (key.matches(query)) return search_with(query, step);
    InductionResult step = prove_step(query);
    // A step cut short by the deadline is not an answer to remember.
    if (step.status != InductionStatus::Unknown)
      known->push_back({StepKey{&query.program, query.transitions, query.to,
                                query.invariants ? std::optional<ExactRegion>(*query.invariants) : std::nullopt},
                        step});
    return search_with(query, step);
  };
}

}  // namespace tally::verify
