/*
 * Exercises the zone domain Dbm, whose values hold bounds on variables and on differences of two
 * variables, through guards, assignments, lattice operations, widening and printing. Small helpers
 * build formulas over three fixed symbols, and show() turns a value into one line for comparison.
 * The random tests set the quick algorithms against slower references: the same cells marked
 * unclosed, plain row-major matrices, or a formula evaluated node by node. A Dbm::t is a handle to
 * a cell that canonical() overwrites, so anything needed from the unclosed value is taken first,
 * and emptiness is checked before a matrix is dereferenced.
 */
#include "domains/dbm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "domains/dbm_closure.hpp"
#include "domains/manage.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

using Lin = Dbm::Lin;
using E = Lin::Expression;
using F = Lin::Formula;
using C = Lin::Comparison;

// Interned together so that x < y < z whatever the other tests intern.
struct Names {
  Symbol x, y, z;
  // Members are initialised in declaration order whatever the list says, so swapping the fields
  // above would change the interning order and with it the expected strings.
  Names() : x(Symbol::add("dbm_x")), y(Symbol::add("dbm_y")), z(Symbol::add("dbm_z")) {}
};
const Names& names() {
  // Built on the first call, so all three symbols are interned together even if a test asks for
  // just one of them.
  static const Names n;
  return n;
}
Symbol X() { return names().x; }
Symbol Y() { return names().y; }
Symbol Z() { return names().z; }

E var(Symbol s) { return E::variable(s); }
// Σ coefficient·variable + constant, exactly as given (canonical when the
// variables are in increasing order).
E sum(std::vector<std::pair<std::int64_t, Symbol>> terms, std::int64_t constant) {
  Lin::Terms t;
  // Nothing is sorted or merged here: a caller that passes variables out of order gets a formula
  // that is not canonical.
  for (auto [k, s] : terms) t.push_back({Const::integer(k), var(s)});
  return E::sum(std::move(t), Const::integer(constant));
}
F ge(E e) { return F::make_comparison(C::positive_nul(std::move(e))); }
F gt(E e) { return F::make_comparison(C::positive(std::move(e))); }
F eq(E e) { return F::make_comparison(C::nul(std::move(e))); }
F ne(E e) { return F::make_comparison(C::not_nul(std::move(e))); }
Lin::command assign(Symbol x, E e) {
  return Lin::command::numerical(Lin::Value::variable(x), std::move(e));
}

std::string show(const Dbm::t& a) {
  // An h box: the caller decides the line breaks, a test wants one line.
  return sprintf("@[<h>%a@]", [](Formatter& f, const Dbm::t& v) { Dbm::print(f, v); }, a);
}

// Drops the semantic result; tests that check the tag call apply_guard themselves.
Dbm::t guard(const Dbm::t& a, const F& g) { return Dbm::apply_guard(a, g).value; }

// 0 <= x <= 10.
Dbm::t x_in_0_10() { return guard(guard(Dbm::top(), ge(var(X()))), ge(sum({{-1, X()}}, 10))); }

// The message must match to the letter, odd wording included. Only InvalidArgument is caught, so
// an exception of another type leaves the helper and fails the test.
void expect_invalid(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error: " << message;
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), message);
  }
}

TEST(DbmIdentificators, ZeroCommandThenVariables) {
  using V = Dbm::Var;
  EXPECT_LT(V::compare(V::zero(), V::command()), 0);
  EXPECT_LT(V::compare(V::command(), V::from_base(Symbol(0))), 0);
  EXPECT_LT(V::compare(V::from_base(X()), V::from_base(Y())), 0);
  EXPECT_EQ(V::compare(V::from_symbol(X()), V::from_base(X())), 0);
  auto p = [](const V::t& v) { return sprintf("%a", &V::print, v); };
  // The three printed forms are joined: 0 for zero, 1 for command, then the symbol's own name.
  EXPECT_EQ(p(V::zero()) + p(V::command()) + p(V::from_base(X())), "01dbm_x");
}

TEST(Dbm, TopAndBottom) {
  EXPECT_EQ(show(Dbm::top()), "");
  EXPECT_EQ(show(Dbm::bottom()), "BOTTOM");
  EXPECT_TRUE(Dbm::is_bottom(Dbm::bottom()));
  EXPECT_FALSE(Dbm::is_bottom(Dbm::top()));
  // The zero index is not counted among the dimensions, so top has none.
  EXPECT_TRUE(Dbm::dimensions(Dbm::top()).empty());
}

TEST(Dbm, PrintsConstraintsInRowOrder) {
  Dbm::t a = guard(x_in_0_10(), eq(sum({{-1, X()}, {1, Y()}}, -1)));  // y = x + 1
  // Row zero comes first and gives the lower bounds; each variable's row then gives its upper
  // bound and its relations. The bounds of y are derived by closure: 0 + 1 = 1 and 10 + 1 = 11.
  // The two opposite bounds between x and y print once, as an equality.
  EXPECT_EQ(show(a), "dbm_x >= 0, dbm_y >= 1, 10 >= dbm_x, dbm_y = dbm_x + 1, 11 >= dbm_y");
  // x - y <= 3 between two variables prints in strict form.
  EXPECT_EQ(show(guard(Dbm::top(), ge(sum({{-1, X()}, {1, Y()}}, 3)))), "dbm_y > dbm_x - 4");
  // The bounds x <= 5 and -x <= -5 are opposite, so they merge into one equality.
  EXPECT_EQ(show(guard(Dbm::top(), eq(sum({{1, X()}}, -5)))), "dbm_x = 5");
  // A bound of 0 between two variables is an exception to the strict form: it prints as >= and not
  // as dbm_y > dbm_x - 1.
  EXPECT_EQ(show(guard(Dbm::top(), ge(sum({{-1, X()}, {1, Y()}}, 0)))), "dbm_y >= dbm_x");
}

// The constraints are separated by ",@ ": the enclosing box decides the line
// breaks, and a hint left in the outer box breaks at the end of the line.
TEST(Dbm, SeparatorsAreBreakHints) {
  // The true guard changes nothing. From x <= 10 and y >= 1 closure derives x - y <= 9, that is y
  // >= x - 9, which prints as dbm_y > dbm_x - 10.
  Dbm::t a = guard(guard(x_in_0_10(), ge(sum({{1, Y()}}, -1))), F::make_true());
  auto print = [](Formatter& f, const Dbm::t& v) { Dbm::print(f, v); };
  EXPECT_EQ(sprintf("    widening = %a@.", print, a), "    widening = dbm_x >= 0, dbm_y >= 1, 10 >= dbm_x,\ndbm_y > dbm_x - 10\n");
  Dbm::t wide = guard(a, eq(sum({{-1, X()}, {1, Y()}}, -1)));
  // In an hv box either every hint breaks or none does. The box opens at column 4, after "  { ",
  // and its indent of 2 puts the broken lines at column 6.
  EXPECT_EQ(sprintf("  { @[<hv 2>%s : @,%a@] }@.", std::string("state_with_a_long_name"), print, wide),
            "  { state_with_a_long_name : \n      dbm_x >= 0,\n      dbm_y >= 1,\n      10 >= dbm_x,\n"
            "      dbm_y = dbm_x + 1,\n      11 >= dbm_y }\n");
}

