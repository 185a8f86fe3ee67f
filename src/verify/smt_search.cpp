#include "verify/smt_search.hpp"

#include <algorithm>

#include "verify/bmc.hpp"
#include "verify/induction.hpp"

namespace tally::verify {

std::optional<SearchAnswer> smt_search(const SearchQuery& query) {
  const TransitionFilter* filter = query.transitions ? &*query.transitions : nullptr;
  SearchAnswer answer;
  // The induction first: its k steps are few and its proofs end the work,
  // where the search would go on to its bound.
  InductionOptions induction;
  induction.max_k = kInductionBound;
  induction.deadline = query.deadline;
  InductionResult proof = prove_by_induction(query.program, filter, query.from, query.to, query.invariants, induction);
  if (proof.status == InductionStatus::Proved) {
    answer.kind = SearchAnswer::Kind::Proof;
    answer.method = "k-induction";
    answer.reason = proof.reason;
    return answer;
  }
  BmcOptions bmc;
  bmc.max_depth = static_cast<int>(std::clamp<std::int64_t>(query.max_depth, 0, 1 << 20));
  bmc.deadline = query.deadline;
  BmcResult found = find_run(query.program, filter, query.from, query.to, bmc);
  if (found.status == BmcStatus::Found) {
    answer.kind = SearchAnswer::Kind::Run;
    answer.run = std::move(*found.run);
    answer.method = "bmc";
    return answer;
  }
  answer.reason = found.reason;
  if (found.status == BmcStatus::NoRun) answer.reason += ", " + proof.reason;
  return answer;
}

}  // namespace tally::verify
