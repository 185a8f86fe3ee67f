/*
 * Checks the bounded search for a run from one region of a program graph to another, on small
 * models where the shortest run, or the lack of one, is known in advance. A search gets the graph,
 * an optional set of allowed transitions, the two regions and its limits. Its answer is judged by
 * status, depth and reason, and several tests also replay the run found against the same graph and
 * regions. The last test turns to random models, where an answer of no run is compared with
 * concrete steps sampled by hand.
 */
#include "verify/bmc.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "frontends/c/c_compiler.hpp"
#include "verify/replay.hpp"
#include "verify/run_output.hpp"
#include "verify_test_util.hpp"

namespace tally::verify {
namespace {

using testing::guard;
using testing::model;
using testing::region;
using testing::transition;

// Sets the bound and leaves the other options at their defaults. The bound counts transitions, not
// states: a run of depth k passes through k + 1 states.
BmcOptions depth(int k) {
  BmcOptions o;
  o.max_depth = k;
  return o;
}

// One model with a bug in it. A run starts in from and must end in to; since depth is the shortest
// length, a search bounded one lower has to come back empty.
struct Planted {
  std::string name;
  ProgramGraph graph;
  ExactRegion from, to;
  int depth;  // the length of the shortest run
};

// Bugs planted at known depths; each shows one part of the encoding.
std::vector<Planted> planted() {
  // The tests below pick entries by index (2 counter, 3 swap, 5 choice, 6 fresh occurrences), so a
  // new entry belongs at the end.
  std::vector<Planted> p;
  // x = 2 lies in both regions, so the run has no transition at all and its depth is 0.
  p.push_back({"at the start", model("x", "", "init", transition("t", "init", "init", "x < 5", "x' = x + 1")),
               region({{"init", "x = 2"}}), region({{"init", "x >= 2"}}), 0});
  // The start leaves x open, so the solver must pick x = 3 itself for the guard to hold.
  p.push_back({"one step", model("x", "", "init, err", transition("fail", "init", "err", "x = 3")),
               region({{"init", "true"}}), region({{"err", "true"}}), 1});
  // A counter: set to 0, three increments, then the failing test.
  p.push_back({"counter",
               model("x", "", "init, loop, err",
                     transition("start", "init", "loop", "true", "x' = 0") +
                         transition("inc", "loop", "loop", "x < 100", "x' = x + 1") +
                         transition("fail", "loop", "err", "x = 3")),
               region({{"init", "true"}}), region({{"err", "true"}}), 5});
  // x' = y + 1, y' = x at once: (0,0) (1,0) (1,1) (2,1) ... reaches (10,9)
  // after 19 steps; read one after the other, the commands would give
  // (1,1) (2,2) ... and never (10,9).
  p.push_back({"simultaneous swap",
               model("x, y", "", "init, loop, err",
                     transition("turn", "loop", "loop", "true", "x' = y + 1, y' = x") +
                         transition("fail", "loop", "err", "x = 10 && y = 9")),
               region({{"loop", "x = 0 && y = 0"}}), region({{"err", "true"}}), 20});
  // An array filled cell by cell: a[n] = n after n steps.
  p.push_back({"array",
               model("i", "a", "init, loop, err",
                     transition("start", "init", "loop", "true", "i' = 0, a[0]' = 0") +
                         transition("fill", "loop", "loop", "i < 100", "a[i + 1]' = a[i] + 1, i' = i + 1") +
                         transition("fail", "loop", "err", "a[i] = 28 && a[0] = 0")),
               region({{"init", "true"}}), region({{"err", "true"}}), 30});
  // The last step must choose 42 for ?.
  p.push_back({"choice",
               model("x, y", "", "init, loop",
                     transition("pick", "loop", "loop", "x < 10", "x' = x + 1, y' = ?")),
               region({{"loop", "x = 0 && y = 0"}}), region({{"loop", "x = 3 && y = 42"}}), 3});
  // Each occurrence of ? is a value of its own.
  p.push_back({"fresh occurrences", model("x", "", "init, err", transition("fail", "init", "err", "? = 1 && ? = 2")),
               region({{"init", "true"}}), region({{"err", "true"}}), 1});
  return p;
}

TEST(Bmc, PlantedBugsAreFoundWithARunOfTheirDepth) {
  for (const Planted& p : planted()) {
    BmcStats stats;
    // The bound of 30 is just enough for the array model: one start, 28 fills to bring a[i] to 28,
    // and one fail. A deeper model added to the list needs a larger bound here.
    BmcResult r = find_run(p.graph, nullptr, p.from, p.to, depth(30), &stats);
    ASSERT_EQ(r.status, BmcStatus::Found) << p.name << ": " << r.reason;
    ASSERT_TRUE(r.run);
    EXPECT_EQ(r.depth, p.depth) << p.name;
    // The start state is a step too, so a run of depth 5 has 6 steps.
    EXPECT_EQ(r.run->steps.size(), static_cast<std::size_t>(p.depth + 1)) << p.name;
    EXPECT_EQ(stats.depth, p.depth) << p.name;
    // The search tries depth 0 first and goes up one at a time, with one time noted per depth, the
    // last one included.
    EXPECT_EQ(stats.seconds_per_depth.size(), static_cast<std::size_t>(p.depth + 1)) << p.name;
    // An empty answer from replay means that it has no objection to the run.
    EXPECT_EQ(replay(p.graph, nullptr, p.from, p.to, *r.run), std::nullopt) << p.name;
    // One step short, there is none.
    if (p.depth > 0) {
      // This shows that the depth found is the least one: the counter, found at 5, must have no
      // run within 4. Depth 0 has nothing below it and is left out.
      BmcResult shorter = find_run(p.graph, nullptr, p.from, p.to, depth(p.depth - 1));
      EXPECT_EQ(shorter.status, BmcStatus::NoRun) << p.name;
      EXPECT_EQ(shorter.depth, p.depth - 1) << p.name;
    }
  }
}

TEST(Bmc, TheRunShowsTheValuesAndTheChoices) {
  std::vector<Planted> p = planted();
  const Planted& swap = p[3];
  BmcResult r = find_run(swap.graph, nullptr, swap.from, swap.to, depth(30));
  ASSERT_EQ(r.status, BmcStatus::Found);
  // The run is determined: every step of it is printed.
  std::string expected = "  loop: x = 0, y = 0\n";
  int x = 0, y = 0;
  for (int n = 1; n <= 19; ++n) {
    // Both new values are taken from the old pair before either is stored, as the model does. With
    // x stored first, (0,0) would go to (1,1) instead of (1,0).
    int nx = y + 1, ny = x;
    x = nx;
    y = ny;
    expected += "  --turn--> loop: x = " + std::to_string(x) + ", y = " + std::to_string(y) + "\n";
  }
  // After 19 turns the pair is (10,9), so fail is possible as step 20; it assigns nothing and the
  // values stay.
  expected += "  --fail--> err: x = 10, y = 9\n";
  EXPECT_EQ(run_text(*r.run), expected);

  const Planted& choice = p[5];
  r = find_run(choice.graph, nullptr, choice.from, choice.to, depth(30));
  ASSERT_EQ(r.status, BmcStatus::Found);
  ASSERT_EQ(r.run->steps.size(), 4u);
  // Step 0 is the start, reached by no transition, so it has no choices. Step i holds those made
  // by the transition leading into it.
  EXPECT_TRUE(r.run->steps[0].choices.empty());
  for (std::size_t i = 1; i < 4; ++i) {
    ASSERT_EQ(r.run->steps[i].choices.size(), 1u);
    // The command is y' = ?, so the value chosen in a step must be the value y has after it.
    EXPECT_EQ(r.run->steps[i].choices[0], r.run->steps[i].values.scalars.at(Symbol::of_string("y")));
  }
  EXPECT_EQ(r.run->steps[3].choices[0], 42);

  const Planted& fresh = p[6];
  r = find_run(fresh.graph, nullptr, fresh.from, fresh.to, depth(30));
  ASSERT_EQ(r.status, BmcStatus::Found);
  // The choices stand in the order in which the guard mentions them: 1 for the first ?, 2 for the
  // second. A single shared value could not satisfy both tests.
  EXPECT_EQ(r.run->steps[1].choices, (std::vector<Integer>{1, 2}));
}

// Models whose target no run reaches: the search goes to its bound and
// finds nothing, where a wrong reading of the model would find a run.
TEST(Bmc, ModelsWithoutTheBugHaveNoRun) {
  struct Case {
    std::string name;
    ProgramGraph graph;
    ExactRegion from, to;
  };
  // Several of these rest on one reading of the model. In "unreachable state" no integer lies
  // strictly between 0 and 1, while rational numbers would allow x = 1/2. In "array swap" the
  // cells 1 and 2 change places and keep their sum 3; written one after the other, both would
  // become 2 and the target would be met.
  Case cases[] = {
      {"bounded counter",
       model("x", "", "init, loop",
             transition("start", "init", "loop", "true", "x' = 0") +
                 transition("inc", "loop", "loop", "x < 10", "x' = x + 1")),
       region({{"init", "true"}}), region({{"loop", "x > 10 || x < 0"}})},
      // A swap keeps x and y apart; run in sequence it would make them equal.
      {"swap", model("x, y", "", "init", transition("swap", "init", "init", "true", "x' = y, y' = x")),
       region({{"init", "x = 0 && y = 1"}}), region({{"init", "x = y"}})},
      // The same with two cells of an array.
      {"array swap", model("x", "a", "init", transition("swap", "init", "init", "true", "a[0]' = a[1], a[1]' = a[0]")),
       region({{"init", "a[0] = 1 && a[1] = 2"}}), region({{"init", "a[0] = a[1] || a[0] + a[1] <> 3"}})},
      // Parity: x stays even.
      {"parity", model("x", "", "init", transition("two", "init", "init", "true", "x' = x + 2")),
       region({{"init", "x = 0"}}), region({{"init", "x = 7 || x = 0 - 7"}})},
      // y may be any value, but only a small one goes on into x.
      {"guarded choice",
       model("x, y", "", "init, mid",
             transition("pick", "init", "mid", "true", "y' = ?") +
                 transition("use", "mid", "init", "y >= 0 && y < 3", "x' = y")),
       region({{"init", "x = 0"}}), region({{"init", "x > 2 || x < 0"}})},
      {"unreachable state",
       model("x", "", "init, err", transition("never", "init", "err", "x > 0 && x < 1")),
       region({{"init", "true"}}), region({{"err", "true"}})},
  };
  for (Case& c : cases) {
    BmcStats stats;
    BmcResult r = find_run(c.graph, nullptr, c.from, c.to, depth(30), &stats);
    EXPECT_EQ(r.status, BmcStatus::NoRun) << c.name << ": " << r.reason;
    EXPECT_FALSE(r.run) << c.name;
    // Without a run, the depth reported is the last one searched, here the bound itself.
    EXPECT_EQ(r.depth, 30) << c.name;
    EXPECT_EQ(stats.depth, 30) << c.name;
    EXPECT_EQ(r.reason, "no run of at most 30 steps") << c.name;
  }
}

TEST(Bmc, TheBoundIsTheLongestRunTried) {
  // err is 32 steps away.
  ProgramGraph g = model("x", "", "init, err",
                         transition("inc", "init", "init", "true", "x' = x + 1") +
                             transition("fail", "init", "err", "x = 31"));
  ExactRegion from = region({{"init", "x = 0"}}), to = region({{"err", "true"}});
  // x goes from 0 to 31 in 31 steps and fail is the 32nd. A bound of 31 gets x to 31 with no step
  // left to leave init, so it tells an inclusive bound from one that is off by one.
  EXPECT_EQ(find_run(g, nullptr, from, to, depth(30)).status, BmcStatus::NoRun);
  EXPECT_EQ(find_run(g, nullptr, from, to, depth(31)).status, BmcStatus::NoRun);
  BmcResult r = find_run(g, nullptr, from, to, depth(32));
  ASSERT_EQ(r.status, BmcStatus::Found);
  EXPECT_EQ(r.depth, 32);
}

TEST(Bmc, OnlyTheAllowedTransitionsAreTaken) {
  ProgramGraph g = model("x", "", "init, err",
                         transition("up", "init", "init", "true", "x' = x + 1") +
                             transition("down", "init", "init", "true", "x' = x - 1") +
                             transition("fail", "init", "err", "x < 0"));
  ExactRegion from = region({{"init", "x = 0"}}), to = region({{"err", "true"}});
  // A filter names the transitions a run may use. With up and fail, x starts at 0 and never drops,
  // so x < 0 cannot hold; with down and fail, one step down is enough.
  TransitionFilter up_fail{Symbol::of_string("up"), Symbol::of_string("fail")};
  TransitionFilter down_fail{Symbol::of_string("down"), Symbol::of_string("fail")};
  EXPECT_EQ(find_run(g, &up_fail, from, to, depth(10)).status, BmcStatus::NoRun);
  BmcResult r = find_run(g, &down_fail, from, to, depth(10));
  ASSERT_EQ(r.status, BmcStatus::Found);
  EXPECT_EQ(run_text(*r.run), "  init: x = 0\n  --down--> init: x = -1\n  --fail--> err: x = -1\n");
  // An empty filter is not the same as a null one: null allows every transition, empty allows
  // none. What remains is the run of length 0, found when the start itself lies in the target (x =
  // 0) and missing otherwise (x = 1).
  TransitionFilter none;
  EXPECT_EQ(find_run(g, &none, from, region({{"init", "x = 0"}}), depth(3)).status, BmcStatus::Found);
  EXPECT_EQ(find_run(g, &none, from, region({{"init", "x = 1"}}), depth(3)).status, BmcStatus::NoRun);
}

// A value that no allowed transition assigns is one for the whole run; one
// that an allowed transition assigns changes as that transition says.
TEST(Bmc, ValuesThatNoAllowedTransitionAssignsStayFixed) {
  ProgramGraph g = model("x, n", "", "init",
                         transition("inc", "init", "init", "true", "x' = x + 1") +
                             transition("grow", "init", "init", "true", "n' = n + 1"));
  // n is left open between 0 and 5, so the solver has to choose one n that suits the whole run,
  // not a new one at each step.
  ExactRegion from = region({{"init", "x = 0 && n >= 0 && n <= 5"}});
  TransitionFilter inc{Symbol::of_string("inc")}, grow{Symbol::of_string("grow")};
  struct Case {
    const char* name;
    const TransitionFilter* filter;
    const char* to;
    int depth;  // of the shortest run; -1 for none within 10 steps
  };
  // The depths follow from the best starting n. For x > n * n + 2 it is n = 0, and x = 3 takes
  // three steps. For n > x + 7 it is n = 5: with inc alone n stays there and x only rises, so
  // there is no run, while grow brings n to 8 in three steps.
  const Case cases[] = {
      {"both", nullptr, "x = 2 && n = 5", 2},
      {"inc alone, n fixed", &inc, "x = 2 && n = 5", 2},
      {"inc alone, x above n squared", &inc, "x > n * n + 2", 3},
      {"grow alone, x fixed", &grow, "x = 1", -1},
      {"inc alone, n stays below", &inc, "n > x + 7", -1},
      {"both, n grows", nullptr, "n > x + 7", 3},
  };
  for (const Case& c : cases) {
    ExactRegion to = region({{"init", c.to}});
    BmcResult r = find_run(g, c.filter, from, to, depth(10));
    if (c.depth < 0) {
      EXPECT_EQ(r.status, BmcStatus::NoRun) << c.name << ": " << r.reason;
      EXPECT_FALSE(r.run) << c.name;
      continue;
    }
    ASSERT_EQ(r.status, BmcStatus::Found) << c.name << ": " << r.reason;
    EXPECT_EQ(r.depth, c.depth) << c.name;
    EXPECT_EQ(replay(g, c.filter, from, to, *r.run), std::nullopt) << c.name;
    // The filter is compared by address, which works because the cases point at this same inc. In
    // the other cases grow may run, or no check on n is wanted.
    if (c.filter != &inc) continue;
    for (const RunStep& s : r.run->steps)
      EXPECT_EQ(s.values.scalars.at(Symbol::of_string("n")), r.run->steps[0].values.scalars.at(Symbol::of_string("n")))
          << c.name;
  }
}

TEST(Bmc, ModelsItCannotReadAreRefusedWithTheReason) {
  struct Case {
    std::string name;
    ProgramGraph graph;
    ExactRegion from, to;
    const TransitionFilter* filter;
    std::string reason;
  };
  static const TransitionFilter only_inc{Symbol::add("inc")};
  ProgramGraph halves = model("x", "", "init",
                              transition("half", "init", "init", "true", "x' = x + 1/2") +
                                  transition("inc", "init", "init", "true", "x' = x + 1"));
  // The constant in the reason is the reduced fraction, not the source text: 2.5 is reported as
  // 5/2. A refusal is an answer of its own, different from NoRun, since nothing was searched.
  Case cases[] = {
      {"rational action", halves, region({{"init", "x = 0"}}), region({{"init", "x = 3"}}), nullptr,
       "no search: the model has a constant that is not an integer (1/2)"},
      {"rational guard", model("x", "", "init", transition("t", "init", "init", "x < 2.5", "x' = x + 1")),
       region({{"init", "x = 0"}}), region({{"init", "x = 3"}}), nullptr,
       "no search: the model has a constant that is not an integer (5/2)"},
      {"rational region", model("x", "", "init", transition("t", "init", "init", "true", "x' = x + 1")),
       region({{"init", "x = 0"}}), region({{"init", "2 x = 3/2"}}), nullptr,
       "no search: the model has a constant that is not an integer (3/2)"},
      {"? in a region", model("x", "", "init", transition("t", "init", "init", "true", "x' = x + 1")),
       region({{"init", "x = ?"}}), region({{"init", "x = 3"}}), nullptr, "no search: a region mentions ?"},
  };
  for (Case& c : cases) {
    BmcResult r = find_run(c.graph, c.filter, c.from, c.to, depth(5));
    EXPECT_EQ(r.status, BmcStatus::Refused) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
    EXPECT_FALSE(r.run) << c.name;
  }
  // A transition the search may not take does not matter.
  BmcResult r = find_run(halves, &only_inc, region({{"init", "x = 0"}}), region({{"init", "x = 3"}}), depth(5));
  EXPECT_EQ(r.status, BmcStatus::Found) << r.reason;
}

// x' = x + 2 or x - 2: no run reaches 7, but the solver's work grows
// exponentially with the depth. The budget ends the search at a depth, the
// same on every machine, with what it showed before.
TEST(Bmc, TheBudgetEndsASearchThatGrowsTooHard) {
  ProgramGraph g = model("x", "", "init",
                         transition("up", "init", "init", "true", "x' = x + 2") +
                             transition("down", "init", "init", "true", "x' = x - 2"));
  ExactRegion from = region({{"init", "x = 0"}}), to = region({{"init", "x = 7"}});
  BmcOptions o = depth(30);
  // This budget holds for the check of a single depth, not for the search as a whole; the next
  // test uses the other field, work.
  o.work_per_check = 100000;
  BmcStats stats;
  BmcResult r = find_run(g, nullptr, from, to, o, &stats);
  ASSERT_EQ(r.status, BmcStatus::Unknown) << r.reason;
  // The range is wide on purpose: where the budget runs out depends on the solver, and the test
  // needs just some depth that is neither trivial nor the bound.
  EXPECT_GT(r.depth, 5);
  EXPECT_LT(r.depth, 30);
  EXPECT_EQ(r.reason, "no run of at most " + std::to_string(r.depth - 1) +
                          " steps; the search's budget ran out at depth " + std::to_string(r.depth));
  // The depth where the budget ran out was begun and has an entry too. Stopping at depth 9 would
  // give 10 entries, for depths 0 to 9, the last of them at or above the budget.
  ASSERT_EQ(stats.work_per_depth.size(), static_cast<std::size_t>(r.depth + 1));
  EXPECT_GE(stats.work_per_depth.back(), o.work_per_check);
  // The same search again stops at the same depth.
  EXPECT_EQ(find_run(g, nullptr, from, to, o).depth, r.depth);
  // Without the budget, the depths below that one show no run.
  o.work_per_check = 0;
  o.max_depth = r.depth - 1;
  EXPECT_EQ(find_run(g, nullptr, from, to, o).status, BmcStatus::NoRun);
}

// A budget for the whole search stops it after the depth that used it up;
// a run found before is found all the same.
TEST(Bmc, TheWholeSearchsBudgetStopsItAfterADepth) {
  ProgramGraph g = model("x", "", "init",
                         transition("up", "init", "init", "true", "x' = x + 2") +
                             transition("down", "init", "init", "true", "x' = x - 2"));
  ExactRegion from = region({{"init", "x = 0"}});
  BmcOptions o = depth(30);
  // The sum over all depths is limited here, and it is compared between depths, so the depth that
  // crosses the limit is still finished.
  o.work = 20000;
  BmcStats stats;
  BmcResult r = find_run(g, nullptr, from, region({{"init", "x = 7"}}), o, &stats);
  ASSERT_EQ(r.status, BmcStatus::Unknown) << r.reason;
  EXPECT_GT(r.depth, 1);
  EXPECT_LT(r.depth, 30);
  EXPECT_EQ(r.reason, "no run of at most " + std::to_string(r.depth - 1) +
                          " steps; the search's budget ran out at depth " + std::to_string(r.depth));
  std::uint64_t spent = 0;
  for (std::size_t i = 0; i < stats.work_per_depth.size(); ++i) {
    // No depth may begin once the budget is spent: the sum before each entry must lie below it,
    // and the sum after the last one must reach it.
    EXPECT_LT(spent, o.work) << i;
    spent += stats.work_per_depth[i];
  }
  EXPECT_GE(spent, o.work);
  // One entry fewer than in the test above: r.depth names the first depth not tried. A stop at
  // depth 9 means that 0 to 8 were finished, hence 9 entries.
  ASSERT_EQ(stats.work_per_depth.size(), static_cast<std::size_t>(r.depth));
  EXPECT_EQ(find_run(g, nullptr, from, region({{"init", "x = 7"}}), o).depth, r.depth);
  // The target sits at the last depth that was finished. If the stop was at depth 9, x = 16 needs
  // eight times up, and a run of that length must still be found.
  BmcResult found = find_run(g, nullptr, from, region({{"init", "x = 2 * " + std::to_string(r.depth - 1)}}), o);
  EXPECT_EQ(found.status, BmcStatus::Found) << found.reason;
  EXPECT_EQ(found.depth, r.depth - 1);
}

// A search kept between calls goes on where its budget stopped it, and
// answers as one search to the last depth asked.
TEST(Bmc, AKeptSearchGoesOnFromWhereItStopped) {
  ProgramGraph g = model("x", "", "init",
                         transition("up", "init", "init", "true", "x' = x + 2") +
                             transition("down", "init", "init", "true", "x' = x - 2"));
  ExactRegion from = region({{"init", "x = 0"}});
  struct Case {
    const char* to;
    BmcStatus status;
    int depth;
  };
  // Odd values are out of reach, so x = 7 runs to the bound of 12; x = 20 takes ten times up.
  const Case cases[] = {{"x = 7", BmcStatus::NoRun, 12}, {"x = 20", BmcStatus::Found, 10}};
  for (const Case& c : cases) {
    ExactRegion to = region({{"init", c.to}});
    // The answer of one search without a budget is the measure for the kept one below.
    BmcResult fresh = find_run(g, nullptr, from, to, depth(12));
    ASSERT_EQ(fresh.status, c.status) << c.to << ": " << fresh.reason;
    EXPECT_EQ(fresh.depth, c.depth) << c.to;
    BmcSearch kept(g, nullptr, from, to);
    int stops = 0;
    BmcResult r;
    for (;;) {
      BmcStats stats;
      // The small budget of 1000 makes the call stop early with Unknown, so that the search has to
      // be taken up again. The stats are new for each call and describe that call.
      r = kept.search(12, 1000, Deadline(), nullptr, &stats);
      if (r.status != BmcStatus::Unknown) break;
      ++stops;
      EXPECT_FALSE(kept.ended()) << c.to;
      EXPECT_EQ(stats.depth + 1, r.depth) << c.to;  // the next call starts at the depth it names
      // A call has to finish at least one depth. Depths 0 to 12 are 13 in number and the last one
      // gives the answer, so there can be at most 12 stops; a search that made no progress would
      // otherwise loop forever.
      ASSERT_LT(stops, 13) << c.to;
    }
    // Without more than one stop, the test would not show that a search can be resumed.
    EXPECT_GT(stops, 1) << c.to;
    EXPECT_EQ(r.status, fresh.status) << c.to;
    EXPECT_EQ(r.depth, fresh.depth) << c.to;
    EXPECT_EQ(r.reason, fresh.reason) << c.to;
    if (r.run) {
      EXPECT_EQ(replay(g, nullptr, from, to, *r.run), std::nullopt) << c.to;
    }
    // Asked again: the same answer, or none within a shallower depth.
    EXPECT_EQ(kept.search(12, 0, Deadline()).status, c.status) << c.to;
    // The search has already gone deeper than 5, and for x = 20 it knows a run of 10 steps. The
    // answer must still fit the bound asked for now.
    BmcResult shallow = kept.search(5, 0, Deadline());
    EXPECT_EQ(shallow.status, BmcStatus::NoRun) << c.to;
    EXPECT_EQ(shallow.reason, "no run of at most 5 steps") << c.to;
  }
}

TEST(Bmc, ARunThatDoesNotReplayIsAnInternalErrorNotACounterexample) {
  // A copy is taken because the vector is a temporary: a reference to its element would dangle
  // after this line.
  const Planted p = planted()[2];
  BmcOptions o = depth(30);
  // The hook changes the run between the solver and the replay. Step 2 is the state after the
  // first inc, where x is 1, and x is the model's one scalar, so begin() finds it; x becomes 2 and
  // no longer follows from step 1.
  o.before_replay = [](verify::Run& run) { run.steps[2].values.scalars.begin()->second += 1; };
  BmcResult r = find_run(p.graph, nullptr, p.from, p.to, o);
  EXPECT_EQ(r.status, BmcStatus::Mismatch);
  EXPECT_FALSE(r.run);
  // rfind with position 0 tests for a prefix, so the values that end the message are left open.
  EXPECT_EQ(r.reason.rfind("internal error: the run found does not replay: step 2 (inc): x is ", 0), 0u) << r.reason;
}

// C programs: a / b truncates toward zero, and a run never divides by zero.
TEST(Bmc, CDivisionTruncatesAndNeverDividesByZero) {
  // z is never assigned and may hold any value at the start. x is -7, so y is -3, where rounding
  // down would give -4. A quotient of -7 is at most 7 in size, which rules out q = 8, and z = 0
  // cannot get past the second division to main.end.
  ProgramGraph g = c::compile_string(
      "int main() {\n  int x, y, z, q;\n  x = 0 - 7;\n  y = x / 2;\n  q = x / z;\n}\n");
  ExactRegion from = region({{"main:", "true"}});
  struct Case {
    std::string target;
    BmcStatus status;
  };
  const Case cases[] = {
      {"y = 0 - 3", BmcStatus::Found},
      {"y = 0 - 4", BmcStatus::NoRun},
      {"q = 7", BmcStatus::Found},     // z = -1
      {"q = 0 - 1", BmcStatus::Found},  // z = 5, 6 or 7
      {"z = 0", BmcStatus::NoRun},
      {"q = 8", BmcStatus::NoRun},
  };
  for (const Case& c : cases) {
    ExactRegion to = region({{"main.end", c.target}});
    BmcResult r = find_run(g, nullptr, from, to, depth(10));
    EXPECT_EQ(r.status, c.status) << c.target << ": " << r.reason;
    if (r.run) {
      const Valuation& last = r.run->steps.back().values;
      EXPECT_NE(last.scalars.at(Symbol::of_string("z")), 0) << c.target;
    }
  }
}

}  // namespace
}  // namespace tally::verify

