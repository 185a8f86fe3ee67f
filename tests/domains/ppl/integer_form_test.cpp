/*
 * Pins down how linear text becomes constraints with exact integer coefficients, and how those
 * constraints are reduced, printed and sorted. Inputs are either text read by the shared test
 * helpers or forms built by hand as a list of terms plus a constant; a constraint compares that
 * sum with zero. The tests share one set of interned symbols, which has to exist before any text
 * is parsed, because the expected order of terms and of listed constraints rests on the order of
 * interning.
 */
#include "domains/ppl/integer_form.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../linear_text.hpp"

namespace tally::ppl {
namespace {

using test::expression_of;
using test::guard_of;
using K = IntegerConstraint::Kind;

// Interned in this order: x < y < z and i < j < k, whatever other tests of
// the same program intern first.
struct Names {
  // Default member initialisers run in declaration order, so the sequence written here is the
  // sequence of the add calls. Swapping x and y would upset the term orders expected below.
  Symbol x = Symbol::add("x"), y = Symbol::add("y"), z = Symbol::add("z"), i = Symbol::add("i"),
         j = Symbol::add("j"), k = Symbol::add("k");
};
// The local static is built on the first call and kept, so the names are added once however many
// tests call this.
const Names& n() {
  static const Names names;
  return names;
}

// Terms are stored exactly as given, without sorting, merging or dropping zeros. An expected value
// must therefore list its symbols in interning order with nonzero coefficients, or it will not
// equal a computed form.
IntegerForm form(std::vector<std::pair<Symbol, long>> terms, long constant) {
  IntegerForm f;
  for (auto [x, a] : terms) f.terms.emplace_back(x, mpz_class(a));
  f.constant = constant;
  return f;
}

// The constant follows a fixed "+ ", so a negative one reads "+ -5", and a form without terms is
// just "+ 5".
std::string text_of(const IntegerForm& f) {
  std::string s;
  for (const auto& [x, a] : f.terms) s += a.get_str() + "*" + Symbol::to_string(x) + " ";
  return s + "+ " + f.constant.get_str();
}

TEST(IntegerForm, LinearFormsScaledToIntegers) {
  // Called for its side effect: without it "y + x" could intern y first, and the row expecting x
  // before y would depend on which tests ran earlier.
  n();
  struct Case {
    const char* expression;
    const char* form;  // "" when not linear
    // The form equals the expression times this factor: 1/2x + 1/3 times 6 is 3x + 2. Fractions
    // are reduced first, so 2/4 counts as 1/2 and needs 2, not 4. The 0 in nonlinear rows is a
    // filler that is not compared.
    long factor;
  } cases[] = {
      {"2x - 3y + 4", "2*x -3*y + 4", 1},
      {"y + x", "1*x 1*y + 0", 1},
      {"5", "+ 5", 1},
      {"x - x + 1", "+ 1", 1},
      // Rational constants: the least common multiple of the denominators.
      {"1/2x + 1/3", "3*x + 2", 6},
      {"1/2x + 1/2y - 5/4", "2*x 2*y + -5", 4},
      {"2/4", "+ 1", 2},
      // Not linear in the variables.
      {"x*y + 1", "", 0},
      {"x/2", "", 0},
      {"a[i] + x", "", 0},
      {"? + x", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    auto r = scaled_linear_form(expression_of(c.expression));
    // Wrapping in std::string compares the characters; comparing the pointer with "" would test
    // addresses.
    if (std::string(c.form).empty()) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    // Fatal on purpose, since the next lines dereference r. It leaves the whole test, so later
    // rows do not run after a failure here.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(text_of(r->form), c.form);
    EXPECT_EQ(r->factor, c.factor);
  }
}

TEST(IntegerForm, CoefficientsBeyondMachineIntegersStayExact) {
  const Names& s = n();
  // Clearing the denominator 2^63 - 2 multiplies coefficients of 2^63 - 1, giving products near
  // 2^126 that no 64-bit integer holds.
  auto r = scaled_linear_form(expression_of("9223372036854775807x - 9223372036854775807y + 1/9223372036854775806"));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->form.terms.size(), 2u);
  EXPECT_EQ(r->form.terms[0].first, s.x);
  // (2^63 - 1)·(2^63 - 2), and the constant 1.
  EXPECT_EQ(r->form.terms[0].second.get_str(), "85070591730234615838173535747377725442");
  EXPECT_EQ(r->form.terms[1].second.get_str(), "-85070591730234615838173535747377725442");
  EXPECT_EQ(r->form.constant, 1);
  EXPECT_EQ(r->factor.get_str(), "9223372036854775806");
}

TEST(IntegerForm, TighteningOverTheIntegers) {
  const Names& s = n();
  using St = Tightened::Status;
  struct Case {
    IntegerConstraint in;
    St status;
    // Compared just for rows whose status is Constraint; the other rows leave it default-built.
    IntegerConstraint out;
  } cases[] = {
      // >= 0 divided by the gcd, its constant rounded down.
      {{K::GreaterEq, form({{s.x, 2}}, -1)}, St::Constraint, {K::GreaterEq, form({{s.x, 1}}, -1)}},
      {{K::GreaterEq, form({{s.x, 2}}, 1)}, St::Constraint, {K::GreaterEq, form({{s.x, 1}}, 0)}},
      {{K::GreaterEq, form({{s.x, -2}}, -1)}, St::Constraint, {K::GreaterEq, form({{s.x, -1}}, -1)}},
      {{K::GreaterEq, form({{s.x, 4}, {s.y, -6}}, 7)}, St::Constraint, {K::GreaterEq, form({{s.x, 2}, {s.y, -3}}, 3)}},
      {{K::GreaterEq, form({{s.x, 1}, {s.y, -1}}, 0)}, St::Constraint, {K::GreaterEq, form({{s.x, 1}, {s.y, -1}}, 0)}},
      // An equality: divided when the gcd divides the constant, oriented.
      {{K::Equal, form({{s.x, -2}, {s.y, 4}}, -6)}, St::Constraint, {K::Equal, form({{s.x, 1}, {s.y, -2}}, 3)}},
      {{K::Equal, form({{s.x, 2}}, -1)}, St::Infeasible, {}},
      {{K::Equal, form({{s.x, 6}, {s.y, 9}}, 2)}, St::Infeasible, {}},
      // Without variables.
      {{K::GreaterEq, form({}, 3)}, St::Trivial, {}},
      {{K::GreaterEq, form({}, 0)}, St::Trivial, {}},
      {{K::GreaterEq, form({}, -1)}, St::Infeasible, {}},
      {{K::Equal, form({}, 0)}, St::Trivial, {}},
      {{K::Equal, form({}, 2)}, St::Infeasible, {}},
  };
  // Rounding goes towards minus infinity: 2x - 1 >= 0 has gcd 2 and -1/2 becomes -1, giving x >=
  // 1. Truncating to 0 would wrongly admit x = 0. For equalities no rounding is possible: 6x + 9y
  // + 2 = 0 has gcd 3, which does not divide 2, so no integers solve it.
  for (const Case& c : cases) {
    SCOPED_TRACE(text_of(c.in.form));
    Tightened t = tighten(c.in);
    EXPECT_EQ(t.status, c.status);
    if (c.status == St::Constraint) {
      EXPECT_EQ(t.constraint, c.out) << text_of(t.constraint.form);
    }
  }
}

TEST(IntegerForm, ComparisonsBecomeIntegerConstraints) {
  const Names& s = n();
  // The guard text must be a single comparison, since comparison() is read from it directly. An
  // empty result means that the comparison is not linear.
  auto of = [](const char* text) { return comparison_constraints(guard_of(text).comparison()); };
  // x > y is x - y - 1 >= 0.
  auto gt = of("x > y");
  ASSERT_TRUE(gt.has_value());
  EXPECT_FALSE(gt->disjunction);
  ASSERT_EQ(gt->constraints.size(), 1u);
  EXPECT_EQ(gt->constraints[0], (IntegerConstraint{K::GreaterEq, form({{s.x, 1}, {s.y, -1}}, -1)}));
  // x <= 5/2 is 5 - 2x >= 0 (scaled), and 2x < 5 is 5 - 2x - 1 >= 0.
  EXPECT_EQ(of("x <= 5/2")->constraints[0], (IntegerConstraint{K::GreaterEq, form({{s.x, -2}}, 5)}));
  // The strict bound costs 1 after scaling, so 5 - 2x becomes 4 - 2x. The common factor 2 stays,
  // which shows that dividing by the gcd is left to tighten.
  EXPECT_EQ(of("2x < 5")->constraints[0], (IntegerConstraint{K::GreaterEq, form({{s.x, -2}}, 4)}));
  EXPECT_EQ(of("x = y + 1")->constraints[0], (IntegerConstraint{K::Equal, form({{s.x, 1}, {s.y, -1}}, -1)}));
  // x <> y: x - y <= -1 or x - y >= 1.
  auto ne = of("x != y");
  ASSERT_TRUE(ne.has_value());
  // The flag decides how the list is read. Taken as a conjunction, the two constraints below would
  // contradict each other and describe no point at all.
  EXPECT_TRUE(ne->disjunction);
  ASSERT_EQ(ne->constraints.size(), 2u);
  EXPECT_EQ(ne->constraints[0], (IntegerConstraint{K::GreaterEq, form({{s.x, -1}, {s.y, 1}}, -1)}));
  EXPECT_EQ(ne->constraints[1], (IntegerConstraint{K::GreaterEq, form({{s.x, 1}, {s.y, -1}}, -1)}));
  EXPECT_FALSE(of("x*y >= 1").has_value());
  EXPECT_FALSE(of("a[x] = 1").has_value());
}

TEST(IntegerForm, PrintedForm) {
  const Names& s = n();
  struct Case {
    IntegerConstraint c;
    const char* text;
  } cases[] = {
      {{K::GreaterEq, form({{s.x, 1}}, -3)}, "x >= 3"},
      {{K::GreaterEq, form({{s.x, 1}}, 3)}, "x >= -3"},
      {{K::GreaterEq, form({{s.x, 1}}, 0)}, "x >= 0"},
      {{K::GreaterEq, form({{s.x, -1}}, 3)}, "3 >= x"},
      {{K::GreaterEq, form({{s.x, -1}}, -3)}, "-3 >= x"},
      {{K::GreaterEq, form({{s.x, -1}, {s.y, -1}}, 202)}, "202 >= x + y"},
      {{K::GreaterEq, form({{s.x, -1}, {s.y, -1}}, -3)}, "-3 >= x + y"},
      {{K::GreaterEq, form({{s.x, -1}, {s.y, 1}}, 3)}, "y >= x - 3"},
      {{K::GreaterEq, form({{s.x, -1}, {s.y, 1}}, -3)}, "y >= x + 3"},
      {{K::GreaterEq, form({{s.x, 1}, {s.y, 2}, {s.z, -1}}, 0)}, "x + 2y >= z"},
      {{K::GreaterEq, form({{s.x, -4}, {s.y, 1}, {s.z, 1}}, 0)}, "y + z >= 4x"},
      {{K::Equal, form({{s.x, 1}}, -10)}, "x = 10"},
      {{K::Equal, form({{s.x, 1}}, 10)}, "x = -10"},
      {{K::Equal, form({{s.x, 1}, {s.y, -1}}, -3)}, "x = y + 3"},
      {{K::Equal, form({{s.x, 1}, {s.y, 1}}, -4)}, "x + y = 4"},
      {{K::Equal, form({{s.i, 1}, {s.j, 2}, {s.k, -4}}, 0)}, "i + 2j = 4k"},
  };
  // Negative terms change sides so that printed coefficients are positive: -x + y + 3 >= 0 reads y
  // >= x - 3. A side left without variables holds the constant alone, as in 202 >= x + y.
  for (const Case& c : cases) EXPECT_EQ(constraint_text(c.c), c.text);
}

TEST(IntegerForm, ListingOrder) {
  const Names& s = n();
  // Sorted: by the variables, then equalities, then lower bounds first.
  std::vector<IntegerConstraint> sorted = {
      {K::Equal, form({{s.x, 1}}, -2)},
      {K::GreaterEq, form({{s.x, 1}}, 0)},
      {K::GreaterEq, form({{s.x, -1}}, 10)},
      {K::GreaterEq, form({{s.x, 1}, {s.y, -1}}, 0)},
      {K::GreaterEq, form({{s.x, 1}, {s.y, 1}}, 0)},
      {K::GreaterEq, form({{s.x, -1}, {s.y, 1}}, 0)},
      {K::GreaterEq, form({{s.x, 1}, {s.y, 1}, {s.z, 1}}, 0)},
      {K::GreaterEq, form({{s.x, 1}, {s.z, 1}}, 0)},
      {K::GreaterEq, form({{s.y, 1}}, 0)},
  };
  // Each pair is tried both ways and each entry against itself, where the answer must be false, as
  // a sort needs from a strict order. Variable lists compare like words, a prefix first: x, then x
  // y, then x y z, then x z, then y.
  for (std::size_t a = 0; a < sorted.size(); ++a)
    for (std::size_t b = 0; b < sorted.size(); ++b)
      EXPECT_EQ(constraint_order(sorted[a], sorted[b]), a < b) << a << " " << b;
}

}  // namespace
}  // namespace tally::ppl
