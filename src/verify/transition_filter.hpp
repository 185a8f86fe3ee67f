// The transitions a search or a replay may take: all of them, or a named
// set (the T of post*(R, T)).
#pragma once

#include <set>

#include "foundations/symbol.hpp"

namespace tally::verify {

// A null filter allows every transition.
using TransitionFilter = std::set<Symbol>;

inline bool allows(const TransitionFilter* filter, Symbol transition) {
  return filter == nullptr || filter->count(transition) > 0;
}

}  // namespace tally::verify