namespace tally::verify {
namespace {

// Random trees of every shape the program graph has (sums, differences,
// negations, products, quotients, array cells, ?), in guards, commands and
// regions: every run the solver finds must replay, and where it finds none
// in one step, no sampled concrete step may reach the target either. The
// encoding and the interpreter, written apart, check each other.
class RandomTrees {
 public:
  explicit RandomTrees(unsigned seed) : rng_(seed) {}

  // The depth bounds the nesting: at 0 or below, the draw is limited to the three leaves. Without
  // unknowns, the third leaf is x instead of ?, because the search refuses a region that mentions
  // ?.
  Expression expression(int depth, bool unknowns) {
    int shape = pick(0, depth <= 0 ? 2 : 8);
    switch (shape) {
      case 0: return Expression::integer(pick(-3, 3));
      case 1: return Expression::var(pick(0, 1) ? x_ : y_);
      case 2:
        if (unknowns) return Expression::unknown();
        return Expression::var(x_);
      case 3: return Expression::array(a_, expression(depth - 1, unknowns));
      case 4: return Expression::neg(expression(depth - 1, unknowns));
      case 5: {
        // The left side gets its own statement because C++ leaves the order in which arguments are
        // evaluated open. Two draws inside one call could come in either order and give other
        // trees for the same seed.
        Expression l = expression(depth - 1, unknowns);
        return Expression::plus(l, expression(depth - 1, unknowns));
      }
      case 6: {
        Expression l = expression(depth - 1, unknowns);
        return Expression::minus(l, expression(depth - 1, unknowns));
      }
      case 7: {
        Expression l = expression(depth - 1, unknowns);
        // The right factor is a leaf, which keeps the products from growing into terms too hard
        // for the solver. The divisor below is a leaf as well and may be 0, so division by zero
        // gets tried too.
        return Expression::mul(l, expression(0, unknowns));
      }
      default: {
        Expression l = expression(depth - 1, unknowns);
        return Expression::div(l, expression(0, unknowns));
      }
    }
  }

