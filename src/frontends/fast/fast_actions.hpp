// FAST actions are simultaneous assignments: every right-hand side and every
// index reads the values from before the transition. The analysis runs a
// transition's commands one after the other, so an action in which a command
// reads a variable or an array that an earlier command writes is rewritten
// into an equivalent sequence: its commands are reordered where the
// dependencies allow it, and where they form a cycle the values read after
// being overwritten are first copied into fresh temporaries ("x#", "a#1",
// ...; '#' never occurs in an identifier), which the action assigns "?" at
// its end. Every other action is returned unchanged. The full rule is in
// docs/fast-actions.md.
#pragma once

#include <vector>

#include "foundations/expr.hpp"

namespace tally::fast {

// Whether running `action` in list order could differ from the simultaneous
// assignment: some command reads a name written by an earlier command.
bool needs_sequencing(const std::vector<Command>& action);

// The commands whose sequential execution performs the simultaneous
// assignment `action`; `action` itself when needs_sequencing is false.
std::vector<Command> sequence_action(const std::vector<Command>& action);
std::vector<Command> sequence_action(std::vector<Command>&& action);

}  // namespace tally::fast