TEST(Dbm, GuardShapes) {
  // Exact cases have the shape x + c, -x + c or a difference of two variables plus c, with integer
  // constants, or are true or false. The rest are not interpreted and leave top unchanged with the
  // tag Abstracted, and this includes 1 = 0, which has no variable to bound. Values are integers,
  // so x > 0 becomes x >= 1.
  struct Case {
    const char* name;
    F g;
    std::string want;
    SemanticResult tag;
  } cases[] = {
      {"x >= 0", ge(var(X())), "dbm_x >= 0", SemanticResult::Exact},
      {"x > 0", gt(var(X())), "dbm_x >= 1", SemanticResult::Exact},
      {"x - 3 >= 0", ge(sum({{1, X()}}, -3)), "dbm_x >= 3", SemanticResult::Exact},
      {"-x + 3 >= 0", ge(sum({{-1, X()}}, 3)), "3 >= dbm_x", SemanticResult::Exact},
      {"x - y > 0", gt(sum({{1, X()}, {-1, Y()}}, 0)), "dbm_x > dbm_y", SemanticResult::Exact},
      {"-x + y > 0", gt(sum({{-1, X()}, {1, Y()}}, 0)), "dbm_y > dbm_x", SemanticResult::Exact},
      {"x <> 3", ne(sum({{1, X()}}, -3)), "", SemanticResult::Abstracted},
      {"2x - 1 >= 0", ge(sum({{2, X()}}, -1)), "", SemanticResult::Abstracted},
      {"x + y >= 0", ge(sum({{1, X()}, {1, Y()}}, 0)), "", SemanticResult::Abstracted},
      {"x - y + z >= 0", ge(sum({{1, X()}, {-1, Y()}, {1, Z()}}, 0)), "", SemanticResult::Abstracted},
      {"1 = 0", eq(E::integer(1)), "", SemanticResult::Abstracted},
      {"x*y >= 0", ge(E::mul(var(X()), var(Y()))), "", SemanticResult::Abstracted},
      {"x + 1/2 >= 0", ge(E::sum({{Const::integer(1), var(X())}}, Const::rational(Rational{1, 2}))), "",
       SemanticResult::Abstracted},
      {"true", F::make_true(), "", SemanticResult::Exact},
      {"false", F::make_false(), "BOTTOM", SemanticResult::Exact},
  };
  for (const Case& c : cases) {
    Dbm::t top = Dbm::top();
    auto r = Dbm::apply_guard(top, c.g);
    EXPECT_EQ(show(r.value), c.want) << c.name;
    EXPECT_EQ(r.semantic_result, c.tag) << c.name;
    EXPECT_EQ(show(top), "") << c.name;  // the input is never changed
  }
  // x > y gives y - x <= -1 whichever way round it is written.
  Dbm::t a = guard(Dbm::top(), gt(sum({{1, X()}, {-1, Y()}}, 0)));
  Dbm::t b = guard(Dbm::top(), ge(sum({{1, X()}, {-1, Y()}}, -1)));
  // Inclusion both ways is equality of the two zones: over the integers x - y > 0 and x - y - 1 >=
  // 0 say the same.
  EXPECT_TRUE(Dbm::is_leq(a, b) && Dbm::is_leq(b, a));
  EXPECT_EQ(show(a), "dbm_x > dbm_y");
}

TEST(Dbm, GuardsThatEmptyTheValue) {
  // The guard x = 5 adds two bounds, and each input contradicts a different one: x >= 6 clashes
  // with x <= 5, and x <= 4 with x >= 5. Either way the cycle weighs -1.
  Dbm::t at_least_6 = guard(Dbm::top(), ge(sum({{1, X()}}, -6)));
  Dbm::t at_most_4 = guard(Dbm::top(), ge(sum({{-1, X()}}, 4)));
  for (const Dbm::t& a : {at_least_6, at_most_4}) {
    auto r = Dbm::apply_guard(a, eq(sum({{1, X()}}, -5)));
    EXPECT_TRUE(Dbm::is_bottom(r.value));
    EXPECT_EQ(r.semantic_result, SemanticResult::Exact);
    // Only the result is empty; the guarded input must survive.
    EXPECT_FALSE(Dbm::is_bottom(a));
  }
  // An empty value stays empty under a guard, and nothing is lost by that, hence Exact.
  auto r = Dbm::apply_guard(Dbm::bottom(), ge(var(X())));
  EXPECT_TRUE(Dbm::is_bottom(r.value));
  EXPECT_EQ(r.semantic_result, SemanticResult::Exact);
}

TEST(Dbm, ConjunctionsAndDisjunctions) {
  Dbm::t a = x_in_0_10();
  // The side x <> 0 is not interpreted, so it adds no bound but still makes the whole conjunction
  // Abstracted, although x >= 2 already implies it.
  auto both = Dbm::apply_guard(a, F::make_and(ge(sum({{1, X()}}, -2)), ne(var(X()))));
  EXPECT_EQ(show(both.value), "dbm_x >= 2, 10 >= dbm_x");
  EXPECT_EQ(both.semantic_result, SemanticResult::Abstracted);
  // The sides give 0..2 and 8..10, whose join is 0..10 again. The tag is Exact even though 3..7
  // came back: it tells whether the comparisons were interpreted, not whether the join lost
  // anything.
  auto either = Dbm::apply_guard(a, F::make_or(ge(sum({{-1, X()}}, 2)), ge(sum({{1, X()}}, -8))));
  EXPECT_EQ(show(either.value), "dbm_x >= 0, 10 >= dbm_x");
  EXPECT_EQ(either.semantic_result, SemanticResult::Exact);
  // The same two sides under a conjunction: x <= 2 and x >= 8 leave no value.
  auto none = Dbm::apply_guard(a, F::make_and(ge(sum({{-1, X()}}, 2)), ge(sum({{1, X()}}, -8))));
  EXPECT_TRUE(Dbm::is_bottom(none.value));
  // Negations and predicates are refused with an error instead of being abstracted, so they must
  // be gone from a formula before it gets here.
  for (const F& g : {F::make_not(F::make_true()), F::make_predicate(X())}) {
    try {
      Dbm::apply_guard(a, g);
      ADD_FAILURE();
    } catch (const NotImplemented& e) {
      EXPECT_EQ(e.message(), "guard not admitted by the analysis");
    }
  }
}

