// The variables a search reasons about: every scalar and every array that
// the transitions it may take and the regions it reads mention. A name
// used both as a scalar and as an array stands for two unrelated things,
// as it does for the analyses.
#pragma once

#include <vector>

#include "foundations/program_graph.hpp"
#include "foundations/symbol.hpp"
#include "verify/exact_region.hpp"
#include "verify/transition_filter.hpp"

namespace tally::verify {

struct Vocabulary {
  std::vector<Symbol> scalars;  // increasing symbol order, no repetition
  std::vector<Symbol> arrays;   // the same

  // Adds what a guard or a command mentions (subscripts included).
  void add(const Guard& g);
  void add(const Command& c);
  void add(const ExactRegion& r);
  // Sorts and removes repetitions; call before reading the lists.
  void finish();
};

// The vocabulary of the allowed transitions of `g` and of the regions.
Vocabulary vocabulary_of(const ProgramGraph& g, const TransitionFilter* filter,
                         const std::vector<const ExactRegion*>& regions);

}  // namespace tally::verify