  // A comparison ends the recursion: it is certain at depth 0 and has one chance in three above
  // that. The flag is passed down, so a region's guard stays free of ? at every level.
  Guard guard(int depth, bool unknowns) {
    if (depth <= 0 || pick(0, 2) == 0) {
      Expression l = expression(2, unknowns);
      Expression r = expression(1, unknowns);
      switch (pick(0, 3)) {
        case 0: return Guard::comparison(Comparison::eq(l, r));
        case 1: return Guard::comparison(Comparison::neq(l, r));
        case 2: return Guard::comparison(Comparison::greater_eq(l, r));
        default: return Guard::comparison(Comparison::greater(l, r));
      }
    }
    Guard l = guard(depth - 1, unknowns);
    Guard r = guard(depth - 1, unknowns);
    switch (pick(0, 3)) {
      case 0: return Guard::make_and(l, r);
      case 1: return Guard::make_or(l, r);
      case 2: return Guard::make_imply(l, r);
      default: return Guard::make_not(l);
    }
  }

  // One to three commands, drawn independently, so a list may assign the same variable or cell
  // twice, and the two sides must agree on that as well.
  std::vector<Command> commands() {
    std::vector<Command> out;
    for (int i = pick(1, 3); i > 0; --i) {
      switch (pick(0, 2)) {
        case 0: out.push_back(Command::numerical(Value::var(x_), expression(2, true))); break;
        case 1: out.push_back(Command::numerical(Value::var(y_), expression(2, true))); break;
        default: {
          // This i is the index of the cell and hides the loop counter. It is drawn before the
          // value, in a statement of its own, to keep the order of draws fixed.
          Expression i = expression(1, true);
          out.push_back(Command::numerical(Value::array(a_, i), expression(2, true)));
        }
      }
    }
    return out;
  }

