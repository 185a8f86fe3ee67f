// The checker's searcher over Z3. First the step of k-induction over the
// analysis's invariants (induction.hpp), for the least k up to
// kInductionBound; then bounded model checking (bmc.hpp), which is also the
// induction's base: where the step holds for k, a search that finds no run
// of fewer than k steps proves that no run of any length ends in the
// region, and otherwise the search goes to the query's depth. Every run
// found has been replayed before it is returned.
#pragma once

#include <optional>

#include "verify/search.hpp"

namespace tally::verify {

// The largest k tried by the induction.
inline constexpr int kInductionBound = 8;

std::optional<SearchAnswer> smt_search(const SearchQuery& query);

// The same search, remembering the step's result for each question it has
// been asked (the program, the transitions, the region, the invariants):
// the step does not depend on the start region, so a check that asks again
// from a narrower one (the C checker's refinements) does not prove it
// again. A search for runs that its budget of work stopped is kept, and a
// later query with the same program, transitions and regions goes on from
// where it stopped (the portfolio's last pass after its first). The program
// graphs it is asked about must outlive it.
Searcher smt_searcher();

}  // namespace tally::verify
