// tally-check's `--domain auto`: the domains in order of cost, each asked
// only about the properties that the ones before it left unknown.
//
// Passes, each a whole check of the file with one domain and the search
// (k-induction over that domain's invariants, bounded model checking):
//   1. zones, 2. octagons, 3. polyhedra, 4. the three together (a value is
//      the three values, the conjunction of their invariants is what the
//      k-induction assumes: the best invariants found);
// a pass runs while a property is unknown and time is left. Passes after
// the first get the verdicts found so far (CheckSettings::known), so that
// decided properties and the branches of decided conditions stay as they
// were. Bounded model checking goes to the file's depth in the last pass,
// for what no domain proved, and in the first pass within a budget of work
// that finds the short runs (a run does not depend on the domain, and the
// deep search is the costly part: on the published models it took most of
// the time of the properties that a later domain proves); the passes
// between look at depth 0. The analyses of the domains are computed once and
// shared by the last pass. A property keeps the first decisive verdict; its
// method names what decided it (the domain, "k-induction" with the domain
// whose invariants it used in the reason, or "bmc").
//
// What the sink receives: the first pass's events as they happen; after
// each later pass, `restart` and then that pass's events, which replace
// all earlier ones (they repeat the decided verdicts). A process killed
// during a pass has thus sent a whole earlier pass. With
// CheckSettings::invariants, the invariants are those of the last pass's
// domain (polyhedra for the combined pass), named through `invariants_domain`
// before they are sent.
#pragma once

#include <functional>
#include <string>

#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify/deadline.hpp"
#include "verify/search.hpp"

namespace tally::verify {

// One check of the file with `domain` (check_model or check_program).
using CheckPass =
    std::function<void(CheckDomain& domain, const CheckSettings& settings, const Searcher& search, const CheckSink& sink)>;

struct PortfolioSink {
  CheckSink sink;
  std::function<void()> restart;
  std::function<void(const std::string& domain)> invariants_domain;
};

void check_portfolio(const CheckPass& pass, const CheckSettings& settings, const Searcher& search,
                     const Deadline& deadline, const PortfolioSink& sink);

// The name the command line gives the portfolio.
inline constexpr const char* kPortfolioName = "auto";

}  // namespace tally::verify