TEST(Dbm, Assignments) {
  Dbm::t a = x_in_0_10();
  // An assignment first forgets the old x, so x := y keeps nothing of 0..10, only the link to the
  // free y. A right-hand side that is not a variable plus a constant, or a constant, just forgets
  // the target and is Abstracted; for y := ? there is nothing to forget. Writing an array element
  // leaves the value alone and is tagged Skip, not Abstracted.
  struct Case {
    const char* name;
    Lin::command c;
    std::string want;
    SemanticResult tag;
  } cases[] = {
      {"x := x + 1", assign(X(), sum({{1, X()}}, 1)), "dbm_x >= 1, 11 >= dbm_x", SemanticResult::Exact},
      {"x := 7", assign(X(), E::integer(7)), "dbm_x = 7", SemanticResult::Exact},
      {"y := x", assign(Y(), var(X())), "dbm_x >= 0, dbm_y >= 0, 10 >= dbm_x, dbm_y = dbm_x, 10 >= dbm_y",
       SemanticResult::Exact},
      {"x := y", assign(X(), var(Y())), "dbm_y = dbm_x", SemanticResult::Exact},
      {"x := y - 2", assign(X(), sum({{1, Y()}}, -2)), "dbm_y = dbm_x + 2", SemanticResult::Exact},
      {"x := 2y", assign(X(), sum({{2, Y()}}, 0)), "", SemanticResult::Abstracted},
      {"x := ?", assign(X(), E::unknown()), "", SemanticResult::Abstracted},
      {"y := ?", assign(Y(), E::unknown()), "dbm_x >= 0, 10 >= dbm_x", SemanticResult::Abstracted},
      {"t[0] := 1", Lin::command::numerical(Lin::Value::array(Z(), E::integer(0)), E::integer(1)),
       "dbm_x >= 0, 10 >= dbm_x", SemanticResult::Skip},
  };
  for (const Case& c : cases) {
    auto r = Dbm::apply_command(a, c.c);
    EXPECT_EQ(show(r.value), c.want) << c.name;
    EXPECT_EQ(r.semantic_result, c.tag) << c.name;
  }
  EXPECT_EQ(show(a), "dbm_x >= 0, 10 >= dbm_x");
  // x := y adds y as a dimension.
  auto r = Dbm::apply_command(Dbm::top(), assign(X(), var(Y())));
  // y counts as a dimension although it has no bound of its own, because x is now related to it.
  EXPECT_EQ(Dbm::dimensions(r.value).size(), 2u);
  try {
    // A boolean command is an error even with a trivially true right-hand side.
    Dbm::apply_command(a, Lin::command::boolean(Lin::Value::variable(X()), F::make_true()));
    ADD_FAILURE();
  } catch (const NotImplemented& e) {
    EXPECT_EQ(e.message(), "command not admitted for assignment by the analysis");
  }
  auto on_bottom = Dbm::apply_command(Dbm::bottom(), assign(X(), E::integer(1)));
  EXPECT_TRUE(Dbm::is_bottom(on_bottom.value));
  EXPECT_EQ(on_bottom.semantic_result, SemanticResult::Exact);
}

TEST(Dbm, JoinMeetAndInclusionOverDifferentDimensions) {
  Dbm::t over_x = x_in_0_10();
  // x >= 5 and y >= 0, so this value has a dimension that over_x lacks.
  Dbm::t over_xy = guard(guard(Dbm::top(), ge(sum({{1, X()}}, -5))), ge(var(Y())));
  Dbm::t j = Dbm::join(over_x, over_xy);
  EXPECT_EQ(Dbm::dimensions(j).size(), 1u);
  // Join keeps only the shared dimension, since a missing one is unconstrained. For x the weaker
  // lower bound of 0 and 5 is kept, and the upper bound 10 goes because the second operand has
  // none.
  EXPECT_EQ(show(j), "dbm_x >= 0");
  Dbm::t m = Dbm::meet(over_x, over_xy);
  EXPECT_EQ(Dbm::dimensions(m).size(), 2u);
  // Meet keeps the dimensions of both. The last constraint is derived: x <= 10 and y >= 0 give x -
  // y <= 10, that is y > x - 11.
  EXPECT_EQ(show(m), "dbm_x >= 5, dbm_y >= 0, 10 >= dbm_x, dbm_y > dbm_x - 11");
  EXPECT_TRUE(Dbm::is_leq(m, over_x));
  EXPECT_TRUE(Dbm::is_leq(m, over_xy));
  // x = 0 is in the first value and not in the second.
  EXPECT_FALSE(Dbm::is_leq(over_x, over_xy));
  EXPECT_TRUE(Dbm::is_leq(over_xy, j));
  EXPECT_TRUE(Dbm::is_leq(Dbm::bottom(), m));
  EXPECT_FALSE(Dbm::is_leq(m, Dbm::bottom()));
  // A value over {x} is below one over {x, y} only if y is free there.
  Dbm::t y_free = Dbm::dimension_add(over_x, Dbm::Var::from_base(Y()));
  EXPECT_TRUE(Dbm::is_leq(over_x, y_free) && Dbm::is_leq(y_free, over_x));
  // Operands returned as they are.
  Dbm::t bot = Dbm::bottom();
  EXPECT_EQ(Dbm::join(bot, over_x), over_x);
  EXPECT_EQ(Dbm::join(over_x, bot), over_x);
  EXPECT_EQ(Dbm::meet(bot, over_x), bot);
  EXPECT_EQ(Dbm::meet(over_x, bot), bot);
  EXPECT_EQ(Dbm::join_list({over_x}), over_x);
  EXPECT_EQ(show(Dbm::join_list({over_x, over_xy})), "dbm_x >= 0");
  // Empty lists give the neutral elements: bottom for join, and for meet a value without
  // constraints.
  EXPECT_TRUE(Dbm::is_bottom(Dbm::join_list({})));
  EXPECT_EQ(show(Dbm::meet_list({})), "");
  // x >= 11 against x <= 10 shares no point, so the meet itself must find the contradiction.
  EXPECT_TRUE(Dbm::is_bottom(Dbm::meet(guard(Dbm::top(), ge(sum({{1, X()}}, -11))), over_x)));
}

