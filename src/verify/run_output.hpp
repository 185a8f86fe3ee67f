// A run as people read it (report.hpp gives its JSON form).
//
// Text: one line per step, each starting with two blanks: the first step
// "  q1: x = 0, y = 0", every later one "  --t1--> q2: x = 1, y = 0". Values
// are listed in the order of the model's variables (as in the JSON form). An
// array lists the cells the run touches and then the value of all the
// others: "a[0] = 5, a[3] = 7, a[*] = 0". A state without variables is the
// state alone ("  q1"). The compiler's temporaries are left out. A state
// with a source line (C programs) is followed by its place, given the file:
// "  --t3--> state2 (prog.c:12): x = 1".
#pragma once

#include <string>
#include <vector>

#include "verify/run.hpp"

namespace tally::verify {

// Whether the name is one of the compiler's temporaries (it has a '#').
bool is_temporary(Symbol name);

// A name that printers show, with its value: a scalar's or an array's.
struct ShownValue {
  const std::string* name;
  const Integer* scalar;    // null for an array
  const ArrayValue* array;  // null for a scalar
};

// The names of a valuation that printers show (temporaries left out), in
// the run's order (see Run::order), a scalar before an array of the same
// name.
std::vector<ShownValue> shown_values(const Valuation& v, const std::vector<Symbol>& order = {});

// "x = 0, y = 0, a[0] = 5, a[*] = 0" for a model that declares x, y, a.
std::string valuation_text(const Valuation& v, const std::vector<Symbol>& order = {});
// Every line ends with a line end.
std::string run_text(const Run& run, const std::string& file = "");

}  // namespace tally::verify
