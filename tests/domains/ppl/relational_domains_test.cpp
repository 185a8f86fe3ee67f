// Octagons and polyhedra on small programs: what each keeps of a guard or
// an assignment, how it prints, how it handles dimensions, sharing and
// widening.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <string>
#include <vector>

#include "../linear_text.hpp"
#include "domains/ppl/octagons.hpp"
#include "domains/ppl/polyhedra.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally::ppl {
namespace {

using test::assignment_of;
using test::guard_of;

// x < y < z < t and i < j < k, whatever other tests of the program intern.
void intern_names() {
  for (const char* s : {"x", "y", "z", "t", "i", "j", "k"}) Symbol::add(s);
}

template <class L>
std::string show(const typename L::t& a) {
  return sprintf("@[<h>%a@]", [](Formatter& f, const typename L::t& v) { L::print(f, v); }, a);
}

// Each step is an assignment ("x := e") or a guard, applied in order from top.
template <class L>
typename L::t run(const std::vector<std::string>& steps) {
  typename L::t a = L::top();
  for (const std::string& s : steps) {
    if (s.find(":=") != std::string::npos)
      a = L::apply_command(a, assignment_of(s)).value;
    else
      a = L::apply_guard(a, guard_of(s)).value;
  }
  return a;
}

TEST(RelationalDomains, WhatEachKeepsAndHowItPrints) {
  intern_names();
  struct Case {
    std::vector<std::string> steps;
    const char* octagons;
    const char* polyhedra;
  } cases[] = {
      {{"x >= 0 && x <= 10", "y := x + 1"}, "x >= 0, 10 >= x, x = y - 1", "x = y - 1, y >= 1, 11 >= y"},
      {{"x + y <= 202 && x >= 0 && y >= 0"}, "x >= 0, 202 >= x + y, y >= 0", "x >= 0, 202 >= x + y, y >= 0"},
      {{"x = 3 && x - y = 1"}, "x = 3, y = 2", "x = 3, y = 2"},
      {{"x >= 0 && y >= 0 && x + y <= 5", "x := x + y", "y := y + 1"}, "5 >= x, x >= y - 1, y >= 1",
       "5 >= x, x >= y - 1, y >= 1"},
      // Relations that octagons cannot state.
      {{"i + 2j = 4k"}, "", "i + 2j = 4k"},
      {{"t = 0 && z = 0", "t := t + 1", "z := z + 4"}, "z = 4, t = 1", "z = 4, t = 1"},
      {{"x >= 0 && y = 2x"}, "x >= 0, y >= 0", "x >= 0, 2x = y"},
      // A non-octagonal constraint bounds each variable given the others.
      {{"x + 2y <= 3 && x >= 0 && y >= 0"}, "x >= 0, 3 >= x, y >= 0, 1 >= y", "x >= 0, 3 >= x + 2y, y >= 0"},
      {{"x >= 0 && y >= 0 && 3x + 3y <= 7"}, "x >= 0, 2 >= x + y, y >= 0", "x >= 0, 2 >= x + y, y >= 0"},
      // Integer points only: strict guards tightened, gcds divided out.
      {{"x > 0 && x < 1"}, "BOTTOM", "BOTTOM"},
      {{"2x = 1"}, "BOTTOM", "BOTTOM"},
      {{"2x <= 1 && x >= 0"}, "x = 0", "x = 0"},
      {{"x + y <= 1 && x = y"}, "0 >= x, x = y", "0 >= x, x = y"},
      {{"x > y && y > x - 1"}, "BOTTOM", "BOTTOM"},
      {{"1/2x <= 5/2"}, "5 >= x", "5 >= x"},
      // != as the join of both sides, once the other conjuncts bound x.
      {{"x != 0 && x >= 0 && x <= 5"}, "x >= 1, 5 >= x", "x >= 1, 5 >= x"},
      {{"x = 0 || x = 10"}, "x >= 0, 10 >= x", "x >= 0, 10 >= x"},
      {{"x = 0 || x = 10", "x != 5"}, "x >= 0, 10 >= x", "x >= 0, 10 >= x"},
      {{"x >= 0 && x <= 3 && y = x", "x != y"}, "BOTTOM", "BOTTOM"},
      // What the domains cannot read: forgotten or ignored, never wrong.
      {{"x = 1 && y = 2", "x := x*y"}, "y = 2", "y = 2"},
      {{"x = 1 && y = x", "x := ?"}, "y = 1", "y = 1"},
      {{"x = 4 && y = 1", "x := x/2"}, "y = 1", "y = 1"},
      {{"x = 1 && y = 1", "x := 1/2x"}, "y = 1", "y = 1"},
      {{"x = 1", "a[x] >= 3", "y*x >= 2", "y >= ?"}, "x = 1", "x = 1"},
      {{"x = 1", "a[x] := 5"}, "x = 1", "x = 1"},
      // A swap through a temporary that is forgotten at the end.
      {{"x = 1 && y = 2", "t := x", "x := y", "y := t", "t := ?"}, "x = 2, y = 1", "x = 2, y = 1"},
  };
  for (const Case& c : cases) {
    std::string steps;
    for (const std::string& s : c.steps) steps += s + "; ";
    SCOPED_TRACE(steps);
    EXPECT_EQ(show<Octagons>(run<Octagons>(c.steps)), c.octagons);
    EXPECT_EQ(show<Polyhedra>(run<Polyhedra>(c.steps)), c.polyhedra);
  }
}

// Polyhedra compute with exact integers; octagons with the library's
// checked 64-bit bounds, where a bound that overflows is dropped: past the
// machine integers they keep less, never something false.
TEST(RelationalDomains, NumbersBeyondTheMachineIntegers) {
  intern_names();
  const std::vector<std::string> steps = {"x = 9223372036854775807", "y := x + x", "z := y - 1"};
  EXPECT_EQ(show<Polyhedra>(run<Polyhedra>(steps)),
            "x = 9223372036854775807, y = 18446744073709551614, z = 18446744073709551613");
  const Symbol x = Symbol::of_string("x"), y = Symbol::of_string("y"), z = Symbol::of_string("z");
  mpz_class big("9223372036854775807");
  Octagons::t a = run<Octagons>(steps);
  EXPECT_TRUE(Octagons::contains(a, {{x, big}, {y, 2 * big}, {z, 2 * big - 1}}));
  EXPECT_FALSE(Octagons::contains(a, {{x, big}, {y, 2 * big}, {z, 2 * big}}));
  // Near the ends, bounds and their sums overflow: nothing is lost that holds.
  Octagons::t b = run<Octagons>({"x >= 9223372036854775000 && y >= x", "z := x + y", "x := -x - 1"});
  EXPECT_TRUE(Octagons::contains(b, {{x, -big}, {y, big}, {z, 2 * big - 1}}));
  EXPECT_FALSE(Octagons::is_bottom(b));
}

TEST(RelationalDomains, TagsOfGuardsAndCommands) {
  intern_names();
  using SR = SemanticResult;
  struct Case {
    const char* step;
    SR octagons, polyhedra;
  } cases[] = {
      {"x >= 0 && x - y <= 3", SR::Exact, SR::Exact},
      {"x + 2y <= 3", SR::Abstracted, SR::Exact},
      {"x != 2", SR::Abstracted, SR::Abstracted},
      {"x = 0 || y = 0", SR::Abstracted, SR::Abstracted},
      {"a[x] >= 1", SR::Abstracted, SR::Abstracted},
      {"false", SR::Exact, SR::Exact},
      {"x := y - 4", SR::Exact, SR::Exact},
      {"x := 2y", SR::Abstracted, SR::Exact},
      {"x := x*y", SR::Abstracted, SR::Abstracted},
      {"a[x] := 1", SR::Skip, SR::Skip},
  };
  auto tag = [](auto domain, const char* step) {
    using L = decltype(domain);
    typename L::t a = run<L>({"x >= 0 && x <= 5 && y >= 0 && y <= 5"});
    std::string s = step;
    return s.find(":=") != std::string::npos ? L::apply_command(a, assignment_of(s)).semantic_result
                                             : L::apply_guard(a, guard_of(s)).semantic_result;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(tag(Octagons{}, c.step), c.octagons);
    EXPECT_EQ(tag(Polyhedra{}, c.step), c.polyhedra);
  }
}

template <class L>
class RelationalDomain : public ::testing::Test {};
using RelationalDomainTypes = ::testing::Types<Octagons, Polyhedra>;
TYPED_TEST_SUITE(RelationalDomain, RelationalDomainTypes);

TYPED_TEST(RelationalDomain, DimensionsComeAndGoWithTheProgram) {
  using L = TypeParam;
  intern_names();
  const Symbol x = Symbol::of_string("x"), z = Symbol::of_string("z");
  // Added as mentioned, kept in symbol order, dropped when forgotten.
  typename L::t a = run<L>({"z = 1", "x := z + 1", "y := ?"});
  EXPECT_EQ(L::dimensions(a), (std::vector<Symbol>{x, z}));
  EXPECT_EQ(show<L>(a), "x = 2, z = 1");
  EXPECT_TRUE(L::dimensions(L::top()).empty());
  // Values over different dimensions: a missing one is unconstrained.
  typename L::t xy = run<L>({"x = 1 && y = 1"}), x1 = run<L>({"x = 1"}), y2 = run<L>({"y = 2"});
  EXPECT_EQ(show<L>(L::join(xy, run<L>({"x = 2"}))), "x >= 1, 2 >= x");
  EXPECT_EQ(show<L>(L::join(x1, y2)), "");
  EXPECT_EQ(show<L>(L::meet(x1, y2)), "x = 1, y = 2");
  EXPECT_TRUE(L::is_leq(xy, x1));
  EXPECT_FALSE(L::is_leq(x1, xy));
  EXPECT_FALSE(L::is_leq(x1, y2));
  EXPECT_TRUE(L::is_leq(run<L>({"y = 2 && x = 1"}), L::meet(x1, y2)));
  EXPECT_TRUE(L::is_bottom(L::meet(x1, run<L>({"x = 2"}))));
  // Widening over different dimensions is above both.
  typename L::t w = L::widening(x1, xy);
  EXPECT_TRUE(L::is_leq(x1, w) && L::is_leq(xy, w));
}

TYPED_TEST(RelationalDomain, OperandsAreNeverChanged) {
  using L = TypeParam;
  intern_names();
  typename L::t a = run<L>({"x >= 0 && x <= 4 && y = x"}), b = run<L>({"x >= 2 && x <= 8 && z = 1"});
  const std::string ta = show<L>(a), tb = show<L>(b);
  std::vector<std::function<typename L::t()>> operations = {
      [&] { return L::join(a, b); },
      [&] { return L::meet(a, b); },
      [&] { return L::widening(a, L::join(a, b)); },
      [&] { return L::apply_guard(a, guard_of("x + y >= 3 || z = 2")).value; },
      [&] { return L::apply_guard(a, guard_of("x != 1")).value; },
      [&] { return L::apply_command(a, assignment_of("x := y + z")).value; },
      [&] { return L::apply_command(a, assignment_of("y := ?")).value; },
      [&] { return L::apply_command(a, assignment_of("z := 2x")).value; },
  };
  for (std::size_t k = 0; k < operations.size(); ++k) {
    typename L::t r = operations[k]();
    EXPECT_NE(r, a) << k;
    EXPECT_NE(r, b) << k;
    EXPECT_EQ(show<L>(a), ta) << k;
    EXPECT_EQ(show<L>(b), tb) << k;
  }
  // An empty side gives the other operand itself.
  EXPECT_EQ(L::join(L::bottom(), a), a);
  EXPECT_EQ(L::join(a, L::bottom()), a);
  EXPECT_EQ(L::widening(L::bottom(), a), a);
  // canonical keeps the meaning, for every holder of the cell.
  typename L::t alias = a;
  L::canonical(a);
  EXPECT_EQ(show<L>(alias), ta);
  try {
    L::widening(a, L::bottom());
    ADD_FAILURE() << "no error";
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), "second operand of widening is empty although first one is not");
  }
}

