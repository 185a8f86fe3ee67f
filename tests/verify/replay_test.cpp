/*
 * Checks the replay of recorded runs against a program graph: a faithful run gives no mismatch, a
 * corrupted one gives a message that names the step and the difference. The fixture supplies a
 * model of three states, a start region, a target region and a run written by hand, and the
 * corruption cases alter copies of that run. The functions for single steps are then held against
 * the same recorded values, so the two ways of executing a transition have to agree. The last test
 * puts a division into a transition and covers its rounding and a divisor of zero.
 */
#include "verify/replay.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "verify_test_util.hpp"

namespace tally::verify {
namespace {

using testing::model;
using testing::region;
using testing::transition;

Symbol sym(const char* name) { return Symbol::of_string(name); }

// A variable that is not listed gets no entry, which the replay tells apart from the value 0: it
// reports such a variable as having no value.
Valuation values(std::initializer_list<std::pair<const char*, long>> scalars) {
  Valuation v;
  for (const auto& [x, n] : scalars) v.scalars.emplace(Symbol::of_string(x), Integer(n));
  return v;
}

// A null transition leaves the field unset, which the first step of a run requires, as no
// transition leads to it.
RunStep step(const char* transition, const char* state, Valuation v, std::vector<Integer> choices = {}) {
  RunStep s;
  if (transition) s.transition = sym(transition);
  s.state = sym(state);
  s.values = std::move(v);
  s.choices = std::move(choices);
  return s;
}

// A model with a swap (temporaries), an array, a choice and a guard; and a
// run of it written by hand.
struct Fixture {
  // The two assignments of swap happen at once, which takes a temporary x#. That temporary is
  // first set by a ? of its own, so swap uses up one choice although its action shows none.
  ProgramGraph g = model("x, y, i", "a", "init, mid, end",
                         transition("swap", "init", "mid", "x < y", "x' = y, y' = x") +
                             transition("store", "mid", "end", "i >= 0", "a[i]' = x + ?, i' = i + 1") +
                             transition("back", "end", "init", "a[0] > 100"));
  ExactRegion from = region({{"init", "x < y && i = 0"}});
  ExactRegion to = region({{"end", "a[0] > 10"}});

