// The checker's searcher over Z3: bounded model checking for a run into the
// region (bmc.hpp, every run replayed before it is believed), and where
// none is found within the bound, k-induction over the analysis's
// invariants (induction.hpp) for a proof that none exists.
#pragma once

#include <optional>

#include "verify/search.hpp"

namespace tally::verify {

// The largest k tried by the induction.
inline constexpr int kInductionBound = 8;

std::optional<SearchAnswer> smt_search(const SearchQuery& query);

}  // namespace tally::verify
