// A concrete run of a program graph: its first step is an initial
// configuration, every later step names the transition taken and the
// configuration it leads to. Values are exact integers. The counterexample
// search produces runs, the replay checks them and the reports print them.
//
// A step's valuation holds every variable and array the run's program and
// regions mention, the compiler's temporaries (names with '#') included;
// printers leave the temporaries out.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "foundations/symbol.hpp"

namespace tally::verify {

using Integer = mpz_class;

// An array's contents: every cell not listed holds `others`.
struct ArrayValue {
  std::map<Integer, Integer> cells;
  Integer others = 0;
};

struct Valuation {
  std::map<Symbol, Integer> scalars;
  std::map<Symbol, ArrayValue> arrays;
};

struct RunStep {
  std::optional<Symbol> transition;  // none for the first step
  Symbol state;
  Valuation values;
  // The values the step chose for the occurrences of `?` in its transition,
  // in reading order: the guard first, then the commands in list order, each
  // command's left-hand subscript before its right-hand side, every tree left
  // to right (an array's subscript where the array occurs).
  std::vector<Integer> choices;
  std::int64_t line = 0;  // the source line of the state, for C programs; 0 when none
};

struct Run {
  std::vector<RunStep> steps;
  // The order in which printers list the names: the order of the model's
  // variables, carried along when the run is read back from another
  // process, whose symbols are numbered otherwise. Empty: symbol order.
  // Names missing from a non-empty order come after it, in symbol order.
  std::vector<Symbol> order;
};

}  // namespace tally::verify
