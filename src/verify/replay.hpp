// A plain interpreter of the program graph over exact integers, apart from
// the solver's encoding, that checks a run step by step: the first
// configuration is in `from`, every step takes an allowed transition from
// the state before it, whose guard holds and whose commands, run in list
// order with the run's values for `?`, give exactly the step's valuation,
// and the last configuration is in `to`. A run found by the search is
// believed only once it replays, so that a fault in the encoding shows as a
// mismatch instead of a wrong verdict.
//
// The interpreter reads what the program graph means: mathematical
// integers, a / b truncated toward zero (a zero divisor is a mismatch), an
// array cell not listed in a valuation holding the array's `others` value;
// every operand is evaluated (no short circuit), so the `?` of a step are
// met in the order run.hpp gives.
#pragma once

#include <optional>
#include <string>

#include "foundations/program_graph.hpp"
#include "verify/exact_region.hpp"
#include "verify/run.hpp"
#include "verify/transition_filter.hpp"

namespace tally::verify {

// None when the run replays; otherwise what went wrong, first fault first
// ("step 3 (t2): guard does not hold", ...).
std::optional<std::string> replay(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                                  const ExactRegion& to, const Run& run);

// The interpreter's single steps, for simulations. Where the valuation
// lacks a value, a divisor is zero or the choices are too few, they give
// none.
//
// Whether the valuation satisfies the guard (no ? in it).
std::optional<bool> satisfies(const Guard& g, const Valuation& v);
// The valuation after the transition, with `choices` for its ?; none also
// when the guard does not hold.
std::optional<Valuation> successor(const Transition& t, const Valuation& before, const std::vector<Integer>& choices);
// The number of ? that one step of the transition meets.
std::size_t choices_met(const Transition& t);

}  // namespace tally::verify