TEST(Dbm, Widening) {
  // a is 0..1 and b is 0..2. The upper bound grew from 1 to 2, so widening drops it; the lower
  // bound did not change and stays.
  Dbm::t a = guard(guard(Dbm::top(), ge(var(X()))), ge(sum({{-1, X()}}, 1)));
  Dbm::t b = guard(guard(Dbm::top(), ge(var(X()))), ge(sum({{-1, X()}}, 2)));
  Dbm::t w = Dbm::widening(a, b);
  EXPECT_EQ(show(w), "dbm_x >= 0");
  // The result comes back unclosed. Closing can derive a dropped bound again, which is left to a
  // later canonical().
  EXPECT_FALSE(Dbm::matrix(w)->is_closed());
  // A bound that shrank keeps its old value.
  EXPECT_EQ(show(Dbm::widening(b, a)), "dbm_x >= 0, 2 >= dbm_x");
  // An empty first operand yields the second one, while an empty second operand after a non-empty
  // first is an error.
  EXPECT_EQ(Dbm::widening(Dbm::bottom(), b), b);
  expect_invalid([&] { Dbm::widening(a, Dbm::bottom()); },
                 "second operand of widening is empty although first one is not");
}

TEST(Dbm, CanonicalOverwritesTheCell) {
  using V = Dbm::Var;
  // x - 0 <= -1 and 0 - x <= 0: no solution, not closed yet.
  Dbm::t a = Dbm::make(Dbm::Mat::from_cells({V::zero(), V::from_base(X())},
                                            {Bound::finite(0), Bound::finite(0), Bound::finite(-1), Bound::finite(0)},
                                            false));
  // A second handle to the same cell, not a copy of the matrix.
  Dbm::t holder = a;
  // The bounds add up to -1 + 0 = -1 around the cycle, but is_bottom only looks at the stored
  // state and does not close, so the contradiction is not seen yet.
  EXPECT_FALSE(Dbm::is_bottom(holder));
  // Called on a, yet holder must see the empty value too: closure replaces the content of the
  // shared cell.
  Dbm::canonical(a);
  EXPECT_TRUE(Dbm::is_bottom(holder));
}

TEST(Dbm, DimensionOperationsAndTheirFailures) {
  using V = Dbm::Var;
  Dbm::t a = x_in_0_10();
  // The pair is the old name, then the new one.
  Dbm::t r = Dbm::dimension_rename(a, {V::from_base(X()), V::from_base(Z())});
  EXPECT_EQ(show(r), "dbm_z >= 0, 10 >= dbm_z");
  // Removing the only variable leaves a value without constraints, not an empty one, and the next
  // check shows that a kept its dimension.
  EXPECT_EQ(show(Dbm::dimension_remove(a, V::from_base(X()))), "");
  EXPECT_EQ(show(a), "dbm_x >= 0, 10 >= dbm_x");
  // An empty value has no dimensions to add to, remove from, rename or list, so each of these
  // operations refuses it with its own message.
  Dbm::t bot = Dbm::bottom();
  expect_invalid([&] { Dbm::dimension_add(bot, V::from_base(X())); },
                 "no sense to add a dimension on an empty DBM");
  expect_invalid([&] { Dbm::dimension_remove(bot, V::from_base(X())); },
                 "no sense to remove a dimension on an empty DBM");
  expect_invalid([&] { Dbm::dimension_rename(bot, {V::from_base(X()), V::from_base(Y())}); },
                 "no sense to rename a dimension on an empty DBM");
  expect_invalid([&] { Dbm::dimensions(bot); }, "no sense to ask for variables involved into an empty DBM");
  expect_invalid([&] { Dbm::dimension_add(a, V::from_base(X())); },
                 "attempt to add to a square matrix an index already present");
  expect_invalid([&] { Dbm::dimension_remove(a, V::from_base(Y())); },
                 "attempt to remove to a square a matrix an unknown index");
  // Adding the command index works; it is printing that refuses it, so the error comes out of
  // show().
  Dbm::t with_command = Dbm::dimension_add(a, V::command());
  expect_invalid([&] { show(with_command); }, "Command special identificator should not be here");
}

TEST(Dbm, BoundsNearTheLimitsStaySound) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  Dbm::t top = Dbm::top();
  // x + kMin >= 0 is x >= 2^63, which the bounds can hold.
  EXPECT_EQ(show(guard(top, ge(sum({{1, X()}}, kMin)))), "dbm_x >= 9223372036854775808");
  // Constants whose bound or negation does not fit are not interpreted.
  for (const F& g : {ge(sum({{-1, X()}}, kMax)), gt(sum({{1, X()}}, kMin)), eq(sum({{1, X()}}, kMin))}) {
    // -x + kMax >= 0 needs the bound kMax, which is not a finite one; x + kMin > 0 needs kMin - 1;
    // and x = 2^63 needs the upper bound 2^63. None of the three can be stored, so the guard is
    // dropped.
    auto r = Dbm::apply_guard(top, g);
    EXPECT_EQ(show(r.value), "");
    EXPECT_EQ(r.semantic_result, SemanticResult::Abstracted);
  }
  Dbm::t a = x_in_0_10();
  // x = kMin would need -x <= 2^63, which does not fit, so x is forgotten and loses its old bounds
  // as well.
  auto r = Dbm::apply_command(a, assign(X(), E::integer(kMin)));
  EXPECT_EQ(show(r.value), "");
  EXPECT_EQ(r.semantic_result, SemanticResult::Abstracted);
  // Sums past the most negative bound round the bound up: y >= x + 2^62 + 5
  // and x >= 2^62 give y >= 2^63 (weaker than the truth, so still sound).
  std::int64_t big = std::int64_t{1} << 62;
  // The stored bounds are -2^62 for 0 - x and -2^62 - 5 for x - y. Their sum is -2^63 - 5, and the
  // closure keeps -2^63 instead of wrapping to a positive number.
  Dbm::t b = guard(guard(top, ge(sum({{1, X()}}, -big))), ge(sum({{-1, X()}, {1, Y()}}, -big - 5)));
  EXPECT_EQ(show(b), "dbm_x >= 4611686018427387904, dbm_y >= 9223372036854775808, dbm_y > dbm_x + 4611686018427387908");
  // y := y + (2^63 - 2): the new lower bounds of y and y - x are past the
  // bounds and stay at 2^63.
  EXPECT_EQ(show(Dbm::apply_command(b, assign(Y(), sum({{1, Y()}}, kMax - 1))).value),
            "dbm_x >= 4611686018427387904, dbm_y >= 9223372036854775808, dbm_y > dbm_x + 9223372036854775807");
}

