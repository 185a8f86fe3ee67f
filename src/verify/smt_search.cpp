#include "verify/smt_search.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "verify/bmc.hpp"
#include "verify/induction.hpp"

namespace tally::verify {

namespace {

InductionResult prove_step(const SearchQuery& query, const std::vector<Run>* known_paths = nullptr) {
  const TransitionFilter* filter = query.transitions ? &*query.transitions : nullptr;
  InductionOptions induction;
  induction.max_k = kInductionBound;
  induction.base = false;
  induction.deadline = query.deadline;
  induction.known_paths = known_paths;
  return prove_by_induction(query.program, filter, query.from, query.to, query.invariants, induction);
}

// The induction with its own base, up to k.
InductionResult prove_with_base(const SearchQuery& query, int k) {
  const TransitionFilter* filter = query.transitions ? &*query.transitions : nullptr;
  InductionOptions induction;
  induction.max_k = k;
  induction.base = true;
  induction.deadline = query.deadline;
  return prove_by_induction(query.program, filter, query.from, query.to, query.invariants, induction);
}

// Bounded model checking for the query, to a depth with a budget of work.
using RunSearch = std::function<BmcResult(int depth, std::uint64_t work)>;

BmcResult fresh_search(const SearchQuery& query, int depth, std::uint64_t work) {
  const TransitionFilter* filter = query.transitions ? &*query.transitions : nullptr;
  BmcOptions bmc;
  bmc.max_depth = depth;
  bmc.work = work;
  bmc.deadline = query.deadline;
  return find_run(query.program, filter, query.from, query.to, bmc);
}

// The search, given the step's result for the query.
SearchAnswer search_with(const SearchQuery& query, const InductionResult& step, const RunSearch& runs) {
  const bool inductive = step.status == InductionStatus::Proved;
  const int depth = static_cast<int>(std::clamp<std::int64_t>(query.max_depth, 0, 1 << 20));
  // Where the step holds for k, runs of fewer than k steps are all the
  // base needs, and all a longer search could find is excluded.
  BmcResult found = inductive ? runs(step.k - 1, 0) : runs(depth, query.work);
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
  if (inductive && found.status == BmcStatus::NoRun && step.divides) {
    // The search takes no step that divides by zero, so its runs are not
    // all the base must exclude: a quotient by zero may be any value there
    // too, and the proof holds only if the base holds so.
    InductionResult whole = prove_with_base(query, step.k);
    if (whole.status != InductionStatus::Proved) {
      answer.reason = whole.reason;
      return answer;
    }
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

// A search for runs kept while it may go on (it stopped at its budget of
// work), or the depth to which it found none, for the same question asked
// again by a later pass.
struct RunKey {
  const ProgramGraph* program;
  TransitionSet transitions;
  ExactRegion from, to;

  bool matches(const SearchQuery& q) const {
    return program == &q.program && transitions == q.transitions && from.states == q.from.states &&
           to.states == q.to.states;
  }
};

struct StepKey {
  const ProgramGraph* program;
  TransitionSet transitions;
  ExactRegion to;
  std::optional<ExactRegion> invariants;

  // The same question but for the invariants.
  bool same_region(const SearchQuery& q) const {
    return program == &q.program && transitions == q.transitions && to.states == q.to.states;
  }
  bool matches(const SearchQuery& q) const {
    return same_region(q) && invariants.has_value() == (q.invariants != nullptr) &&
           (!invariants || invariants->states == q.invariants->states);
  }
};

}  // namespace

std::optional<SearchAnswer> smt_search(const SearchQuery& query) {
  return search_with(query, prove_step(query),
                     [&](int depth, std::uint64_t work) { return fresh_search(query, depth, work); });
}

Searcher smt_searcher() {
  struct Memory {
    std::vector<std::pair<StepKey, InductionResult>> steps;
    std::vector<std::pair<RunKey, std::unique_ptr<BmcSearch>>> searches;
    std::vector<std::pair<RunKey, int>> without_run;  // the depth to which a finished search found none
  };
  auto memory = std::make_shared<Memory>();
  return [memory](const SearchQuery& query) -> std::optional<SearchAnswer> {
    auto runs = [&](int depth, std::uint64_t work) {
      for (const auto& [key, shown] : memory->without_run)
        if (shown >= depth && key.matches(query))
          return BmcResult{BmcStatus::NoRun, std::nullopt, "no run of at most " + std::to_string(depth) + " steps",
                           depth};
      auto& searches = memory->searches;
      auto it = std::find_if(searches.begin(), searches.end(), [&](const auto& s) { return s.first.matches(query); });
      if (it == searches.end()) {
        const TransitionFilter* filter = query.transitions ? &*query.transitions : nullptr;
        searches.emplace_back(RunKey{&query.program, query.transitions, query.from, query.to},
                              std::make_unique<BmcSearch>(query.program, filter, query.from, query.to));
        it = std::prev(searches.end());
      }
      BmcResult r = it->second->search(depth, work, query.deadline);
      // Only a search stopped by its budget is asked to go on; the others
      // would hold the solver's memory for nothing.
      if (it->second->ended() || r.status != BmcStatus::Unknown) {
        if (r.status == BmcStatus::NoRun) memory->without_run.emplace_back(std::move(it->first), r.depth);
        searches.erase(it);
      }
      return r;
    };
    for (const auto& [key, step] : memory->steps)
      if (key.matches(query)) return search_with(query, step, runs);
    // The paths of the last step that failed for the same region under
    // other invariants (the portfolio's earlier passes): those that the
    // new invariants allow too spare their solver checks.
    const std::vector<Run>* known = nullptr;
    for (auto it = memory->steps.rbegin(); it != memory->steps.rend() && !known; ++it)
      if (!it->second.paths.empty() && it->first.same_region(query)) known = &it->second.paths;
    InductionResult step = prove_step(query, known);
    // A step cut short by the deadline is not an answer to remember.
    if (step.status != InductionStatus::Unknown)
      memory->steps.push_back({StepKey{&query.program, query.transitions, query.to,
                                       query.invariants ? std::optional<ExactRegion>(*query.invariants) : std::nullopt},
                               step});
    return search_with(query, step, runs);
  };
}

}  // namespace tally::verify