TYPED_TEST(RelationalDomain, WideningDropsWhatGrowsAndKeepsRelations) {
  using L = TypeParam;
  intern_names();
  // A loop x := x + 1, y := y + 1 from x = y = 0: the bounds that grow go,
  // x = y stays.
  typename L::t v0 = run<L>({"x = 0 && y = 0"});
  typename L::t v1 = L::join(v0, run<L>({"x = 1 && y = 1"}));
  typename L::t v2 = L::join(v1, run<L>({"x = 2 && y = 2"}));
  typename L::t w = L::widening(v1, v2);
  EXPECT_EQ(show<L>(w), "x >= 0, x = y");
  // Stable once the loop's effect is inside.
  typename L::t step = L::apply_command(L::apply_command(w, assignment_of("x := x + 1")).value,
                                        assignment_of("y := y + 1"))
                           .value;
  EXPECT_TRUE(L::is_leq(L::widening(w, L::join(w, step)), w));
}

TYPED_TEST(RelationalDomain, ContainsIntegerPoints) {
  using L = TypeParam;
  intern_names();
  const Symbol x = Symbol::of_string("x"), y = Symbol::of_string("y"), z = Symbol::of_string("z");
  typename L::t a = run<L>({"x >= 0 && x <= 10 && y = x + 1"});
  EXPECT_TRUE(L::contains(a, {{x, 3}, {y, 4}}));
  EXPECT_TRUE(L::contains(a, {{x, 3}, {y, 4}, {z, -7}}));
  EXPECT_FALSE(L::contains(a, {{x, 3}, {y, 5}}));
  EXPECT_FALSE(L::contains(a, {{x, 11}, {y, 12}}));
  EXPECT_FALSE(L::contains(L::bottom(), {{x, 0}}));
  EXPECT_TRUE(L::contains(L::top(), {}));
  EXPECT_THROW(L::contains(a, {{x, 3}}), InvalidArgument);
}

// The library sets the processor to round upwards when it starts, for its
// floating-point shapes; the domains use none, and the rest of the program
// (times, reports, the solver) must keep rounding to nearest.
TEST(RelationalDomains, TheLibraryLeavesTheRoundingModeAsItWas) {
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  volatile double third = 1.0, three = 3.0;
  EXPECT_EQ(third / three * three, 1.0);
  EXPECT_TRUE(Octagons::is_bottom(run<Octagons>({"2x = 1"})));
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

}  // namespace
}  // namespace tally::ppl
