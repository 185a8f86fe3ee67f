// A run as people and programs read it.
//
// Text: one line per step, each starting with two blanks: the first step
// "  q1: x = 0, y = 0", every later one "  --t1--> q2: x = 1, y = 0". Values
// are listed in the order of the names' first appearance in the input. An
// array lists the cells the run touches and then the value of all the
// others: "a[0] = 5, a[3] = 7, a[*] = 0". A state without variables is the
// state alone ("  q1").
//
// JSON: {"steps": [{"state", "values"}, {"transition", "state", "values"},
// ...]}, "values" an object from names to numbers, an array as
// {"cells": {"0": 5, "3": 7}, "others": 0}. A number outside the 64-bit
// range is written as a string of its decimal digits.
//
// The compiler's temporaries (names with '#') are left out of both.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "verify/run.hpp"

namespace tally::verify {

// "x = 0, y = 0, a[0] = 5, a[*] = 0".
std::string valuation_text(const Valuation& v);
// Every line ends with a line end.
std::string run_text(const Run& run);
nlohmann::ordered_json run_json(const Run& run);

}  // namespace tally::verify