// Constraints and assignments on a closed value take the O(n^2) and O(n)
// paths; on the same value marked unclosed, the full closures.
TEST(Dbm, FastPathsMatchTheFullClosure) {
  using V = Dbm::Var;
  std::mt19937 rng(7);
  std::vector<V::t> ids = {V::zero(), V::from_base(X()), V::from_base(Y()), V::from_base(Z())};
  // Rebuilds the same cells with the closed flag off, which sends the next operation down the full
  // closure. a must not be empty, as its matrix is dereferenced.
  auto unclosed = [](const Dbm::t& a) {
    const Dbm::Mat& m = *Dbm::matrix(a);
    return Dbm::make(Dbm::Mat::from_cells(m.indexes(), m.to_cells(), false));
  };
  for (int round = 0; round < 300; ++round) {
    Dbm::t a = Dbm::top();
    for (int step = 0; step < 8 && !Dbm::is_bottom(a); ++step) {
      // The zero index is among the four, so these steps also produce bounds on one variable and
      // assignments of a constant.
      V::t i1 = ids[rng() % 4], i2 = ids[rng() % 4];
      std::int64_t c = static_cast<std::int64_t>(rng() % 21) - 8;
      Dbm::t fast, full;
      if (rng() % 3 == 0) {
        // The zero index is the constant 0 and cannot be assigned. The skipped draw still uses up
        // a step.
        if (i1.is_zero()) continue;
        // One run gets a copy and the other a rebuilt matrix, so neither can disturb the input of
        // the other.
        fast = Dbm::apply_assignment(Dbm::copy(a), i1, i2, c);
        full = Dbm::apply_assignment(unclosed(a), i1, i2, c);
      } else {
        // A constraint between an index and itself would fall on the diagonal, which this test
        // leaves out.
        if (V::compare(i1, i2) == 0) continue;
        fast = Dbm::apply_potential_inequality(Dbm::copy(a), i1, i2, c);
        full = Dbm::apply_potential_inequality(unclosed(a), i1, i2, c);
      }
      ASSERT_EQ(Dbm::is_bottom(fast), Dbm::is_bottom(full));
      if (!Dbm::is_bottom(fast)) {
        const Dbm::Mat &p = *Dbm::matrix(fast), &q = *Dbm::matrix(full);
        ASSERT_TRUE(p.is_closed() && q.is_closed());
        ASSERT_EQ(p.indexes().size(), q.indexes().size());
        // Cells are compared, not just the printed text, so a bound that printing leaves out would
        // show up as well.
        ASSERT_EQ(p.to_cells(), q.to_cells());
      }
      // Going on from the quick result lets an error build up over the steps. Once the value is
      // empty the inner loop ends.
      a = fast;
    }
  }
}

// The closure of a widening of a closed value reworks only the bounds it
// dropped; the same matrix marked unclosed gets the full closure.
TEST(Dbm, ClosingAWideningMatchesTheFullClosure) {
  std::mt19937 rng(13);
  Symbol s[] = {X(), Y(), Z()};
  auto step = [&](const Dbm::t& a) {
    Symbol u = s[rng() % 3], v = s[rng() % 3];
    std::int64_t c = static_cast<std::int64_t>(rng() % 15) - 5;
    switch (rng() % 4) {
      case 0: return Dbm::apply_command(a, assign(u, sum({{1, v}}, c))).value;
      case 1: return guard(a, ge(sum({{-1, u}}, c)));
      case 2: return guard(a, ge(sum({{1, u}}, c)));
      default:
        // With u equal to v there is no difference to bound, so a plain u >= 0 is used.
        if (Symbol::compare(u, v) == 0) return guard(a, ge(var(u)));
        // Both branches state u - v + c >= 0; only the order of the terms changes, to keep the
        // variables increasing.
        return guard(a, ge(Symbol::compare(u, v) < 0 ? sum({{1, u}, {-1, v}}, c) : sum({{-1, v}, {1, u}}, c)));
    }
  };
  auto random_zone = [&] {
    Dbm::t a = Dbm::top();
    for (int k = rng() % 7; k > 0; --k) a = step(a);
    return a;
  };
  auto unclosed = [](const Dbm::t& a) {
    const Dbm::Mat& m = *Dbm::matrix(a);
    return Dbm::make(Dbm::Mat::from_cells(m.indexes(), m.to_cells(), false));
  };
  // Without this count the test would still pass if every widening fell back to the full closure
  // and the partial one were never run.
  int reworked = 0;
  for (int round = 0; round < 600; ++round) {
    Dbm::t a1 = random_zone();
    if (Dbm::is_bottom(a1)) continue;
    // Usually the old value against a larger one, as the engine widens.
    Dbm::t a2 = rng() % 4 ? Dbm::join(a1, step(a1)) : random_zone();
    if (Dbm::is_bottom(a2)) continue;
    Dbm::t w = Dbm::widening(a1, a2);
    // Built before canonical(w) overwrites the cell, because the full closure has to start from
    // the same unclosed bounds. The printed form below is taken early for the same reason.
    Dbm::t full = unclosed(w);
    const std::string before = show(w);
    // Asked before closing, while w still carries what widening recorded about its closed origin.
    if (Dbm::matrix(w)->has_known_closure()) ++reworked;
    Dbm::canonical(w);
    Dbm::canonical(full);
    // A widening contains its first operand, which is not empty here, so closing it can never
    // reveal a contradiction.
    ASSERT_FALSE(Dbm::is_bottom(w)) << before;
    ASSERT_FALSE(Dbm::is_bottom(full)) << before;
    const Dbm::Mat &p = *Dbm::matrix(w), &q = *Dbm::matrix(full);
    ASSERT_TRUE(p.is_closed());
    ASSERT_EQ(p.indexes().size(), q.indexes().size());
    ASSERT_EQ(p.to_cells(), q.to_cells()) << before;
  }
  // The partial closure was taken on a good share of the rounds.
  EXPECT_GT(reworked, 100);
}

// The zone operations on matrices of several tiles, against the same
// operations written out on plain row-major matrices.
namespace plain {

using V = Dbm::Var;
// indices[p] names both row p and column p of the row-major cells, and the zero index is one of
// them.
struct Zone {
  std::vector<V::t> indices;
  std::vector<Bound> cells;
  int n() const { return static_cast<int>(indices.size()); }
};

// Takes a copy, so the snapshot stays as it is when the value is used or closed later. a must not
// be empty.
Zone of(const Dbm::t& a) {
  const Dbm::Mat& m = *Dbm::matrix(a);
  return {m.indexes(), m.to_cells()};
}

// The union of the indices if all is set, otherwise the ones they share.
std::vector<V::t> merged(const Zone& a, const Zone& b, bool all) {
  std::vector<V::t> r;
  for (const V::t& x : a.indices) {
    bool in_b = std::any_of(b.indices.begin(), b.indices.end(), [&](const V::t& y) { return V::compare(x, y) == 0; });
    if (all || in_b) r.push_back(x);
  }
  if (all)
    for (const V::t& y : b.indices)
      if (std::none_of(a.indices.begin(), a.indices.end(), [&](const V::t& x) { return V::compare(x, y) == 0; }))
        r.push_back(y);
  // Indices found only in b were appended at the end; sorting restores the order a Dbm matrix
  // uses, so positions can be compared one by one.
  std::sort(r.begin(), r.end(), [](const V::t& x, const V::t& y) { return V::compare(x, y) < 0; });
  return r;
}

// Restates z over other indices. Ones missing from target are simply left out, which loses nothing
// only if z is closed, as bounds passing through them are then already written out.
Zone over(const Zone& z, const std::vector<V::t>& target) {
  auto find = [&](const V::t& x) {
    for (int p = 0; p < z.n(); ++p)
      if (V::compare(z.indices[p], x) == 0) return p;
    return -1;
  };
  const int n = static_cast<int>(target.size());
  Zone r{target, std::vector<Bound>(static_cast<std::size_t>(n) * n, Bound::pinfty())};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      int p = find(target[i]), q = find(target[j]);
      // An index that z lacks is free: 0 on its diagonal, +infinity against everything else.
      r.cells[i * n + j] = p >= 0 && q >= 0 ? z.cells[p * z.n() + q] : i == j ? Bound::finite(0) : Bound::pinfty();
    }
  return r;
}

