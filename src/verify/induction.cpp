/*
 * Tries k = 1, 2, ... with one solver for runs that begin in `from` and one for paths that begin
 * anywhere, and ends early when a check settles the question or gives no answer. Each round
 * lengthens the paths of the round before by one transition, so path constraints stay in the
 * solvers and only the goal of a check has to be retractable. The base of a k is checked before
 * its step, so a proof found with the base on already covers the shorter runs.
 */
#include "verify/induction.hpp"

#include <optional>

#include "verify/replay.hpp"
#include "verify/unrolling.hpp"
#include "verify/vocabulary.hpp"

namespace tally::verify {

namespace {

InductionResult result(InductionStatus status, std::string reason, int k = 0) {
  InductionResult r;
  r.status = status;
  r.reason = std::move(reason);
  r.k = k;
  return r;
}

// Whether every configuration of the path lies in the invariants (all of
// them do without invariants).
bool lies_in(const Run& path, const ExactRegion* invariants) {
  // An empty path stands for a model that could not be read; it shows nothing and is refused even
  // when there are no invariants.
  if (path.steps.empty()) return false;
  if (!invariants) return true;
  for (const RunStep& s : path.steps) {
    auto it = invariants->states.find(s.state);
    if (it == invariants->states.end() || satisfies(it->second, s.values) != true) return false;
  }
  return true;
}

}  // namespace

InductionResult prove_by_induction(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                                   const ExactRegion& bad, const ExactRegion* invariants,
                                   const InductionOptions& options) {
  int k = 1;
  std::vector<Run> paths;
  try {
    std::vector<const ExactRegion*> regions{&from, &bad};
    if (invariants) regions.push_back(invariants);
    Vocabulary vocabulary = vocabulary_of(g, filter, regions);
    const std::vector<Run>* known = vocabulary.arrays.empty() ? options.known_paths : nullptr;
    z3::context ctx;
    // Two unrollings over the same names: one solver each.
    std::optional<Unrolling> base_path;
    std::optional<z3::solver> base;
    if (options.base) {
      base_path.emplace(ctx, g, filter, vocabulary, DivisionByZero::AnyValue);
      base.emplace(make_solver(ctx, options.work_per_check));
      base->add(base_path->state_range(0));
      base->add(base_path->region(from, 0));
    }
    Unrolling step_path(ctx, g, filter, vocabulary, DivisionByZero::AnyValue);
    z3::solver step = make_solver(ctx, options.work_per_check);
    step.add(step_path.state_range(0));
    if (invariants) step.add(step_path.assumed(*invariants, 0));

    std::uint64_t work = 0;  // of the last check
    // Asks for the goal under a new literal that is assumed for this one check. Later checks leave
    // the literal free, so the old goal no longer binds. Added outright, `bad` at step 1 from k =
    // 1 would contradict the `not bad` at step 1 added for k = 2, and the step would look proved.
    auto check = [&](z3::solver& s, const z3::expr& goal, const char* name, int at) {
      if (options.deadline.expired()) return z3::unknown;
      z3::expr literal = ctx.bool_const((std::string(name) + std::to_string(at)).c_str());
      s.add(z3::implies(literal, goal));
      limit_solver(s, options.deadline);
      z3::expr_vector assumptions(ctx);
      assumptions.push_back(literal);
      work = solver_work(s);
      z3::check_result r = s.check(assumptions);
      // The difference of the two readings is the work of this check alone, which gave_up compares
      // with the budget.
      work = solver_work(s) - work;
      return r;
    };
    auto gave_up = [&](z3::solver& s) {
      // The deadline is tested first because a check refused for lack of time leaves `work` at the
      // value of an earlier one.
      std::string why = options.deadline.expired() ? "out of time"
                        : options.work_per_check > 0 && work >= options.work_per_check
                            ? "the induction's budget ran out"
                            : "the solver gave up (" + s.reason_unknown() + ")";
      return result(InductionStatus::Unknown, why + " at k = " + std::to_string(k));
    };

    for (k = 1; k <= options.max_k; ++k) {
      // Base: no run of k - 1 steps ends in the region (shorter ones were
      // excluded before).
      if (base) {
        // For k = 3 this asks about step 2; steps 0 and 1 were excluded in the rounds before.
        z3::expr reached = base_path->region(bad, k - 1);
        z3::check_result b = check(*base, reached, "$base@", k - 1);
        if (b == z3::unknown) return gave_up(*base);
        if (b == z3::sat)
          return result(InductionStatus::NotProved,
                        "a run of " + std::to_string(k - 1) + " steps reaches the region" +
                            (base_path->divides() ? " if a quotient by zero may be any value" : ""));
        // The check was unsat, so this negation already follows from the constraints and loses no
        // run.
        base->add(!reached);
        base->add(base_path->transition(k - 1));
        base->add(base_path->state_range(k));
      }

      // Step: a path of k steps outside the region at steps 0..k-1 that ends
      // in it.
      step.add(!step_path.region(bad, k - 1));
      step.add(step_path.transition(k - 1));
      step.add(step_path.state_range(k));
      if (invariants) step.add(step_path.assumed(*invariants, k));
      z3::expr reached = step_path.region(bad, k);
      const std::size_t at = static_cast<std::size_t>(k - 1);
      // Entry 0 is the path of one step. The constraints for this k are in the solver by now, so
      // skipping the check leaves later rounds complete.
      if (known && at < known->size() && lies_in((*known)[at], invariants)) {
        // A path of the step that these invariants allow as well.
        paths.push_back((*known)[at]);
        continue;
      }
      z3::check_result s = check(step, reached, "$step@", k);
      if (s == z3::unknown) return gave_up(step);
      if (s == z3::unsat) {
        std::string how = invariants ? "k-induction over the invariants, k = " : "k-induction, k = ";
        InductionResult proved = result(InductionStatus::Proved, how + std::to_string(k), k);
        proved.divides = step_path.divides();
        return proved;
      }
      try {
        paths.push_back(step_path.run(step.get_model(), k));
      } catch (const Unsupported&) {
        // The empty run holds the place, so that paths[k - 1] stays the entry for k.
        paths.emplace_back();
      }
    }
  } catch (const Unsupported& u) {
    return result(InductionStatus::Refused, std::string("no induction: ") + u.what());
  } catch (const z3::exception& e) {
    return result(InductionStatus::Unknown, std::string("the solver failed at k = ") + std::to_string(k) + ": " +
                                                e.msg());
  }
  InductionResult r = result(InductionStatus::NotProved, "not " + std::to_string(options.max_k) + "-inductive");
  r.paths = std::move(paths);
  return r;
}

}  // namespace tally::verify
