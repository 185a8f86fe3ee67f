#include "verify/induction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "verify/bmc.hpp"
#include "verify_test_util.hpp"

namespace tally::verify {
namespace {

using testing::model;
using testing::region;
using testing::transition;

InductionOptions up_to(int k) {
  InductionOptions o;
  o.max_k = k;
  return o;
}

TEST(Induction, ProvesWithTheSmallestK) {
  struct Case {
    std::string name;
    ProgramGraph graph;
    ExactRegion from, bad;
    int k;
  };
  Case cases[] = {
      // x <= 10 is inductive by itself.
      {"bounded counter", model("x", "", "init", transition("inc", "init", "init", "x < 10", "x' = x + 1")),
       region({{"init", "x = 0"}}), region({{"init", "x > 10"}}), 1},
      // x toggles between 0 and 1: x <> 2 is not inductive (x = -1 leads to
      // 2) but two steps back it is (x = -1 comes from 2).
      {"toggle", model("x", "", "init", transition("flip", "init", "init", "true", "x' = 1 - x")),
       region({{"init", "x = 0"}}), region({{"init", "x = 2"}}), 2},
      // The chain init -> s1 -> s2 -> err counts x up from 0, and err needs
      // x = 5: paths of one and two steps reach it from x = 4 at s1 and
      // x = 3 at s2, but init needs x = 0.
      {"chain",
       model("x", "", "init, s1, s2, err",
             transition("a", "init", "s1", "x = 0", "x' = x + 1") + transition("b", "s1", "s2", "true", "x' = x + 1") +
                 transition("c", "s2", "err", "x = 5")),
       region({{"init", "true"}}), region({{"err", "true"}}), 3},
      // A simultaneous swap keeps {x, y} = {0, 1}: the pair is 1-inductive
      // only as the swap reads it.
      {"swap", model("x, y", "", "init", transition("swap", "init", "init", "true", "x' = y, y' = x")),
       region({{"init", "x = 0 && y = 1"}}), region({{"init", "x = y"}}), 1},
      // No transition at all: the start must only avoid the region.
      {"no transition", model("x", "", "init, err", transition("never", "init", "err", "false")),
       region({{"init", "x = 0"}}), region({{"init", "x = 1"}}), 1},
  };
  for (Case& c : cases) {
    InductionResult r = prove_by_induction(c.graph, nullptr, c.from, c.bad, nullptr, up_to(8));
    EXPECT_EQ(r.status, InductionStatus::Proved) << c.name << ": " << r.reason;
    EXPECT_EQ(r.k, c.k) << c.name;
    EXPECT_EQ(r.reason, "k-induction, k = " + std::to_string(c.k)) << c.name;
    if (c.k > 1) {
      InductionResult shorter = prove_by_induction(c.graph, nullptr, c.from, c.bad, nullptr, up_to(c.k - 1));
      EXPECT_EQ(shorter.status, InductionStatus::NotProved) << c.name;
      EXPECT_EQ(shorter.reason, "not " + std::to_string(c.k - 1) + "-inductive") << c.name;
    }
  }
}

// The step case alone would prove these; the base case sees the region
// reached.
TEST(Induction, AReachableRegionIsNeverProved) {
  struct Case {
    std::string name;
    ProgramGraph graph;
    ExactRegion from, bad;
    std::string reason;
  };
  Case cases[] = {
      // Outside the region, x >= 0 stays outside; but the start is inside.
      {"at the start", model("x", "", "init", transition("inc", "init", "init", "x >= 0", "x' = x + 1")),
       region({{"init", "x = 0"}}), region({{"init", "x = 0"}}),
       "a run of 0 steps reaches the region"},
      // The chain's err is 3-inductive and 3 steps away.
      {"chain",
       model("x", "", "init, s1, s2, err",
             transition("a", "init", "s1", "true") + transition("b", "s1", "s2", "true") +
                 transition("c", "s2", "err", "true")),
       region({{"init", "true"}}), region({{"err", "true"}}),
       "a run of 3 steps reaches the region"},
      // Growing without bound: never inductive, and reached.
      {"unbounded", model("x", "", "init", transition("inc", "init", "init", "true", "x' = x + 1")),
       region({{"init", "x = 0"}}), region({{"init", "x = 5"}}),
       "a run of 5 steps reaches the region"},
  };
  for (Case& c : cases) {
    InductionResult r = prove_by_induction(c.graph, nullptr, c.from, c.bad, nullptr, up_to(8));
    EXPECT_EQ(r.status, InductionStatus::NotProved) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
  }
}

// Without the base, the result is the step's alone: the same whatever the
// start region, a proof even where a run reaches the region.
TEST(Induction, TheStepAloneDoesNotReadTheStart) {
  struct Case {
    std::string name;
    ProgramGraph graph;
    ExactRegion bad;
    InductionStatus status;
    int k;
  };
  Case cases[] = {
      {"bounded counter", model("x", "", "init", transition("inc", "init", "init", "x < 10", "x' = x + 1")),
       region({{"init", "x > 10"}}), InductionStatus::Proved, 1},
      {"chain",
       model("x", "", "init, s1, s2, err",
             transition("a", "init", "s1", "true") + transition("b", "s1", "s2", "true") +
                 transition("c", "s2", "err", "true")),
       region({{"err", "true"}}), InductionStatus::Proved, 4},
      {"unbounded", model("x", "", "init", transition("inc", "init", "init", "true", "x' = x + 1")),
       region({{"init", "x = 5"}}), InductionStatus::NotProved, 0},
  };
  InductionOptions step_only = up_to(8);
  step_only.base = false;
  for (Case& c : cases) {
    for (const char* start : {"x = 0", "x = 5", "false"}) {
      InductionResult r = prove_by_induction(c.graph, nullptr, region({{"init", start}}), c.bad, nullptr, step_only);
      EXPECT_EQ(r.status, c.status) << c.name << " from " << start << ": " << r.reason;
      EXPECT_EQ(r.k, c.k) << c.name << " from " << start;
      EXPECT_EQ(r.reason, c.status == InductionStatus::Proved ? "k-induction, k = " + std::to_string(c.k)
                                                              : std::string("not 8-inductive"))
          << c.name;
    }
  }
}

// The paths of a failed step, handed to the step under other invariants,
// spare the checks they answer and change no result.
TEST(Induction, PathsOfAnotherStepChangeNoResult) {
  ProgramGraph g = model("x", "", "init", transition("inc", "init", "init", "true", "x' = x + 1"));
  ExactRegion from = region({{"init", "x = 0"}}), bad = region({{"init", "x = 5"}});
  InductionOptions step_only = up_to(8);
  step_only.base = false;
  InductionResult bare = prove_by_induction(g, nullptr, from, bad, nullptr, step_only);
  ASSERT_EQ(bare.status, InductionStatus::NotProved);
  ASSERT_EQ(bare.paths.size(), 8u);
  for (std::size_t k = 1; k <= 8; ++k) {
    ASSERT_EQ(bare.paths[k - 1].steps.size(), k + 1) << k;
    EXPECT_EQ(bare.paths[k - 1].steps.back().values.scalars.at(Symbol::of_string("x")), 5) << k;
  }
  struct Case {
    const char* invariant;
    InductionStatus status;
    int k;
  };
  const Case cases[] = {{"x >= 0", InductionStatus::Proved, 6},
                        {"x >= 3", InductionStatus::Proved, 3},
                        {"x <= 100", InductionStatus::NotProved, 0},
                        {"x <= 4 || x = 5", InductionStatus::NotProved, 0}};
  for (const Case& c : cases) {
    ExactRegion invariants = region({{"init", c.invariant}});
    InductionResult alone = prove_by_induction(g, nullptr, from, bad, &invariants, step_only);
    InductionOptions with_paths = step_only;
    with_paths.known_paths = &bare.paths;
    InductionResult helped = prove_by_induction(g, nullptr, from, bad, &invariants, with_paths);
    EXPECT_EQ(alone.status, c.status) << c.invariant << ": " << alone.reason;
    EXPECT_EQ(alone.k, c.k) << c.invariant;
    EXPECT_EQ(helped.status, alone.status) << c.invariant;
    EXPECT_EQ(helped.k, alone.k) << c.invariant;
    EXPECT_EQ(helped.reason, alone.reason) << c.invariant;
    EXPECT_EQ(helped.paths.size(), alone.paths.size()) << c.invariant;
  }
}

// y grows by x, and x >= 0 is the analysis's invariant: y >= 0 is then
// 1-inductive. Without the invariant no k shows it (x may be as negative as
// needed), and the invariant alone leaves y < 0 possible.
TEST(Induction, TheInvariantsAndTheInductionProveTogetherWhatNeitherProvesAlone) {
  ProgramGraph g = model("x, y", "", "init", transition("grow", "init", "init", "true", "x' = x + 1, y' = y + x"));
  ExactRegion from = region({{"init", "x = 0 && y = 0"}});
  ExactRegion bad = region({{"init", "y < 0"}});
  ExactRegion invariants = region({{"init", "x >= 0"}});

  InductionResult alone = prove_by_induction(g, nullptr, from, bad, nullptr, up_to(8));
  EXPECT_EQ(alone.status, InductionStatus::NotProved);
  EXPECT_EQ(alone.reason, "not 8-inductive");

  // The invariant meets the region: it does not prove the property itself.
  ExactRegion inside = region({{"init", "x >= 0 && y < 0"}});
  BmcOptions o;
  o.max_depth = 0;
  EXPECT_EQ(find_run(g, nullptr, inside, inside, o).status, BmcStatus::Found);

  InductionResult both = prove_by_induction(g, nullptr, from, bad, &invariants, up_to(8));
  EXPECT_EQ(both.status, InductionStatus::Proved) << both.reason;
  EXPECT_EQ(both.k, 1);
  EXPECT_EQ(both.reason, "k-induction over the invariants, k = 1");
}

// A state absent from the invariants is unreachable; an atom the encoding
// cannot read is weakened, never trusted.
TEST(Induction, InvariantsAreReadSoundly) {
  ProgramGraph g = model("x", "", "init, lost",
                         transition("inc", "init", "init", "true", "x' = x + 1") +
                             transition("stay", "lost", "lost", "true") +
                             transition("jump", "lost", "init", "true", "x' = 0 - 1"));
  ExactRegion from = region({{"init", "x = 0"}});
  ExactRegion bad = region({{"init", "x < 0"}});
  // With lost unreachable, x >= 0 at init is 1-inductive.
  ExactRegion without_lost = region({{"init", "true"}});
  InductionResult r = prove_by_induction(g, nullptr, from, bad, &without_lost, up_to(8));
  EXPECT_EQ(r.status, InductionStatus::Proved) << r.reason;
  // From lost, which may stay as long as it likes, a jump leads to x = -1.
  ExactRegion with_lost = region({{"init", "true"}, {"lost", "true"}});
  r = prove_by_induction(g, nullptr, from, bad, &with_lost, up_to(8));
  EXPECT_EQ(r.status, InductionStatus::NotProved) << r.reason;
}

// The model where x >= 0 is needed (above), with invariants that say it in
// other words. A rational constant is exact over the reals; ?, which means
// nothing in an invariant, makes its atom true where asserted and false
// where denied, so that the assumption stays implied by the invariant.
TEST(Induction, InvariantAtomsWithoutAnIntegerReadingAreWeakened) {
  ProgramGraph g = model("x, y", "", "init", transition("grow", "init", "init", "true", "x' = x + 1, y' = y + x"));
  ExactRegion from = region({{"init", "x = 0 && y = 0"}});
  ExactRegion bad = region({{"init", "y < 0"}});
  struct Case {
    std::string invariant;
    InductionStatus status;
    int k;
  };
  const Case cases[] = {
      {"x >= 0", InductionStatus::Proved, 1},
      {"2 x >= 0 - 1/2", InductionStatus::Proved, 1},  // x >= -1/4
      // x >= -5/4 lets x = -1, which one step later is 0: y = 0 then falls
      // to -1, but not after two steps without falling after one.
      {"2 x >= 0 - 5/2", InductionStatus::Proved, 2},
      {"x >= ?", InductionStatus::NotProved, 0},
      {"!(x < ?)", InductionStatus::NotProved, 0},
      {"x >= ? && x >= 0", InductionStatus::Proved, 1},
      {"x < ? => x >= 0", InductionStatus::NotProved, 0},
      {"!(x >= ? || x < 0)", InductionStatus::Proved, 1},
  };
  for (const Case& c : cases) {
    ExactRegion inv = region({{"init", c.invariant}});
    InductionResult r = prove_by_induction(g, nullptr, from, bad, &inv, up_to(8));
    EXPECT_EQ(r.status, c.status) << c.invariant << ": " << r.reason;
    EXPECT_EQ(r.k, c.k) << c.invariant;
  }
}

TEST(Induction, RationalModelsAreRefused) {
  ProgramGraph g = model("x", "", "init", transition("half", "init", "init", "true", "x' = x + 1/2"));
  InductionResult r =
      prove_by_induction(g, nullptr, region({{"init", "x = 0"}}), region({{"init", "x < 0"}}), nullptr, up_to(8));
  EXPECT_EQ(r.status, InductionStatus::Refused);
  EXPECT_EQ(r.reason, "no induction: the model has a constant that is not an integer (1/2)");
}

}  // namespace
}  // namespace tally::verify