template <class F>
Zone element_wise(const Zone& a, const Zone& b, bool all, F f) {
  std::vector<V::t> target = merged(a, b, all);
  // r starts as a copy of x just for its indices and size; every cell is then replaced.
  Zone x = over(a, target), y = over(b, target), r = x;
  for (std::size_t k = 0; k < r.cells.size(); ++k) r.cells[k] = f(x.cells[k], y.cells[k]);
  return r;
}

}  // namespace plain

// Random zones over `count` variables against plain matrices, `rounds` of
// them from seed `seed`; `large` counts those with more than `dimensions`
// dimensions.
void many_variables_match_plain_matrices(int count, int rounds, unsigned seed, int dimensions, int& large) {
  std::vector<Symbol> vars;
  for (int k = 0; k < count; ++k) vars.push_back(Symbol::add("dbm_many_" + std::to_string(100 + k)));
  std::mt19937 rng(seed);
  // A zone over a random part of the variables, most of them bounded, some
  // related, some assigned.
  auto random_zone = [&](int steps) {
    Dbm::t a = Dbm::top();
    // The range starts in the first quarter and ends in the second half, so two zones overlap but
    // seldom cover the same variables. For 40 variables first is 0..9 and last 20..39, so the
    // range is never empty; count must be at least 4 for the modulus.
    const int first = static_cast<int>(rng() % (count / 4)), last = count / 2 + static_cast<int>(rng() % (count / 2));
    auto pick = [&] { return vars[first + rng() % (last - first)]; };
    for (int s = 0; s < steps && !Dbm::is_bottom(a); ++s) {
      Symbol u = pick(), v = pick();
      // c lies in -10..29. The first case then gives a lower bound of at most 10 and the second an
      // upper bound of at least 10, so these two alone never contradict each other; related or
      // assigned variables still can.
      std::int64_t c = static_cast<std::int64_t>(rng() % 40) - 10;
      switch (rng() % 5) {
        case 0: a = guard(a, ge(sum({{1, u}}, c))); break;
        case 1: a = guard(a, ge(sum({{-1, u}}, c + 20))); break;
        case 2:
          // The added 15 keeps the constant at 5 or more, which leaves slack in the relation and
          // fewer empty zones.
          if (Symbol::compare(u, v) != 0)
            a = guard(a, ge(Symbol::compare(u, v) < 0 ? sum({{1, u}, {-1, v}}, c + 15) : sum({{-1, v}, {1, u}}, c + 15)));
          break;
        case 3: a = Dbm::apply_command(a, assign(u, sum({{1, v}}, c))).value; break;
        default: a = Dbm::apply_command(a, assign(u, E::integer(c))).value; break;
      }
    }
    return a;
  };
  // A failed ASSERT leaves only this lambda; the code that called it goes on to its next check.
  auto expect_zone = [](const Dbm::t& a, const plain::Zone& z, const std::string& what) {
    ASSERT_FALSE(Dbm::is_bottom(a)) << what;
    plain::Zone got = plain::of(a);
    ASSERT_EQ(got.n(), z.n()) << what;
    for (int p = 0; p < z.n(); ++p) ASSERT_EQ(Dbm::Var::compare(got.indices[p], z.indices[p]), 0) << what;
    ASSERT_EQ(got.cells, z.cells) << what;
  };
  // Reset here and counted up during the rounds, so the caller reads a sound value even if an
  // ASSERT returns early.
  large = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string r = "round " + std::to_string(round);
    // One time in three b is a with a single assignment applied, so the operands agree nearly
    // everywhere; independent zones would rarely give that case.
    Dbm::t a = random_zone(count + 10), b = rng() % 3 ? random_zone(count + 10) : Dbm::apply_command(a, assign(vars[rng() % count], E::integer(3))).value;
    if (Dbm::is_bottom(a) || Dbm::is_bottom(b)) continue;
    // Snapshots taken before any operation; they are the references below and also show at the end
    // that the operands did not change.
    plain::Zone za = plain::of(a), zb = plain::of(b);
    large += za.n() > dimensions;
    auto max = [](Bound x, Bound y) { return Space::max(x, y); };
    auto min = [](Bound x, Bound y) { return Space::min(x, y); };
    // The element-wise maximum of two closed matrices is closed already, so the expected join
    // needs no closure.
    expect_zone(Dbm::join(a, b), plain::element_wise(za, zb, false, max), r + ", join");
    // Inclusion, both ways and against the join.
    plain::Zone ea = plain::over(za, plain::merged(za, zb, true)), eb = plain::over(zb, ea.indices);
    bool leq = true;
    // a is included in b when each of its bounds is at most the matching one of b, a dimension one
    // side lacks counting as free there. This needs closed inputs.
    for (std::size_t k = 0; k < ea.cells.size(); ++k) leq = leq && ea.cells[k] <= eb.cells[k];
    ASSERT_EQ(Dbm::is_leq(a, b), leq) << r;
    ASSERT_TRUE(Dbm::is_leq(a, Dbm::join(a, b))) << r;
    // a against a itself tightened by one bound: the two differ in few
    // elements, often in one tile only.
    Symbol u = vars[rng() % count], v = vars[rng() % count];
    Dbm::t t = Symbol::compare(u, v) == 0 ? guard(a, ge(sum({{-1, u}}, 3)))
                                          : guard(a, ge(Symbol::compare(u, v) < 0 ? sum({{1, u}, {-1, v}}, 1) : sum({{-1, v}, {1, u}}, 1)));
    if (!Dbm::is_bottom(t)) {
      // The guard may have added u or v as new dimensions, so both sides are restated over the
      // union first.
      plain::Zone zt = plain::of(t), ta = plain::over(za, plain::merged(za, zt, true)), tt = plain::over(zt, ta.indices);
      bool a_in_t = true;
      for (std::size_t k = 0; k < ta.cells.size(); ++k) a_in_t = a_in_t && ta.cells[k] <= tt.cells[k];
      ASSERT_EQ(Dbm::is_leq(a, t), a_in_t) << r;
      ASSERT_TRUE(Dbm::is_leq(t, a)) << r;
    }
    // The widening of a by a larger value, closed.
    Dbm::t larger = Dbm::join(a, b);
    // The union matters here: a dimension the join lost is free in larger, so the bounds of a on
    // it grow to +infinity, but the dimension itself remains.
    plain::Zone zw = plain::element_wise(za, plain::of(larger), true, [](Bound x, Bound y) { return x < y ? Bound::pinfty() : x; });
    // Checked twice, first as it comes out of widening and then after canonical(). The plain
    // matrix is closed in step with it, in place, between the two checks.
    Dbm::t w = Dbm::widening(a, larger);
    expect_zone(w, zw, r + ", widening");
    Dbm::canonical(w);
    ASSERT_TRUE(dbm_closure::close(zw.cells.data(), zw.n())) << r;
    expect_zone(w, zw, r + ", closed widening");
    // The meet, closed, or empty on both sides.
    plain::Zone zm = plain::element_wise(za, zb, true, min);
    Dbm::t m = Dbm::meet(a, b);
    // An element-wise minimum is generally not closed, so the reference must be closed too. Its
    // verdict also decides whether the meet has to be empty.
    if (dbm_closure::close(zm.cells.data(), zm.n()))
      expect_zone(m, zm, r + ", meet");
    else
      ASSERT_TRUE(Dbm::is_bottom(m)) << r;
    // The operands are as they were.
    expect_zone(a, za, r + ", first operand");
    expect_zone(b, zb, r + ", second operand");
  }
}

