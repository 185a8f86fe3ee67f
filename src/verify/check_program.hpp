// The checker's work on one C program read as a verification task: every
// property (an assertion, a call of reach_error) is "no run reaches its
// error state", decided as the strategy's regions are: the domain's
// invariants from the initial state prove it when they leave the error state
// unreachable; otherwise the search looks for a run into it (bounded model
// checking) or a proof (k-induction over those invariants).
//
// A run that the search finds is a run of the program graph; it is a run of
// the C program only when it keeps every variable within its type's range
// (a value outside it would have overflowed a signed type, which C leaves
// undefined, or be no value of the type at all), starts with the global
// arrays at 0 and takes no transition that the front end marked
// approximate. A run that fails only by the initial contents of an array
// (a global one holds zeros, a local one values of its type) is searched
// again from an initial region that rules those cells out, a few times;
// otherwise the property stays unknown, with the reason. The run's steps
// carry the source lines of their states.
#pragma once

#include <optional>
#include <string>

#include "frontends/c/c_published.hpp"
#include "verify/check_model.hpp"
#include "verify/run.hpp"

namespace tally::verify {

void check_program(const c::PublishedProgram& program, CheckDomain& domain, const CheckSettings& settings,
                   const Searcher& search, const Deadline& deadline, const CheckSink& sink);

// Why a run is no run of the C program; when the cause is the initial value
// of an array cell, what C gives of the initial values of every cell that
// the run's first step lists (that cell's among them).
struct RunFault {
  std::string text;
  std::optional<Guard> initial_constraint;
};
std::optional<RunFault> c_run_fault(const c::PublishedProgram& program, const Run& run);

}  // namespace tally::verify
