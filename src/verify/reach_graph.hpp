// The program graphs that the checker's analyses run on: a model restricted
// to a set of transitions, with a fresh start state whose own transitions
// carry a region's guards into the region's states. The start state's name
// has a '#', which no identifier can contain, so it never meets a name of
// the model; the analysis engine runs on these graphs unchanged.
#pragma once

#include <map>

#include "foundations/expr.hpp"
#include "foundations/program_graph.hpp"
#include "verify/check_domain.hpp"

namespace tally::verify {

// "#start".
Symbol start_state();

// `program`'s states, its transitions that are in `transitions`, and no
// initial state.
ProgramGraph restricted_graph(const ProgramGraph& program, const TransitionSet& transitions);

// The restricted graph with the start state as its only initial state and,
// for each state q of `start`, a transition "#start q" from it to q guarded
// by start[q] with no command.
ProgramGraph start_graph(const ProgramGraph& program, const TransitionSet& transitions,
                         const std::map<Symbol, Guard>& start);

}  // namespace tally::verify