TEST(Dbm, OperationsOnManyVariablesMatchPlainMatrices) {
  // count, rounds, seed, the dimensions a zone must exceed, how many must.
  struct Case {
    int count, rounds;
    unsigned seed;
    int dimensions, at_least;
  };
  const Case cases[] = {
      {40, 300, 29, Dbm::Mat::kBlock, 100},                     // most with several tiles
      {160, 120, 31, Dbm::Mat::kBlock * Dbm::Mat::kGroup, 8},  // some with several groups
  };
  // large counts the zones above the size limit. Too few of them would mean that the code for
  // several tiles or groups was hardly run.
  for (const Case& c : cases) {
    int large = 0;
    many_variables_match_plain_matrices(c.count, c.rounds, c.seed, c.dimensions, large);
    // An ASSERT in the helper returns only from the helper, so the failure has to be looked up
    // here to stop the test.
    if (HasFatalFailure()) return;
    EXPECT_GT(large, c.at_least) << c.count;
  }
}

TEST(Dbm, AssignmentConstantsMustBeBoundsBothWays) {
  using V = Dbm::Var;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  Dbm::t closed = x_in_0_10();
  const Dbm::Mat& m = *Dbm::matrix(closed);
  Dbm::t open = Dbm::make(Dbm::Mat::from_cells(m.indexes(), m.to_cells(), false));
  for (const Dbm::t& a : {closed, open}) {
    // Assigning stores both c and -c as bounds. kMin has no negation, and kMin + 1 negates to
    // kMax, which is not a finite bound, so the usable range is kMin + 2 to kMax - 1.
    for (std::int64_t c : {kMin, kMin + 1, kMax})
      expect_invalid([&] { Dbm::apply_assignment(a, V::from_base(Y()), V::from_base(X()), c); }, "bound out of range");
  }
  // The extreme constants that are bounds both ways: y := x - c, with
  // 0 <= x <= 10 (a bound past the limits is dropped).
  struct Case {
    std::int64_t c;
    std::string shown;
  };
  // For c = kMin + 2, y is x + 9223372036854775806: the lower bound fits, but the upper one, 10
  // more, does not and is dropped. For c = kMax - 1 both fit, the upper one being 10 -
  // 9223372036854775806 = -9223372036854775796.
  for (const Case& k : {
           Case{kMin + 2, "dbm_x >= 0, dbm_y >= 9223372036854775806, 10 >= dbm_x, dbm_y = dbm_x + 9223372036854775806"},
           Case{kMax - 1, "dbm_x >= 0, dbm_y >= -9223372036854775806, 10 >= dbm_x, dbm_y = dbm_x - 9223372036854775806, "
                          "-9223372036854775796 >= dbm_y"}}) {
    // The closed and the unclosed input take different paths and must print the same text, at the
    // limits too.
    EXPECT_EQ(show(Dbm::apply_assignment(closed, V::from_base(Y()), V::from_base(X()), k.c)), k.shown);
    EXPECT_EQ(show(Dbm::apply_assignment(open, V::from_base(Y()), V::from_base(X()), k.c)), k.shown);
  }
}

// A conjunction of comparisons is the closed meet of each comparison applied
// to the input, even though its constraints are added one after the other.
TEST(Dbm, ConjunctionsEqualTheMeetOfTheirSides) {
  std::mt19937 rng(11);
  Symbol s[] = {X(), Y(), Z()};
  auto random_comparison = [&]() {
    std::int64_t c = static_cast<std::int64_t>(rng() % 13) - 6;
    Symbol a = s[rng() % 3], b = s[rng() % 3];
    // The two orders state the same a - b + c >= 0, written with the variables increasing. Equal
    // draws give a bound on one variable with a random sign.
    E e = Symbol::compare(a, b) < 0 ? sum({{1, a}, {-1, b}}, c)
          : Symbol::compare(a, b) > 0 ? sum({{-1, b}, {1, a}}, c)
                                      : sum({{rng() % 2 ? 1 : -1, a}}, c);
    switch (rng() % 4) {
      case 0: return eq(e);
      case 1: return gt(e);
      case 2: return ne(e);
      default: return ge(e);
    }
  };
  for (int round = 0; round < 300; ++round) {
    Dbm::t a = guard(Dbm::top(), random_comparison());
    if (Dbm::is_bottom(a)) continue;
    F g1 = random_comparison(), g2 = random_comparison(), g3 = random_comparison();
    auto fast = Dbm::apply_guard(a, F::make_and(F::make_and(g1, g2), g3));
    // Each comparison is applied to a itself and not to the result of the one before, then the
    // three results are met.
    Dbm::t meets = Dbm::meet(Dbm::meet(guard(a, g1), guard(a, g2)), guard(a, g3));
    ASSERT_EQ(show(fast.value), show(meets));
    ASSERT_EQ(Dbm::is_bottom(fast.value), Dbm::is_bottom(meets));
    if (!Dbm::is_bottom(meets)) {
      const Dbm::Mat &p = *Dbm::matrix(fast.value), &q = *Dbm::matrix(meets);
      ASSERT_EQ(p.indexes().size(), q.indexes().size());
      ASSERT_EQ(p.to_cells(), q.to_cells());
    }
    // Each tag is taken on top, where no comparison meets an empty value. On an empty value a
    // guard reports Exact, so this catches a conjunction that loses the tag of g2 or g3 because g1
    // had emptied it.
    SemanticResult tag = SemanticResult::Exact;
    for (const F& g : {g1, g2, g3}) tag = combine_semantic_result(tag, Dbm::apply_guard(Dbm::top(), g).semantic_result);
    ASSERT_EQ(fast.semantic_result, tag);
  }
}

