// Guards of the strategy section, read per control state.
//
// In a region `{guard}` the atoms `state = q` and `state != q` (q a declared
// state, `state` not a declared variable) choose control states; the other
// atoms constrain the variables. `split_by_state` gives, for every declared
// state, the guard over the variables that holds there: each state atom
// replaced by true or false and the constants folded away. It is exact: a
// configuration (q, v) is in the region exactly when q has a guard and v
// satisfies it. States whose guard folds to false are left out.
//
// `expand_disequalities` rewrites a guard into the form the domains read:
// negations pushed down to the comparisons and turned into the opposite
// comparison (!(a >= b) is b > a), implications into disjunctions, and
// every a <> b into a < b || a > b. Over the integers it means the same.
#pragma once

#include <map>
#include <vector>

#include "foundations/expr.hpp"
#include "foundations/symbol.hpp"

namespace tally::fast {

std::map<Symbol, Guard> split_by_state(const Guard& g, const std::vector<Symbol>& states,
                                       const std::vector<Symbol>& variables);

// true and false folded out of conjunctions, disjunctions, negations and
// implications; the result is true, false, or has neither as an operand.
Guard fold_constants(const Guard& g);

// A conjunction, disjunction or negation of guards that are already folded,
// folded at its root only: what fold_constants gives on it, in constant time.
Guard folded_and(Guard a, Guard b);
Guard folded_or(Guard a, Guard b);
Guard folded_not(Guard a);

Guard expand_disequalities(const Guard& g);

}  // namespace tally::fast
