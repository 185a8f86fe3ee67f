// The checker's work on one FAST model: its strategy section evaluated in
// order, its properties decided, its prints and its invariants collected.
//
// Regions are evaluated to one of two forms. A region built from guards
// alone is exact (an ExactRegion: a guard per state), and stays exact under
// &&, || and !. A region that involves post* is an over-approximation: a
// domain value per state that holds at least the region's configurations.
// && and || of the two forms give over-approximations; the complement of an
// over-approximation is unknown (every state, top), as is pre*. Conditions
// have three values: isEmpty(R) is true when R's over-approximation is
// bottom at every state, false when the search finds a run into R, and
// undecided otherwise.
//
// The properties: each `if` condition (named "line N"); where the strategy
// has none, each region whose name starts with "bad", meaning that no
// state reachable from the region "init" meets it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "verify/check_domain.hpp"
#include "verify/deadline.hpp"
#include "verify/search.hpp"
#include "verify/verdict.hpp"

namespace tally::verify {

struct CheckSettings {
  AnalysisSettings analysis;
  std::int64_t depth = 30;  // bound of the concrete search
  bool invariants = false;  // collect the listing from the region "init"
  // Verdicts decided before, by property name (null when none): such a
  // property is reported with that verdict without being checked again,
  // and an `if` whose condition it is takes the branch the verdict
  // decides. A portfolio of domains (portfolio.hpp) passes on what the
  // earlier domains found.
  std::function<const PropertyResult*(const std::string& name)> known;
};

struct PrintRecord {
  std::int64_t line = 0;
  std::string text;
};

struct InvariantRecord {
  std::string state;
  bool bottom = false;
  std::vector<std::string> constraints;
};

// What a check reports, as it happens: each callback is called in the order
// of the strategy's evaluation.
struct CheckSink {
  std::function<void(const PropertyResult&)> property;
  std::function<void(const PrintRecord&)> print;
  // With CheckSettings::invariants: the listing as `tally` prints it, and
  // its states one by one; or the reason why there is none.
  std::function<void(const std::string& listing, const std::vector<InvariantRecord>&)> invariants;
  std::function<void(const std::string& reason)> no_invariants;
};

// Evaluates `model`'s strategy with `domain`. Failures of the strategy
// (a region or transition set that is not defined) are SourceErrors.
void check_model(const fast::PublishedModel& model, CheckDomain& domain, const CheckSettings& settings,
                 const Searcher& search, const Deadline& deadline, const CheckSink& sink);

}  // namespace tally::verify
