/*
 * Decides each property of a C program by asking whether its error state can be reached. One
 * analysis from the initial region gives a value per state, shared by every property. An error
 * state with no value is proved at once, and otherwise a search runs from a copy of the initial
 * region. A run that it finds is tested against C's rules; if only starting array cells are at
 * fault, the region is narrowed and the search repeated. Every outcome goes out through the sink's
 * callbacks.
 */
#include "verify/check_program.hpp"

#include <utility>
#include <vector>

#include "verify/run_output.hpp"

namespace tally::verify {

namespace {

// Converts through decimal text, so the number passes through no narrower built-in type.
Integer integer(std::int64_t v) { return Integer(std::to_string(v)); }

// Without an upper bound in the range, the limit is 2^64 exclusive: 2^64 - 1 is accepted and 2^64
// refused.
bool within(const Integer& v, const c::IntType& t) {
  c::IntRange r = c::range_of(t);
  if (v < integer(r.lower)) return false;
  if (r.has_upper) return v <= integer(r.upper);
  return v < (Integer(1) << 64);  // a 64-bit unsigned value
}

// The initial region: the state "init", every scalar within its type's
// range (a local without an initializer holds some value of its type).
ExactRegion initial_region(const c::PublishedProgram& p) {
  Guard g = Guard::make_true();
  // The first conjunct replaces the initial true instead of being joined to it. For bounds 0 and
  // 255 the guard becomes x >= 0 && 255 >= x.
  auto conjoin = [&](Guard c) { g = g.is<Guard::True>() ? std::move(c) : Guard::make_and(std::move(g), std::move(c)); };
  for (const auto& [name, v] : p.variables) {
    // Array cells start unconstrained here; check() adds what C says of them only when a run found
    // depends on it.
    if (v.is_array) continue;
    c::IntRange r = c::range_of(v.type);
    Expression x = Expression::var(name);
    conjoin(Guard::comparison(Comparison::greater_eq(x, Expression::integer(r.lower))));
    // A type without this bound gets only its lower one, so a run may start above the type's
    // range; c_run_fault refuses such a run.
    if (r.has_upper) conjoin(Guard::comparison(Comparison::greater_eq(Expression::integer(r.upper), x)));
  }
  ExactRegion from;
  from.states.emplace(init_symbol(), std::move(g));
  return from;
}

// How many times a search starts again from an initial region that rules
// out the array cells of the last run found.
constexpr int kRefinements = 12;

// The constraints of a value without the compiler's temporaries.
std::string shown_constraints(CheckDomain& domain, const ValueRef& v) {
  std::string out;
  for (const std::string& s : domain.constraints(v)) {
    if (s.find('#') != std::string::npos) continue;
    out += (out.empty() ? "" : ", ") + s;
  }
  return out;
}

// Keeps references to all its arguments, so they must outlive it.
class ProgramChecker {
 public:
  ProgramChecker(const c::PublishedProgram& program, CheckDomain& domain, const CheckSettings& settings,
                 const Searcher& search, const Deadline& deadline, const CheckSink& sink)
      : p_(program), domain_(domain), settings_(settings), search_(search), deadline_(deadline), sink_(sink) {}

  // The analysis comes first because both the properties and the listing read its values. A state
  // missing from them is also missing from the invariants handed to the search.
  void run() {
    ExactRegion from = initial_region(p_);
    StateValues values = domain_.analyse(p_.graph, std::nullopt, from, settings_.analysis);
    ExactRegion invariants;
    for (const auto& [q, v] : values) invariants.states.emplace(q, domain_.to_guard(v));
    for (const c::CProperty& prop : p_.properties) check(prop, from, values, invariants);
    if (settings_.invariants) report_invariants(values);
  }

 private:
  const c::PublishedProgram& p_;
  CheckDomain& domain_;
  const CheckSettings& settings_;
  const Searcher& search_;
  const Deadline& deadline_;
  const CheckSink& sink_;