// The conjunction and disjunction rules applied node by node: both sides from
// the same value, then the closed meet or the join of their results.
Transfer<Dbm::t> guard_by_nodes(const Dbm::t& a, const F& g) {
  // Matches apply_guard on an empty value: nothing further down in the formula is visited and the
  // tag is Exact.
  if (Dbm::is_bottom(a)) return {Dbm::copy(a), SemanticResult::Exact};
  if (g.kind() != Lin::FormulaKind::And && g.kind() != Lin::FormulaKind::Or) return Dbm::apply_guard(a, g);
  auto r1 = guard_by_nodes(a, g.left());
  // Starts from a again, not from r1, so a disjunction on the right gains no precision from the
  // left side.
  auto r2 = guard_by_nodes(a, g.right());
  Dbm::t v = g.kind() == Lin::FormulaKind::And ? Dbm::meet(r1.value, r2.value) : Dbm::join(r1.value, r2.value);
  return {v, combine_semantic_result(r1.semantic_result, r2.semantic_result)};
}

TEST(Dbm, ConjunctionsOfDisjunctionsEqualTheMeetOfTheirSides) {
  std::mt19937 rng(23);
  Symbol s[] = {X(), Y(), Z()};
  auto comparison = [&]() {
    std::int64_t c = static_cast<std::int64_t>(rng() % 13) - 4;
    Symbol a = s[rng() % 3], b = s[rng() % 3];
    E e = Symbol::compare(a, b) < 0 ? sum({{1, a}, {-1, b}}, c)
          : Symbol::compare(a, b) > 0 ? sum({{-1, b}, {1, a}}, c)
                                      : sum({{rng() % 2 ? 1 : -1, a}}, c);
    switch (rng() % 5) {
      case 0: return eq(e);
      case 1: return gt(e);
      case 2: return ne(e);
      // A coefficient of 2 is not interpreted, which mixes Abstracted comparisons in among the
      // others.
      case 3: return ge(sum({{2, a}}, c));
      default: return ge(e);
    }
  };
  // Held in a std::function because the lambda calls itself. At depth 0 only true, false or a
  // comparison can come out, so the recursion ends.
  std::function<F(int)> formula = [&](int depth) -> F {
    unsigned r = rng() % 12;
    // The order in which the two arguments are evaluated is up to the compiler, so one seed may
    // build different formulas on different platforms.
    if (depth > 0 && r < 4) return F::make_and(formula(depth - 1), formula(depth - 1));
    if (depth > 0 && r < 7) return F::make_or(formula(depth - 1), formula(depth - 1));
    if (r == 7) return F::make_true();
    if (r == 8 && rng() % 3 == 0) return F::make_false();
    return comparison();
  };
  for (int round = 0; round < 1500; ++round) {
    Dbm::t a = guard(Dbm::top(), comparison());
    if (Dbm::is_bottom(a)) continue;
    F g = F::make_and(formula(3), formula(3));
    auto fast = Dbm::apply_guard(a, g);
    auto slow = guard_by_nodes(a, g);
    ASSERT_EQ(show(fast.value), show(slow.value)) << round;
    ASSERT_EQ(Dbm::is_bottom(fast.value), Dbm::is_bottom(slow.value)) << round;
    ASSERT_EQ(fast.semantic_result, slow.semantic_result) << round;
    if (!Dbm::is_bottom(slow.value)) {
      // The two values may carry different free dimensions although they print alike, so both are
      // expanded to common indices before their cells are compared.
      auto [p, q] = Dbm::expand_each_to_same_packvariable(*Dbm::matrix(fast.value), *Dbm::matrix(slow.value));
      ASSERT_EQ(p.to_cells(), q.to_cells()) << round;
    }
  }
}

TEST(Dbm, LongConjunctionsOfDisjunctions) {
  // (x >= 0 || y >= 1) && (x >= 1 || y >= 1) && ... && x <= 5, as parsed:
  // the first conjunct deepest on the left.
  F g = F::make_or(ge(var(X())), ge(sum({{1, Y()}}, -1)));
  // Builds a left spine about 30000 nodes deep, where recursing once per conjunct would use a
  // great deal of stack.
  for (int i = 1; i < 30000; ++i) g = F::make_and(g, F::make_or(ge(sum({{1, X()}}, -i)), ge(sum({{1, Y()}}, -1))));
  g = F::make_and(g, ge(sum({{-1, X()}}, 5)));
  auto r = Dbm::apply_guard(Dbm::top(), g);
  // Applied to top, the sides x >= i and y >= 1 share no dimension, so their join has no
  // constraint and only x <= 5 remains. y >= 1 does follow from the whole formula, as x >= 29999
  // cannot hold, but each disjunction is joined without regard to x <= 5.
  EXPECT_EQ(show(r.value), "5 >= dbm_x");
  EXPECT_EQ(r.semantic_result, SemanticResult::Exact);
  // Every conjunct is applied, even after one has emptied the value.
  for (const F& bad : {F::make_and(F::make_false(), F::make_or(ge(var(X())), F::make_not(F::make_true()))),
                       F::make_and(F::make_and(ge(var(X())), F::make_predicate(Y())), F::make_false())}) {
    // In the first formula false comes before the unsupported negation, in the second the
    // unsupported predicate sits deeper than false; both must still throw.
    EXPECT_THROW(Dbm::apply_guard(Dbm::top(), bad), NotImplemented);
  }
}

TEST(Dbm, ManagedFormForwards) {
  using M = Manage<Dbm>;
  // Checked at compile time: the wrapper has to satisfy the managed interface before any of it
  // runs.
  static_assert(ManagedLattice<M>);
  M::manager m;
  // The manager is passed to each call, and the result has to be the one the plain domain gives
  // for x >= 0.
  auto r = M::apply_guard(m, M::top(m), ge(var(X())));
  EXPECT_EQ(show(r.value), "dbm_x >= 0");
}

}  // namespace
}  // namespace tally
