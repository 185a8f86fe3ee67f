// A run as people read it (report.hpp gives its JSON form).
//
// Text: one line per step, each starting with two blanks: the first step
// "  q1: x = 0, y = 0", every later one "  --t1--> q2: x = 1, y = 0". Values
// are listed in the order of their names (as in the JSON form). An
// array lists the cells the run touches and then the value of all the
// others: "a[0] = 5, a[3] = 7, a[*] = 0". A state without variables is the
// state alone ("  q1"). The compiler's temporaries are left out. A state
// with a source line (C programs) is followed by its place, given the file:
// "  --t3--> state2 (prog.c:12): x = 1".
#pragma once

#include <string>

#include "verify/run.hpp"

namespace tally::verify {

// Whether the name is one of the compiler's temporaries (it has a '#').
bool is_temporary(Symbol name);

// "a[0] = 5, a[*] = 0, x = 0, y = 0".
std::string valuation_text(const Valuation& v);
// Every line ends with a line end.
std::string run_text(const Run& run, const std::string& file = "");

}  // namespace tally::verify