  // A concrete start for the interpreter. Each of the cells -3 to 3 gets an entry of its own with
  // even odds, and others is drawn every time. The small values make it likelier that guards hold
  // and indices meet.
  Valuation valuation() {
    Valuation v;
    v.scalars[x_] = pick(-4, 4);
    v.scalars[y_] = pick(-4, 4);
    ArrayValue a;
    for (int i = -3; i <= 3; ++i)
      if (pick(0, 1)) a.cells[i] = pick(-4, 4);
    a.others = pick(-2, 2);
    v.arrays[a_] = a;
    return v;
  }

  // Both ends are included. All draws come from the one generator, so one draw more or less
  // anywhere changes every tree after it, and with them the counts the test expects.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937 rng_;
  // These must be the names given to model in the test below, or the trees would speak of
  // variables that the graph does not have.
  Symbol x_ = Symbol::add("rt_x"), y_ = Symbol::add("rt_y"), a_ = Symbol::add("rt_a");
};

TEST(Bmc, EncodingAndInterpreterAgreeOnRandomTrees) {
  RandomTrees r(4242);
  int found = 0, none = 0, unknown = 0;
  for (int n = 0; n < 150; ++n) {
    ProgramGraph g = model("rt_x, rt_y", "rt_a", "init", transition("t", "init", "init", "true"));
    // A reference into the graph: the plain transition gets its random guard and commands in
    // place.
    Transition& t = g.graph.attrhedge(Symbol::of_string("t"));
    t.guard = r.guard(2, true);
    t.commands = r.commands();
    ExactRegion from, to;
    // The draws for guard, commands, from and to are separate statements, so their order is fixed.
    from.states.emplace(init_symbol(), r.guard(1, false));
    to.states.emplace(init_symbol(), r.guard(1, false));
    BmcOptions o;
    // With one step at most, a run is either a start already in the target or a single use of t,
    // and the samples below can try both.
    o.max_depth = 1;
    o.work_per_check = 2'000'000;  // products of unknowns may be hard: they end as unknown
    BmcResult result = find_run(g, nullptr, from, to, o);
    if (result.status == BmcStatus::Unknown) {
      ++unknown;
      continue;
    }
    // Refused and Mismatch both fail here. Mismatch is the status of a run that does not replay,
    // so Found needs no further check.
    ASSERT_TRUE(result.status == BmcStatus::Found || result.status == BmcStatus::NoRun) << n << ": " << result.reason;
    if (result.status == BmcStatus::Found) {
      ++found;
      continue;
    }
    ++none;
    // No run: no sampled start and choices give one either.
    for (int s = 0; s < 100; ++s) {
      Valuation v = r.valuation();
      // Such a start would be a run of length 0. An empty answer from satisfies counts as false.
      ASSERT_NE(satisfies(from.states.begin()->second, v).value_or(false) &&
                    satisfies(to.states.begin()->second, v).value_or(false),
                true)
          << n << ": a start in the target";
      // An empty answer differs from true as well, so a start that cannot be judged is skipped
      // like one outside the region.
      if (satisfies(from.states.begin()->second, v) != true) continue;
      std::vector<Integer> choices;
      // One value for every choice the transition meets, drawn from the same small range as the
      // variables.
      for (std::size_t i = choices_met(t); i > 0; --i) choices.push_back(r.pick(-4, 4));
      std::optional<Valuation> w = successor(t, v, choices);
      if (w) {
        // Where successor gives nothing, no step was made and there is nothing to check. An empty
        // answer about the target passes, since it does not show that the target was reached.
        ASSERT_NE(satisfies(to.states.begin()->second, *w), std::optional<bool>(true)) << n << ": a step reaches it";
      }
    }
  }
  // These limits keep the test from passing without testing much: of the 150 models, more than 20
  // must end each way and fewer than 15 may run out of budget.
  EXPECT_GT(found, 20);
  EXPECT_GT(none, 20);
  EXPECT_LT(unknown, 15);
}

}  // namespace
}  // namespace tally::verify
