/*
 * Looks for a shortest run between two regions by asking Z3 about one depth after another, and
 * keeps the solver so that a later call goes on where the last one stopped. The constructor
 * encodes the start; search() runs go_on(), which raises shown_ with each depth refuted. An answer
 * that is to stand for later calls is stored by end() in final_, and the solver state is then
 * dropped, so code that uses state_ must first see that final_ is empty. find_run() is the same
 * search used once.
 */
#include "verify/bmc.hpp"

#include <chrono>

#include "verify/replay.hpp"
#include "verify/unrolling.hpp"
#include "verify/vocabulary.hpp"

namespace tally::verify {

namespace {

BmcResult result(BmcStatus status, std::string reason, int depth) {
  BmcResult r;
  r.status = status;
  r.reason = std::move(reason);
  r.depth = depth;
  return r;
}

// Why the search stopped at `depth` without an answer, after what it showed.
std::string gave_up(int depth, const std::string& why) {
  // At depth 5 the depths 0 to 4 are refuted, so the text starts "no run of at most 4 steps; "; at
  // depth 0 nothing has been shown yet.
  std::string shown = depth > 0 ? "no run of at most " + std::to_string(depth - 1) + " steps; " : "";
  return shown + why + " at depth " + std::to_string(depth);
}

BmcResult no_run(int depth) {
  return result(BmcStatus::NoRun, "no run of at most " + std::to_string(depth) + " steps", depth);
}

}  // namespace

struct BmcSearch::State {
  // The context comes first because members are destroyed in reverse order: the terms and the
  // solver must be gone before the context they belong to.
  z3::context ctx;
  std::optional<Unrolling> unrolling;
  std::optional<z3::solver> solver;
  std::optional<z3::expr> first_step;
  std::optional<z3::expr> goal;  // the region at `shown`, once shown unreached
};

BmcSearch::BmcSearch(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                     const ExactRegion& to, std::uint64_t work_per_check)
    : graph_(g), from_(from), to_(to), work_per_check_(work_per_check) {
  if (filter) filter_ = *filter;
  // From here `filter` points to the search's own copy, so that nothing built below depends on the
  // caller's filter living on.
  filter = filter_ ? &*filter_ : nullptr;
  try {
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.unrolling.emplace(s.ctx, g, filter, vocabulary_of(g, filter, {&from_, &to_}), DivisionByZero::Blocks);
    s.solver.emplace(make_solver(s.ctx, work_per_check));
    // Everything the search needs is encoded once before it starts, so that
    // a model it cannot handle is refused whatever the depth.
    s.solver->add(s.unrolling->state_range(0));
    s.solver->add(s.unrolling->region(from_, 0));
    s.first_step.emplace(s.unrolling->transition(0));
  } catch (const Unsupported& u) {
    end(result(BmcStatus::Refused, std::string("no search: ") + u.what(), 0));
  } catch (const z3::exception& e) {
    end(result(BmcStatus::Unknown, std::string("the solver failed at depth 0: ") + e.msg(), 0));
  }
  if (final_) state_.reset();
}

BmcSearch::~BmcSearch() = default;

void BmcSearch::end(BmcResult r) { final_ = std::move(r); }

BmcResult BmcSearch::search(int max_depth, std::uint64_t work, const Deadline& deadline,
                            const std::function<void(Run&)>& before_replay, BmcStats* stats) {
  BmcResult r = go_on(max_depth, work, deadline, before_replay, stats);
  // The solver's terms are all gone by now.
  if (final_) state_.reset();
  return r;
}

BmcResult BmcSearch::go_on(int max_depth, std::uint64_t work, const Deadline& deadline,
                           const std::function<void(Run&)>& before_replay, BmcStats* stats) {
  BmcStats local;
  BmcStats& st = stats ? *stats : local;
  if (final_) {
    // A run longer than the depth asked for says that the depths below it
    // have none.
    if (final_->status == BmcStatus::Found && final_->depth > max_depth) return no_run(max_depth);
    return *final_;
  }
  if (shown_ >= max_depth) return no_run(max_depth);
  State& s = *state_;
  // Depth `shown_` is refuted, so the next one is due. After a call that ran out of time its
  // formulas may be in the solver already; asserting them again leaves the meaning unchanged.
  // Declared outside the try so that the handler can name it.
  int depth = shown_ + 1;
  std::uint64_t spent = 0;
  try {
    for (; depth <= max_depth; ++depth) {
      if (deadline.expired()) return result(BmcStatus::Unknown, gave_up(depth, "out of time"), depth);
      if (depth > 0) {
        // No run reaches the target in `depth - 1` steps: no later run is
        // there at that step either, which the solver may use.
        s.solver->add(!*s.goal);
        s.solver->add(depth == 1 ? *s.first_step : s.unrolling->transition(depth - 1));
        s.solver->add(s.unrolling->state_range(depth));
      }
      z3::expr goal = s.unrolling->region(to_, depth);
      // The goal is asserted only under the assumption `$reached@N`, not as a fact. Once refuted,
      // the assumption is no longer passed and the implication binds nothing, so the same solver
      // can serve the next depth.
      z3::expr reached = s.ctx.bool_const(("$reached@" + std::to_string(depth)).c_str());
      s.solver->add(z3::implies(reached, goal));
      limit_solver(*s.solver, deadline);
      z3::expr_vector assumptions(s.ctx);
      assumptions.push_back(reached);
      auto started = std::chrono::steady_clock::now();
      std::uint64_t used = solver_work(*s.solver);
      z3::check_result answer = s.solver->check(assumptions);
      st.seconds_per_depth.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      used = solver_work(*s.solver) - used;
      spent += used;
      st.work_per_depth.push_back(used);
      ++st.solver_checks;
      st.depth = depth;
      if (answer == z3::sat) {
        Run run = s.unrolling->run(s.solver->get_model(), depth);
        if (before_replay) before_replay(run);
        if (auto mismatch = replay(graph_, filter_ ? &*filter_ : nullptr, from_, to_, run)) {
          end(result(BmcStatus::Mismatch, "internal error: the run found does not replay: " + *mismatch, depth));
          return *final_;
        }
        BmcResult found = result(BmcStatus::Found, "", depth);
        found.run = std::move(run);
        end(std::move(found));
        return *final_;
      }
      if (answer == z3::unknown) {
        // The budget is named as the cause only if this check used all of it; otherwise the
        // solver's own reason is given.
        std::string why = deadline.expired() ? "out of time"
                          : work_per_check_ > 0 && used >= work_per_check_
                              ? "the search's budget ran out"
                              : "the solver gave up (" + s.solver->reason_unknown() + ")";
        BmcResult r = result(BmcStatus::Unknown, gave_up(depth, why), depth);
        // Out of time, a later search may go on; otherwise it would end
        // the same way.
        if (!deadline.expired()) end(r);
        return r;
      }
      s.goal.emplace(goal);
      shown_ = depth;
      // The budget is looked at only after a refuted depth, and not after the last one, where the
      // answer is complete. With max_depth 30 and the budget used up at depth 12, the call reports
      // Unknown at depth 13; final_ stays empty, so the next call starts there.
      if (depth < max_depth && work > 0 && spent >= work)
        return result(BmcStatus::Unknown, gave_up(depth + 1, "the search's budget ran out"), depth + 1);
    }
  } catch (const Unsupported& u) {
    end(result(BmcStatus::Refused, std::string("no search: ") + u.what(), 0));
    return *final_;
  } catch (const z3::exception& e) {
    end(result(BmcStatus::Unknown, std::string("the solver failed at depth ") + std::to_string(depth) + ": " + e.msg(),
               depth));
    return *final_;
  }
  return no_run(max_depth);
}

BmcResult find_run(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                   const ExactRegion& to, const BmcOptions& options, BmcStats* stats) {
  BmcSearch search(g, filter, from, to, options.work_per_check);
  return search.search(options.max_depth, options.work, options.deadline, options.before_replay, stats);
}

}  // namespace tally::verify