  void check(const c::CProperty& prop, const ExactRegion& from, const StateValues& values,
             const ExactRegion& invariants) {
    if (settings_.known) {
      const PropertyResult* decided = settings_.known(prop.name);
      // An earlier Unknown is not final: the property is tried again with this domain.
      if (decided && decided->verdict.kind != VerdictKind::Unknown) {
        sink_.property(*decided);
        return;
      }
    }
    PropertyResult r;
    r.name = prop.name;
    r.line = prop.line;
    r.text = prop.text;
    r.verdict.method = domain_.name();
    // The analysis covers at least every reachable configuration, so a state without a value is
    // unreachable and needs no search.
    auto at = values.find(prop.error_state);
    if (at == values.end()) {
      r.verdict.kind = VerdictKind::Proved;
      sink_.property(r);
      return;
    }
    std::string reason = "the error state may be reached";
    std::string c = shown_constraints(domain_, at->second);
    if (!c.empty()) reason += " with " + c;
    ExactRegion to;
    to.states.emplace(prop.error_state, Guard::make_true());
    const TransitionSet all = std::nullopt;
    // A copy, so that cells ruled out for this property leave the region of the next one as it
    // was.
    ExactRegion start = from;
    for (int round = 0; round < kRefinements && !deadline_.expired(); ++round) {
      SearchQuery q{p_.graph, all, start, to, settings_.depth, deadline_, &invariants};
      std::optional<SearchAnswer> answer = search_(q);
      if (!answer) break;
      // This holds for the C program even after narrowing, since the added constraints state only
      // what C gives of the initial cells.
      if (answer->kind == SearchAnswer::Kind::Proof) {
        r.verdict.kind = VerdictKind::Proved;
        r.verdict.method = answer->method;
        r.verdict.reason = answer->reason;
        sink_.property(r);
        return;
      }
      if (answer->kind == SearchAnswer::Kind::Nothing) {
        if (!answer->reason.empty()) reason += "; " + answer->reason;
        break;
      }
      Run run = std::move(answer->run);
      // The source lines are filled in before the run is moved into the verdict.
      for (RunStep& s : run.steps) {
        auto l = p_.lines.find(s.state);
        if (l != p_.lines.end()) s.line = l->second;
      }
      std::optional<RunFault> fault = c_run_fault(p_, run);
      if (!fault) {
        r.verdict.kind = VerdictKind::Violated;
        r.verdict.method = answer->method;
        r.verdict.reason = "a run reaches the error state";
        r.verdict.run = std::move(run);
        sink_.property(r);
        return;
      }
      // In the last round (round 11 of 0 to 11) a new constraint would have no search left to use
      // it, so the fault goes into the reason instead.
      if (!fault->initial_constraint || round + 1 == kRefinements) {
        reason += "; the run found is no run of the C program: " + fault->text;
        break;
      }
      Guard& g = start.states.at(init_symbol());
      // Conjoined with the earlier constraints, so cells ruled out in previous rounds stay ruled
      // out.
      g = Guard::make_and(g, *fault->initial_constraint);
    }
    // Reached when the search gives nothing usable, a fault cannot be ruled out, or time runs out.
    r.verdict.kind = VerdictKind::Unknown;
    r.verdict.reason = reason;
    sink_.property(r);
  }