  // From x = 1, y = 5 the swap gives x = 5, y = 1 and leaves the choice 9 in x#. store then writes
  // x + ? = 5 + 7 = 12 into a[0], because i is still 0 when the cell is chosen, and raises i to 1.
  // So a[0] > 10 holds at the end. The run is returned by value, and a test may alter it freely.
  verify::Run run() const {
    Valuation v0 = values({{"x", 1}, {"y", 5}, {"i", 0}, {"x#", 0}});
    // others is the value of the cells not listed, so this array is 0 everywhere.
    v0.arrays[sym("a")].others = 0;
    Valuation v1 = values({{"x", 5}, {"y", 1}, {"i", 0}, {"x#", 9}});  // x# <- ? chose 9
    v1.arrays[sym("a")].others = 0;
    Valuation v2 = values({{"x", 5}, {"y", 1}, {"i", 1}, {"x#", 9}});
    v2.arrays[sym("a")].cells[0] = 12;
    return verify::Run{{step(nullptr, "init", v0), step("swap", "mid", v1, {9}), step("store", "end", v2, {7})}, {}};
  }
};

TEST(Replay, AFaithfulRunReplays) {
  Fixture f;
  EXPECT_EQ(replay(f.g, nullptr, f.from, f.to, f.run()), std::nullopt);
  // Cells listed with the value of the others are the same array.
  verify::Run r = f.run();
  r.steps[1].values.arrays[sym("a")].cells[3] = 0;
  EXPECT_EQ(replay(f.g, nullptr, f.from, f.to, r), std::nullopt);
}

// The texts are compared in full, so a case also fixes which mismatch is reported first. With the
// start state changed to mid, for example, swap would no longer leave the state either, but the
// start region is what the message names.
TEST(Replay, EveryCorruptionIsCaughtAndNamed) {
  struct Case {
    std::string name;
    std::function<void(verify::Run&)> corrupt;
    std::string mismatch;
  };
  const Case cases[] = {
      {"empty", [](verify::Run& r) { r.steps.clear(); }, "the run has no step"},
      {"start outside", [](verify::Run& r) { r.steps[0].values.scalars[sym("i")] = 1; },
       "step 0: the first configuration is not in the start region"},
      {"start state", [](verify::Run& r) { r.steps[0].state = sym("mid"); },
       "step 0: the first configuration is not in the start region"},
      {"first transition", [](verify::Run& r) { r.steps[0].transition = sym("swap"); },
       "step 0 (swap): the first step names a transition"},
      {"no transition", [](verify::Run& r) { r.steps[1].transition.reset(); }, "step 1: no transition named"},
      {"wrong source", [](verify::Run& r) { r.steps[1].transition = sym("store"); },
       "step 1 (store): the transition does not leave init"},
      {"wrong target", [](verify::Run& r) { r.steps[2].state = sym("init"); },
       "step 2 (store): the transition does not lead to init"},
      {"not a transition", [](verify::Run& r) { r.steps[1].transition = sym("mid"); },
       "step 1 (mid): mid is not a transition"},
      {"values before", [](verify::Run& r) {
         // x = 0, y = 1 still meets x < y && i = 0, so the start passes. The swap then gives x = 1
         // where the run recorded 5, and the mismatch shows up one step later than the change.
         r.steps[0].values.scalars[sym("y")] = 1;
         r.steps[0].values.scalars[sym("x")] = 0;
       },
       "step 1 (swap): x is 1, the run says 5"},
      {"swapped value", [](verify::Run& r) { r.steps[1].values.scalars[sym("y")] = 5; }, "step 1 (swap): y is 1, the run says 5"},
      {"temporary", [](verify::Run& r) { r.steps[1].values.scalars[sym("x#")] = 8; }, "step 1 (swap): x# is 9, the run says 8"},
      {"cell", [](verify::Run& r) { r.steps[2].values.arrays[sym("a")].cells[0] = 13; },
       "step 2 (store): a[0] is 12, the run says 13"},
      {"other cells", [](verify::Run& r) { r.steps[2].values.arrays[sym("a")].others = 1; },
       "step 2 (store): the unlisted cells of a are 0, the run says 1"},
      {"missing choice", [](verify::Run& r) { r.steps[2].choices.clear(); },
       "step 2 (store): the step records fewer values for ? than it meets"},
      {"extra choice", [](verify::Run& r) { r.steps[2].choices.push_back(0); },
       "step 2 (store): the step records more values for ? than it meets"},
      {"wrong choice", [](verify::Run& r) { r.steps[2].choices[0] = 6; }, "step 2 (store): a[0] is 11, the run says 12"},
      {"missing variable", [](verify::Run& r) { r.steps[2].values.scalars.erase(sym("i")); },
       "step 2 (store): the run gives no value to i"},
      {"extra variable", [](verify::Run& r) { r.steps[2].values.scalars[sym("g_unused")] = 0; },
       "step 2 (store): the run gives values to variables the step did not have"},
      {"unknown variable", [](verify::Run& r) { r.steps[0].values.scalars.erase(sym("i")); }, "step 0: i has no value"},
      {"target", [](verify::Run& r) { r.steps.pop_back(); }, "step 1 (swap): the last configuration is not in the target region"},
  };
  Fixture f;
  for (const Case& c : cases) {
    verify::Run r = f.run();
    c.corrupt(r);
    EXPECT_EQ(replay(f.g, nullptr, f.from, f.to, r), c.mismatch) << c.name;
  }
}

TEST(Replay, TheGuardIsCheckedBeforeTheCommands) {
  Fixture f;
  verify::Run r = f.run();
  // x = y fails x < y; the values after it are what the swap would give.
  r.steps[0].values.scalars[sym("x")] = 5;
  // x = 5, y = 5 is outside the usual start region as well. The wider one lets the replay get as
  // far as the guard of step 1.
  ExactRegion anywhere = region({{"init", "true"}});
  EXPECT_EQ(replay(f.g, nullptr, anywhere, f.to, r), "step 1 (swap): the guard does not hold");
}

TEST(Replay, AFilterLimitsTheTransitions) {
  Fixture f;
  // Step 1 passes the filter; step 2 is refused although store is a transition of the graph and
  // its values are right.
  TransitionFilter only_swap{sym("swap")};
  EXPECT_EQ(replay(f.g, &only_swap, f.from, f.to, f.run()),
            "step 2 (store): store is not among the transitions allowed");
}

// The single steps that simulations use agree with the replay.
TEST(Replay, SingleStepsForSimulations) {
  Fixture f;
  verify::Run r = f.run();
  const Transition& swap = f.g.graph.attrhedge(sym("swap"));
  const Transition& store = f.g.graph.attrhedge(sym("store"));
  EXPECT_EQ(choices_met(swap), 1u);  // the temporary's x# <- ?
  EXPECT_EQ(choices_met(store), 1u);
  EXPECT_EQ(choices_met(f.g.graph.attrhedge(sym("back"))), 0u);
  std::optional<Valuation> v1 = successor(swap, r.steps[0].values, {9});
  ASSERT_TRUE(v1);
  // The comparison includes x#, so successor must put the choice 9 where the replay expects it.
  EXPECT_EQ(v1->scalars, r.steps[1].values.scalars);
  std::optional<Valuation> v2 = successor(store, *v1, {7});
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->arrays.at(sym("a")).cells, r.steps[2].values.arrays.at(sym("a")).cells);
  EXPECT_EQ(successor(store, *v1, {}), std::nullopt);            // too few choices
  EXPECT_EQ(successor(swap, r.steps[1].values, {9}), std::nullopt);  // x < y fails
  EXPECT_EQ(satisfies(f.to.states.at(sym("end")), *v2), true);
  // No cell of a is listed at the start, so a[0] reads as the value of the others, 0, and the
  // condition is false, not undecided.
  EXPECT_EQ(satisfies(f.to.states.at(sym("end")), r.steps[0].values), false);
  // A variable without a value leaves the condition undecided, a third outcome that callers must
  // not take for false.
  EXPECT_EQ(satisfies(testing::guard("g_missing > 0"), *v2), std::nullopt);
}

TEST(Replay, DivisionTruncatesAndAZeroDivisorIsAMismatch) {
  ProgramGraph g = model("x, y", "", "init", transition("t", "init", "init", "true", "x' = 0 - 7, y' = 2"));
  // FAST has no division: build the quotient by hand.
  Transition& t = g.graph.attrhedge(sym("t"));
  // This replaces the whole list of commands, so y keeps its value and x becomes x / y. For -7 / 2
  // the quotient is -3, cut towards zero; rounding down would give -4, which one of the cases
  // claims and the replay rejects.
  t.commands = {Command::numerical(Value::var(sym("x")),
                                   Expression::div(Expression::var(sym("x")), Expression::var(sym("y"))))};
  // As both start and target this region admits every configuration at init, which leaves the step
  // itself as the only thing that can fail.
  ExactRegion any = region({{"init", "true"}});
  struct Case {
    // x and y are the values before the step; q is what the run claims for x after it.
    long x, y, q;
    std::optional<std::string> mismatch;
  };
  const Case cases[] = {
      {-7, 2, -3, std::nullopt}, {7, -2, -3, std::nullopt}, {-7, -2, 3, std::nullopt},
      {-7, 2, -4, "step 1 (t): x is -3, the run says -4"}, {1, 0, 0, "step 1 (t): a division by zero"},
  };
  for (const Case& c : cases) {
    verify::Run r{{step(nullptr, "init", values({{"x", c.x}, {"y", c.y}})), step("t", "init", values({{"x", c.q}, {"y", c.y}}))}, {}};
    EXPECT_EQ(replay(g, nullptr, any, any, r), c.mismatch) << c.x << " / " << c.y;
  }
}

}  // namespace
}  // namespace tally::verify
