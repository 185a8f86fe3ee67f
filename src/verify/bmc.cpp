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
  std::string shown = depth > 0 ? "no run of at most " + std::to_string(depth - 1) + " steps; " : "";
  return shown + why + " at depth " + std::to_string(depth);
}

}  // namespace

BmcResult find_run(const ProgramGraph& g, const TransitionFilter* filter, const ExactRegion& from,
                      const ExactRegion& to, const BmcOptions& options, BmcStats* stats) {
  BmcStats local;
  BmcStats& st = stats ? *stats : local;
  int depth = 0;
  std::uint64_t spent = 0;
  try {
    z3::context ctx;
    Unrolling unrolling(ctx, g, filter, vocabulary_of(g, filter, {&from, &to}), DivisionByZero::Blocks);
    z3::solver solver = make_solver(ctx, options.work_per_check);
    // Everything the search needs is encoded once before it starts, so that
    // a model it cannot handle is refused whatever the depth.
    solver.add(unrolling.state_range(0));
    solver.add(unrolling.region(from, 0));
    z3::expr first_step = unrolling.transition(0);
    for (depth = 0; depth <= options.max_depth; ++depth) {
      if (options.deadline.expired()) return result(BmcStatus::Unknown, gave_up(depth, "out of time"), depth);
      z3::expr goal = unrolling.region(to, depth);
      z3::expr reached = ctx.bool_const(("$reached@" + std::to_string(depth)).c_str());
      solver.add(z3::implies(reached, goal));
      limit_solver(solver, options.deadline);
      z3::expr_vector assumptions(ctx);
      assumptions.push_back(reached);
      auto started = std::chrono::steady_clock::now();
      std::uint64_t work = solver_work(solver);
      z3::check_result answer = solver.check(assumptions);
      st.seconds_per_depth.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      work = solver_work(solver) - work;
      spent += work;
      st.work_per_depth.push_back(work);
      ++st.solver_checks;
      st.depth = depth;
      if (answer == z3::sat) {
        Run run = unrolling.run(solver.get_model(), depth);
        if (options.before_replay) options.before_replay(run);
        if (auto mismatch = replay(g, filter, from, to, run))
          return result(BmcStatus::Mismatch, "internal error: the run found does not replay: " + *mismatch, depth);
        BmcResult found = result(BmcStatus::Found, "", depth);
        found.run = std::move(run);
        return found;
      }
      if (answer == z3::unknown) {
        std::string why = options.deadline.expired() ? "out of time"
                          : options.work_per_check > 0 && work >= options.work_per_check
                              ? "the search's budget ran out"
                              : "the solver gave up (" + solver.reason_unknown() + ")";
        return result(BmcStatus::Unknown, gave_up(depth, why), depth);
      }
      if (depth == options.max_depth) break;
      if (options.work > 0 && spent >= options.work)
        return result(BmcStatus::Unknown, gave_up(depth + 1, "the search's budget ran out"), depth + 1);
      // No run reaches the target in `depth` steps: no later run is there at
      // step `depth` either, which the solver may use.
      solver.add(!goal);
      solver.add(depth == 0 ? first_step : unrolling.transition(depth));
      solver.add(unrolling.state_range(depth + 1));
    }
  } catch (const Unsupported& u) {
    return result(BmcStatus::Refused, std::string("no search: ") + u.what(), 0);
  } catch (const z3::exception& e) {
    return result(BmcStatus::Unknown, std::string("the solver failed at depth ") + std::to_string(depth) + ": " +
                                             e.msg(),
                  depth);
  }
  return result(BmcStatus::NoRun, "no run of at most " + std::to_string(options.max_depth) + " steps",
                options.max_depth);
}

}  // namespace tally::verify