  void report_invariants(const StateValues& values) {
    std::string listing = laid_out([&](Formatter& f) { domain_.print_listing(f, p_.graph, values); });
    std::vector<InvariantRecord> records;
    p_.graph.graph.iter_vertex([&](const Symbol& v, const std::string& data, const auto&, const auto&) {
      InvariantRecord rec;
      rec.state = data;
      auto it = values.find(v);
      rec.bottom = it == values.end();
      // Unlike the reason text of a property, these constraints keep the compiler's temporaries.
      if (!rec.bottom) rec.constraints = domain_.constraints(it->second);
      records.push_back(std::move(rec));
    });
    sink_.invariants(listing, records);
  }
};

}  // namespace

namespace {

// What C says of an array cell before the program runs: a global's is 0, a
// local's some value of its type.
Guard initial_cell(const c::VariableInfo& info, Symbol a, long index) {
  // For cell 3 of a global array a this gives a[3] = 0; for a local one with bounds 0 and 255,
  // a[3] >= 0 && 255 >= a[3].
  Expression x = Expression::array(a, Expression::integer(index));
  if (info.is_global) return Guard::comparison(Comparison::eq(x, Expression::integer(0)));
  c::IntRange r = c::range_of(info.type);
  Guard g = Guard::comparison(Comparison::greater_eq(x, Expression::integer(r.lower)));
  if (r.has_upper) g = Guard::make_and(std::move(g), Guard::comparison(Comparison::greater_eq(Expression::integer(r.upper), x)));
  return g;
}

// The initial contents of every cell that the run's first step lists,
// faulty or not: a search from a start region that also states them does
// not come back with another of those cells.
Guard initial_cells(const c::PublishedProgram& p, const RunStep& first) {
  Guard g = Guard::make_true();
  for (const auto& [a, cells] : first.values.arrays) {
    auto it = p.variables.find(a);
    if (it == p.variables.end()) continue;
    for (const auto& [index, v] : cells.cells) {
      // Such an index cannot be passed on as a long, so its cell gets no constraint.
      if (!index.fits_slong_p()) continue;
      Guard c = initial_cell(it->second, a, index.get_si());
      g = g.is<Guard::True>() ? std::move(c) : Guard::make_and(std::move(g), std::move(c));
    }
  }
  return g;
}

}  // namespace

// Returns the first fault in step order; within a step the transition is tested first, then
// scalars, then arrays.
std::optional<RunFault> c_run_fault(const c::PublishedProgram& p, const Run& run) {
  for (std::size_t i = 0; i < run.steps.size(); ++i) {
    const RunStep& s = run.steps[i];
    const std::string where = " at step " + std::to_string(i);
    if (s.transition && p.approximate.count(*s.transition))
      return RunFault{"it takes a transition that over-approximates its statement" + where, std::nullopt};
    for (const auto& [x, v] : s.values.scalars) {
      auto it = p.variables.find(x);
      if (it == p.variables.end() || it->second.is_array) continue;
      if (!within(v, it->second.type))
        return RunFault{Symbol::to_string(x) + " = " + v.get_str() + " is out of the range of " +
                            c::type_name(it->second.type) + where,
                        std::nullopt};
    }
    for (const auto& [a, cells] : s.values.arrays) {
      auto it = p.variables.find(a);
      if (it == p.variables.end()) continue;
      const c::VariableInfo& info = it->second;
      for (const auto& [index, v] : cells.cells) {
        const std::string cell = Symbol::to_string(a) + "[" + index.get_str() + "]";
        std::optional<Guard> fix;
        // Only the first step shows initial contents, so a bad cell at a later step carries no
        // constraint and ends the search. The index test matches initial_cells: without it, the
        // guard could omit the very cell at fault and the same run could come back.
        if (i == 0 && index.fits_slong_p()) fix = initial_cells(p, s);
        if (!within(v, info.type))
          return RunFault{cell + " = " + v.get_str() + " is out of the range of " + c::type_name(info.type) + where, fix};
        if (i == 0 && info.is_global && v != 0)
          return RunFault{"the global array " + Symbol::to_string(a) + " starts with " + cell + " = " + v.get_str(), fix};
      }
    }
  }
  return std::nullopt;
}

void check_program(const c::PublishedProgram& program, CheckDomain& domain, const CheckSettings& settings,
                   const Searcher& search, const Deadline& deadline, const CheckSink& sink) {
  ProgramChecker(program, domain, settings, search, deadline, sink).run();
}

}  // namespace tally::verify
