// The program graph unrolled into Z3 formulas, step by step.
//
// Step i has a control state (an integer naming one of the graph's states,
// in increasing symbol order), one integer per scalar and one integer array
// per array of the vocabulary; between steps i and i + 1 an integer selects
// the transition taken (one of the allowed ones, in increasing symbol
// order). A transition's guard reads the values of step i; its commands run
// in list order, each seeing what the earlier ones assigned, and what they
// leave is step i + 1 (a variable no command assigns keeps its value; one
// that no allowed transition assigns is the same constant at every step).
// Every `?` is a fresh constant of its own for each occurrence and step.
// Integers are mathematical; a / b truncates toward zero, as C does.
//
// Regions and guards met by the encoder come in two kinds:
//   - exact (the model's transitions, the start and target regions): a
//     constant that is not an integer, `?` in a region, and boolean
//     variables have no exact encoding here, and the encoder throws
//     Unsupported with the reason;
//   - assumed (invariants): an atom without an exact integer encoding is
//     weakened to what it implies at its polarity (true where it is
//     asserted, false where it is denied), so that the assumption stays a
//     consequence of the invariant. Rational constants are exact there (over
//     the reals); a quotient is always weakened, as its meaning inside an
//     invariant is the domain's.
#pragma once

#include <z3++.h>

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundations/program_graph.hpp"
#include "foundations/symbol.hpp"
#include "verify/deadline.hpp"
#include "verify/exact_region.hpp"
#include "verify/run.hpp"
#include "verify/transition_filter.hpp"
#include "verify/vocabulary.hpp"

namespace tally::verify {

class Unsupported : public std::runtime_error {
 public:
  explicit Unsupported(const std::string& reason) : std::runtime_error(reason) {}
};

// What a division by zero does.
enum class DivisionByZero {
  Blocks,    // the transition (or region) cannot be taken: runs never divide by zero
  AnyValue,  // the quotient is a fresh value: an over-approximation of every reading
};

// A solver set up for the unrolled formulas: the arithmetic solver that is
// fastest on them (Z3's simplex-based one, several times faster than the
// default on the models of the literature, bench/README.md), and a budget
// of work for each check (Z3's resource count, which does not depend on the
// machine's speed; 0 for none) after which the check gives up.
z3::solver make_solver(z3::context& ctx, std::uint64_t work_per_check);

// The work the solver has done so far, in the units of the budget.
std::uint64_t solver_work(const z3::solver& s);

// Gives the solver's next checks the time the deadline leaves (at least a
// millisecond); nothing without a deadline.
void limit_solver(z3::solver& s, const Deadline& deadline);

class Unrolling {
 public:
  Unrolling(z3::context& ctx, const ProgramGraph& g, const TransitionFilter* filter, Vocabulary vocabulary,
            DivisionByZero division);
  Unrolling(const Unrolling&) = delete;
  Unrolling& operator=(const Unrolling&) = delete;

  // Whether a formula built so far has a quotient.
  bool divides() const { return divides_; }

  // The state at `step` is one of the graph's.
  z3::expr state_range(int step);
  // The configuration at `step` is in the region (exact; may throw Unsupported).
  z3::expr region(const ExactRegion& r, int step);
  // The configuration at `step` is in a region that the encoding may weaken.
  z3::expr assumed(const ExactRegion& r, int step);
  // One allowed transition leads from step `step` to step `step + 1` (may
  // throw Unsupported).
  z3::expr transition(int step);

  // The run of steps 0..depth in a model of the formulas built so far. It
  // records every variable of the vocabulary; an array is listed at every
  // index that the run's transitions and regions read or write (its other
  // cells, which nothing reads, are given as 0).
  Run run(const z3::model& m, int depth) const;

 private:
  struct Step {
    z3::expr state;
    z3::expr selector;  // the transition taken from this step
    std::map<Symbol, z3::expr> scalars;
    std::map<Symbol, z3::expr> arrays;
  };
  // What encoding one transition at one step produced besides its formula.
  struct Taken {
    std::vector<z3::expr> choices;
    std::vector<std::pair<Symbol, z3::expr>> indices;
  };

  Step& step(int i);
  std::string fresh_name(const char* kind, int step);

  z3::context& ctx_;
  const ProgramGraph& graph_;
  Vocabulary vocabulary_;
  DivisionByZero division_;
  std::vector<Symbol> states_;       // increasing
  std::vector<Symbol> transitions_;  // increasing, allowed only
  std::map<Symbol, int> state_index_;
  std::set<Symbol> assigned_;  // the scalars and arrays that an allowed transition assigns
  std::vector<Step> steps_;
  // taken_[i][k]: transition k from step i, once encoded.
  std::vector<std::vector<Taken>> taken_;
  // Array indices that regions read at each step.
  std::map<int, std::vector<std::pair<Symbol, z3::expr>>> region_indices_;
  unsigned fresh_ = 0;
  bool divides_ = false;

  friend class Encoder;
};

}  // namespace tally::verify
