// The abstract domains as the checker sees them: picked by name at run time
// and reached through one interface, whatever the domain.
//
// A domain's values are opaque handles (`ValueRef`) that only the domain that
// made them reads. Every operation over-approximates: a value stands for a
// superset of the valuations it describes, so "bottom" always means "no
// valuation" while any other value means "perhaps some".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundations/expr.hpp"
#include "foundations/program_graph.hpp"
#include "foundations/symbol.hpp"
#include "support/formatter.hpp"
#include "verify/exact_region.hpp"

namespace tally::verify {

class DomainValue {
 public:
  virtual ~DomainValue() = default;
};
using ValueRef = std::shared_ptr<const DomainValue>;

// One value per control state; a state that is absent holds bottom.
using StateValues = std::map<Symbol, ValueRef>;

// The transitions an analysis may take; none means all of them.
using TransitionSet = std::optional<std::set<Symbol>>;

struct AnalysisSettings {
  std::int64_t widening = 1;    // passes at a loop head before widening
  std::int64_t descending = 0;  // descending passes after widening
};

class CheckDomain {
 public:
  virtual ~CheckDomain() = default;
  virtual const std::string& name() const = 0;

  // The states reachable in `program`, by `transitions`, from the exact
  // region `from`: a fresh start state carries each of `from`'s guards into
  // its state. The result holds the program's own states only.
  virtual StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions,
                              const ExactRegion& from, const AnalysisSettings& settings) = 0;
  // The same from values per state (an over-approximated region).
  virtual StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions,
                              const StateValues& from, const AnalysisSettings& settings) = 0;

  virtual ValueRef top() = 0;
  virtual ValueRef bottom() = 0;
  virtual bool is_bottom(const ValueRef& a) = 0;
  // A value holding (at least) the valuations of `a` that satisfy `g`.
  virtual ValueRef meet_guard(const ValueRef& a, const Guard& g) = 0;
  virtual ValueRef meet(const ValueRef& a, const ValueRef& b) = 0;
  virtual ValueRef join(const ValueRef& a, const ValueRef& b) = 0;
  // The value with the domain's own printer.
  virtual void print(Formatter& f, const ValueRef& a) = 0;
  // The value's printed constraints, one text each (none for top; "false"
  // alone for bottom).
  virtual std::vector<std::string> constraints(const ValueRef& a) = 0;
  // A conjunction of linear constraints over program variables that every
  // valuation of `a` satisfies (false for bottom). What the guard language
  // cannot say is dropped, which keeps it implied.
  virtual Guard to_guard(const ValueRef& a) = 0;
  // The listing of every state of `program` with its value, exactly as the
  // analyser `tally` prints it for this domain.
  virtual void print_listing(Formatter& f, const ProgramGraph& program, const StateValues& values) = 0;
};

// What `print` writes on one line (in a horizontal box of a formatter of
// its own, so that printers that use the shared string formatter are safe).
std::string one_line(const std::function<void(Formatter&)>& print);
// What `print` writes with the usual layout.
std::string laid_out(const std::function<void(Formatter&)>& print);

// The domains offered by name, in the order of `domain_names`.
const std::vector<std::string>& domain_names();
// A fresh domain of that name; null for an unknown name.
std::unique_ptr<CheckDomain> make_check_domain(const std::string& name);

}  // namespace tally::verify
