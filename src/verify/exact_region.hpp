// A set of configurations (control state, valuation) given exactly, by one
// guard per control state: (q, v) belongs to it when q has a guard and v
// satisfies it. Regions built from guards keep this form, so that their
// union, intersection and complement stay exact; the counterexample search
// and the induction read it.
#pragma once

#include <map>

#include "foundations/expr.hpp"
#include "foundations/symbol.hpp"

namespace tally::verify {

struct ExactRegion {
  // A state absent from the map holds no configuration.
  std::map<Symbol, Guard> states;
};

}  // namespace tally::verify
