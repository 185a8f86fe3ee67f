/*
 * Checks the conversion of front-end expression, formula and command trees into a canonical linear
 * form: a sum of coefficient and term pairs plus a constant, with comparisons rewritten against
 * zero. Small helpers build the input trees, convert them and print the result, so many tests are
 * tables of trees and expected texts. Expected term order follows the order in which the shared
 * names are interned, so tests obtain their symbols through one common instance. Later tests cover
 * arithmetic, solving, substitution, total orders, overflow and nesting depth. The last ones
 * compare the prediction that a conversion cannot fail with what the conversion really does.
 */
#include "foundations/linear_expression.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/depth_guard.hpp"
#include "support/large_stack.hpp"

namespace tally {
namespace {

using LE = LinearExpression<StdIdentificator>;
using E = Expression;  // the front ends' trees over symbols
using F = Formula;
using C = Comparison;

// Names are interned in this order, so x < y < z < t < i as identifiers.
struct Names {
  // Member initialisers run in declaration order, so reordering these members changes the
  // interning order and with it the term order in the expected texts.
  Symbol x = Symbol::add("lin_x");
  Symbol y = Symbol::add("lin_y");
  Symbol z = Symbol::add("lin_z");
  Symbol t = Symbol::add("lin_t");
  Symbol i = Symbol::add("lin_i");
  Symbol p = Symbol::add("lin_p");
  Symbol q = Symbol::add("lin_q");
};
const Names& names() {
  // Built on the first call and kept for the rest of the run, so the symbols are interned together
  // and in one fixed order, whichever test runs first.
  static const Names n;
  return n;
}

E x() { return E::var(names().x); }
E y() { return E::var(names().y); }
E z() { return E::var(names().z); }
E n(std::int64_t k) { return E::integer(k); }
E half() { return E::constant(Const::rational(Rational::make(1, 2))); }
E cell(E index) { return E::array(names().t, std::move(index)); }
// These operators let tests write trees in ordinary notation. C++ precedence and left association
// shape the tree, so x() + y() - x() is built as (x + y) - x.
E operator+(E a, E b) { return make_plus(std::move(a), std::move(b)); }
E operator-(E a, E b) { return make_minus(std::move(a), std::move(b)); }
E operator*(E a, E b) { return make_mul(std::move(a), std::move(b)); }
E operator/(E a, E b) { return make_div(std::move(a), std::move(b)); }
E operator-(E a) { return make_neg(std::move(a)); }

// Printed texts use the names without their prefix.
std::string strip(std::string s) {
  // Removes one occurrence per pass and searches again until none is left. The 4 is the length of
  // "lin_" and has to change along with that prefix.
  for (std::size_t k; (k = s.find("lin_")) != std::string::npos;) s.erase(k, 4);
  return s;
}
std::string show(const LE::Expression& e) {
  return strip(sprintf("%a", [](Formatter& f, const LE::Expression& v) { LE::print_expression(f, v); }, e));
}
std::string show(const LE::Formula& g) {
  return strip(sprintf("%a", [](Formatter& f, const LE::Formula& v) { LE::print_formula(f, v); }, g));
}

LE::Expression lx() { return LE::Expression::variable(names().x); }
LE::Expression ly() { return LE::Expression::variable(names().y); }
LE::Expression conv(const E& e) { return LE::from_expression(e); }

TEST(LinearExpression, ConversionsGiveCanonicalFormsAndPrint) {
  struct Case {
    const char* what;
    E input;
    const char* printed;
  };
  // Within a sum, products come before array elements and those before variables, so x + t[i] + x
  // * y prints as "x * y+t[i]+x". Coefficients of single-term factors move outward: (2 * x) * (3 *
  // y) has coefficient 6. A literal 0 factor removes the whole product, even with an unknown
  // inside, while (x - x) * y stays a product whose left side is the constant 0.
  const Case cases[] = {
      {"like terms cancel", x() + y() - x(), "y"},
      {"everything cancels", x() - x(), "0"},
      {"repeated term", x() + x() + x(), "3*x"},
      {"terms in symbol order", n(2) * x() - y() + n(3), "2*x-y+3"},
      {"terms sorted whatever their order", y() * n(-1) + n(3) + x() * n(2), "2*x-y+3"},
      {"negation", -x(), "-x"},
      {"negative constant", x() - n(3), "x-3"},
      {"product, array element, variable", x() + cell(E::var(names().i)) + x() * y(), "x * y+t[i]+x"},
      {"constant factor distributes", n(3) * (x() + n(1)), "3*x+3"},
      {"constant factor on the right", (x() - n(1)) * n(-2), "-2*x+2"},
      {"product of sums is kept", (x() + n(1)) * y(), "(x+1) * y"},
      {"zero factor", n(0) * (x() + E::unknown()), "0"},
      {"cancelled side is not a zero factor", (x() - x()) * y(), "0 * y"},
      {"single terms lend their coefficients", (n(2) * x()) * (n(3) * y()), "6*x * y"},
      {"negated product", -(x() * y()), "-(x * y)"},
      {"scaled product", n(2) * (x() * y()) + x(), "2*x * y+x"},
      {"products nest without parentheses", x() * (y() * z()), "x * y * z"},
      {"quotient is kept", x() / n(2), "x / 2"},
      {"quotient of constants is kept", n(6) / n(3), "6 / 3"},
      {"quotients on the right nest", x() / (y() / z()), "x / (y / z)"},
      {"sum inside a quotient", (x() + y()) / n(2) - z(), "(x+y) / 2-z"},
      {"rational coefficient", half() * x() + n(1), "1/2*x+1"},
      {"negative rational coefficient", x() - half() * y(), "x-1/2*y"},
      {"subscripts have no blanks", cell(x() * y() + n(1)), "t[x*y+1]"},
      {"unknowns never merge", x() + E::unknown() - E::unknown(), "x+?-?"},
      {"nor do terms that mention them", (E::unknown() * x()) - (E::unknown() * x()), "? * x-? * x"},
      {"least integer constant", x() + n(std::numeric_limits<std::int64_t>::min()), "x-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(conv(c.input)), c.printed) << c.what;
}

TEST(LinearExpression, CanonicalShapes) {
  // A single term with coefficient 1 and constant part 0 is represented by the term itself rather
  // than by a sum, so as_value() is not null here.
  LE::Expression y_only = conv(x() + y() - x());
  ASSERT_NE(y_only.as_value(), nullptr);
  EXPECT_TRUE(y_only.as_value()->is_variable());
  EXPECT_EQ(y_only.as_value()->name(), names().y);

  LE::Expression zero = conv(x() - x());
  ASSERT_TRUE(zero.is_value() && zero.as_value()->is_const());
  EXPECT_EQ(*zero.as_value()->as_const(), Const::integer(0));

  // A coefficient other than 1 needs the sum form even for a single term, with the constant part
  // held as an explicit 0.
  LE::Expression three_x = conv(x() + x() + x());
  ASSERT_NE(three_x.as_sum(), nullptr);
  ASSERT_EQ(three_x.as_sum()->terms().size(), 1u);
  EXPECT_EQ(three_x.as_sum()->terms()[0].coefficient, Const::integer(3));
  EXPECT_EQ(three_x.as_sum()->terms()[0].term, lx());
  EXPECT_EQ(three_x.as_sum()->constant(), Const::integer(0));

  // A rational factor makes the constant part rational, and it stays so.
  LE::Expression r = conv(half() * x() + n(1));
  ASSERT_NE(r.as_sum(), nullptr);
  EXPECT_EQ(r.as_sum()->terms()[0].coefficient, Const::rational(Rational::make(1, 2)));
  EXPECT_EQ(r.as_sum()->constant(), Const::rational(Rational::make(1, 1)));

  // The left operand of a product whose terms cancelled is the constant 0.
  LE::Expression p = conv((x() - x()) * y());
  ASSERT_TRUE(p.is_mul());
  EXPECT_EQ(p.left(), LE::Expression::integer(0));
  EXPECT_EQ(p.right(), ly());

  // Products are not reordered: x·y and y·x are different terms.
  EXPECT_EQ(show(conv(x() * y() + y() * x())), "x * y+y * x");
  // With the same operand order the products are equal terms, so their coefficients add up to 2.
  EXPECT_EQ(show(conv(x() * y() + x() * y())), "2*x * y");

  // Integer 2 and Rational 2/1 differ.
  EXPECT_FALSE(LE::Expression::integer(2) == LE::Expression::constant(Const::rational(Rational::make(2, 1))));
}

TEST(LinearExpression, ComparisonsAndFormulas) {
  auto cmp = [](C c) { return F::comparison(std::move(c)); };
  F p = F::predicate(names().p);
  F q = F::predicate(names().q);
  struct Case {
    const char* what;
    F input;
    const char* printed;
  };
  // A comparison is stored as left side minus right side against zero. Negating it swaps the sides
  // and flips strictness: the negation of x >= y is y - x > 0, printed "-x+y > 0". Implication
  // becomes "not p or r", and negation moves inward through and/or until it reaches a comparison,
  // a constant or a predicate, and on a predicate it stays as " not ". An or nested on the left of
  // another or keeps its parentheses.
  const Case cases[] = {
      {"equality", cmp(C::eq(x(), n(0))), "x = 0"},
      {"difference of the sides", cmp(C::greater_eq(x() + n(1), y())), "x-y+1 >= 0"},
      {"disequality", cmp(C::neq(x(), y())), "x-y <> 0"},
      {"strict", cmp(C::greater(x(), y())), "x-y > 0"},
      {"negated >= swaps the sides", F::make_not(cmp(C::greater_eq(x(), y()))), "-x+y > 0"},
      {"negated >", F::make_not(cmp(C::greater(x(), y()))), "-x+y >= 0"},
      {"negated =", F::make_not(cmp(C::eq(x(), y()))), "-x+y <> 0"},
      {"negated <>", F::make_not(cmp(C::neq(x(), y()))), "-x+y = 0"},
      {"implication", F::make_imply(p, cmp(C::eq(x(), n(0)))), " not  p or x = 0"},
      {"negated implication", F::make_not(F::make_imply(p, q)), "p and  not  q"},
      {"de Morgan", F::make_not(F::make_and(p, F::make_or(q, F::make_true()))), " not  p or  not  q and false"},
      {"double negation", F::make_not(F::make_not(p)), "p"},
      {"negated false", F::make_not(F::make_false()), "true"},
      {"or under and", F::make_and(F::make_or(p, q), p), "(p or q) and p"},
      {"and under or", F::make_or(F::make_and(p, q), p), "p and q or p"},
      {"or under or", F::make_or(F::make_or(p, q), p), "(p or q) or p"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(LE::Guard::from_guard(c.input)), c.printed) << c.what;

  LE::Formula g = LE::from_formula(F::make_not(cmp(C::greater_eq(x(), y()))));
  ASSERT_EQ(g.kind(), LE::FormulaKind::Comparison);
  // Positive is the strict kind, as opposed to the one that also admits zero. The expected
  // expression y - x is built directly with minus to confirm that the sides were swapped.
  EXPECT_EQ(g.comparison().kind(), LE::ComparisonKind::Positive);
  EXPECT_EQ(g.comparison().expression(), LE::minus(ly(), lx()));

  LE::Formula h = LE::from_formula(F::make_imply(p, cmp(C::eq(x(), n(0)))));
  ASSERT_EQ(h.kind(), LE::FormulaKind::Or);
  ASSERT_EQ(h.left().kind(), LE::FormulaKind::Not);
  EXPECT_EQ(h.left().operand(), LE::Formula::make_predicate(names().p));
  EXPECT_EQ(h.right(), LE::Formula::make_comparison(LE::Comparison::nul(lx())));
}

TEST(LinearExpression, Commands) {
  LE::command c = LE::Command::from_command(Command::numerical(Value::var(names().x), x() + n(1) + x()));
  const auto* a = c.get_if<LE::command::NumericalAssign>();
  // get_if gives null when the command is of another kind, so this assertion has to come before a
  // is dereferenced.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->value, LE::Value::variable(names().x));
  EXPECT_EQ(show(a->expression), "2*x+1");

  LE::command b = LE::Command::from_command(
      Command::boolean(Value::var(names().p), F::make_not(F::predicate(names().q))));
  const auto* ba = b.get_if<LE::command::BooleanAssign>();
  ASSERT_NE(ba, nullptr);
  EXPECT_EQ(show(ba->formula), " not  q");

  // The target's subscript is converted too.
  LE::command t = LE::Command::from_command(Command::numerical(Value::array(names().t, y() + y()), n(0)));
  EXPECT_EQ(strip(sprintf("%a", [](Formatter& f, const LE::Value& v) { LE::print_value(f, v); }, t.lhs())),
            "t[2*y]");
}

TEST(LinearExpression, Arithmetic) {
  // From here the operations act on forms that are already converted and must return canonical
  // forms again. Negating x - y + 1 flips both coefficients and the constant.
  LE::Expression e = conv(x() - y() + n(1));
  EXPECT_EQ(show(LE::invers(e)), "-x+y-1");
  EXPECT_EQ(show(LE::plus(conv(x() + n(1)), conv(y() - n(1)))), "x+y");
  // The merge interleaves terms by symbol order: x comes only from the right operand, and y occurs
  // in both, giving 1 + 1 = 2.
  EXPECT_EQ(show(LE::plus(conv(y() + n(2)), conv(x() + y()))), "x+2*y+2");
  EXPECT_EQ(show(LE::minus(conv(x() + y()), lx())), "y");
  EXPECT_EQ(LE::minus(e, e), LE::Expression::integer(0));
  // A negated product becomes a sum with coefficient -1 around the product, which prints with
  // parentheses.
  EXPECT_EQ(show(LE::invers(conv(x() * y()))), "-(x * y)");
  EXPECT_EQ(LE::invers(LE::invers(lx())), lx());
  EXPECT_EQ(show(LE::plus(LE::Expression::unknown(), LE::Expression::unknown())), "?+?");
}

TEST(LinearExpression, OverflowIsReportedNotWrapped) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The three cases overflow in different places: the constant part during conversion, the
  // coefficient when max * x and 2 * x merge, and the constant part when two finished forms are
  // added.
  EXPECT_THROW(conv(x() + n(max) + n(1)), Failure);
  EXPECT_THROW(conv(n(max) * x() + n(2) * x()), Failure);
  EXPECT_THROW(LE::plus(conv(x() + n(max)), conv(y() + n(1))), Failure);
}

TEST(LinearExpression, Solve) {
  auto vx = LE::Value::variable(names().x);
  auto vy = LE::Value::variable(names().y);
  // solve treats the expression as equal to zero and returns what the given value must be: x - y +
  // 1 = 0 gives y = x + 1.
  EXPECT_EQ(show(LE::solve(conv(x() - y() + n(1)), vy)), "x+1");
  // From 2 * x - y = 0 follows x = y / 2. The division is kept as a quotient node instead of
  // becoming the coefficient 1/2.
  LE::Expression r = LE::solve(conv(n(2) * x() - y()), vx);
  ASSERT_TRUE(r.is_div());
  EXPECT_EQ(r.left(), ly());
  EXPECT_EQ(r.right(), LE::Expression::integer(2));
  // When the unknown is one factor of a product, the other factor becomes the divisor: x * y = 3
  // gives 3 / y.
  EXPECT_EQ(show(LE::solve(conv(x() * y() - n(3)), vx)), "3 / y");
  EXPECT_EQ(show(LE::solve(lx(), vx)), "0");
  EXPECT_EQ(show(LE::solve(conv(n(3) - x()), vx)), "3");

  struct Failing {
    const char* what;
    E input;
  };
  // Solving needs the value in exactly one term and in one factor of that term. Occurrences under
  // a quotient or inside a subscript do not count as solvable, so those inputs end in ExitError as
  // well.
  const Failing failing[] = {
      {"in two places", x() + x() * y()},
      {"in both factors", x() * x()},
      {"absent", y() + n(1)},
      {"only under a quotient", x() / n(2) - y()},
      {"only in a subscript", cell(x()) + n(1)},
  };
  for (const Failing& c : failing) EXPECT_THROW(LE::solve(conv(c.input), vx), ExitError) << c.what;
}

TEST(LinearExpression, SubstituteTerm) {
  auto subst = [](const E& e, const LE::Expression& find, const E& replace) {
    return LE::substitute_term(conv(e), find, conv(replace));
  };
  // The replacement is merged into the surrounding sum, so its constant joins the existing one: (y
  // + 2) + 1 gives y + 3. With a coefficient it is scaled first: 2 * (y + 2) + 1 gives 2 * y + 5.
  EXPECT_EQ(show(subst(x() + n(1), lx(), y() + n(2))), "y+3");
  EXPECT_EQ(show(subst(n(2) * x() + n(1), lx(), y() + n(2))), "2*y+5");
  EXPECT_EQ(show(subst(x() + y(), lx(), y())), "2*y");
  // Replacement also reaches into subscripts and, in the next case, into the factors of a product.
  EXPECT_EQ(show(subst(cell(x()) + n(1), lx(), y())), "t[y]+1");
  EXPECT_EQ(show(subst(x() * y(), lx(), z())), "z * y");
  EXPECT_EQ(show(subst(x(), lx(), y() + n(2))), "y+2");

  // A constant replacing a term stays a term of the sum.
  LE::Expression five = subst(x() + n(1), lx(), n(5));
  EXPECT_EQ(show(five), "5+1");
  ASSERT_NE(five.as_sum(), nullptr);
  ASSERT_EQ(five.as_sum()->terms().size(), 1u);
  EXPECT_EQ(five.as_sum()->terms()[0].term, LE::Expression::integer(5));
  EXPECT_EQ(five.as_sum()->constant(), Const::integer(1));
}

TEST(LinearExpression, SymbolsInReverseWalkOrder) {
  const Names& s = names();
  using V = std::vector<Symbol>;
  // Symbols are listed last visited first, and repeats are kept. An array name is visited before
  // its subscript, so t[i] yields i and then t. Unknowns and constants contribute nothing.
  EXPECT_EQ(LE::get_symbols_from_numerical_expression(conv(x() + n(2) * y())), (V{s.y, s.x}));
  EXPECT_EQ(LE::get_symbols_from_numerical_expression(conv(cell(E::var(s.i)))), (V{s.i, s.t}));
  EXPECT_EQ(LE::get_symbols_from_numerical_expression(conv(x() * y() + x() + n(1))), (V{s.x, s.y, s.x}));
  EXPECT_EQ(LE::get_symbols_from_numerical_expression(conv(E::unknown() + n(1))), V{});
}

TEST(LinearExpression, Orders) {
  using X = LE::Expression;
  using V = LE::Value;
  auto r = [](std::int64_t a, std::int64_t b) { return Const::rational(Rational::make(a, b)); };
  // Each row is strictly smaller than the next.
  const std::vector<X> increasing = {
      X::mul(lx(), ly()),
      X::mul(ly(), lx()),
      X::div(lx(), ly()),
      X::sum({{Const::integer(1), lx()}}, Const::integer(0)),
      X::sum({{Const::integer(1), lx()}}, Const::integer(1)),
      X::sum({{Const::integer(1), lx()}, {Const::integer(1), ly()}}, Const::integer(0)),
      X::sum({{Const::integer(2), lx()}}, Const::integer(0)),
      X::array(names().x, X::integer(5)),
      X::array(names().y, X::integer(0)),
      lx(),
      ly(),
      X::integer(-3),
      X::integer(2),
      X::constant(r(-1, 2)),
      X::constant(r(2, 1)),
      X::unknown(),
  };
  // Checks all pairs in both directions, including each row with itself. Only the sign of the
  // result is compared, since the magnitude is unspecified. The kind of expression decides before
  // its content, so the integer 2 is below the rational -1/2. Sums compare their terms before
  // their constants: x + 1 is below x + y.
  for (std::size_t a = 0; a < increasing.size(); ++a) {
    for (std::size_t b = 0; b < increasing.size(); ++b) {
      int c = LE::compare_expression(increasing[a], increasing[b]);
      EXPECT_EQ((c > 0) - (c < 0), (a > b) - (a < b)) << show(increasing[a]) << " vs " << show(increasing[b]);
    }
  }
  EXPECT_EQ(LE::compare_value(V::unknown(), V::unknown()), 0);

  using K = LE::Comparison;
  EXPECT_LT(LE::compare_comparison(K::nul(lx()), K::nul(ly())), 0);
  EXPECT_GT(LE::compare_comparison(K::nul(ly()), K::nul(lx())), 0);
  // The kind outranks the expression: "y equals zero" sorts before "x differs from zero" although
  // x is smaller than y.
  EXPECT_LT(LE::compare_comparison(K::nul(ly()), K::not_nul(lx())), 0);
  EXPECT_LT(LE::compare_comparison(K::positive_nul(ly()), K::positive(lx())), 0);
  EXPECT_EQ(LE::compare_comparison(K::positive(lx()), K::positive(lx())), 0);

  using G = LE::Formula;
  G p = G::make_predicate(names().p);
  G q = G::make_predicate(names().q);
  const std::vector<G> formulas = {
      G::make_not(p),
      G::make_not(q),
      G::make_or(p, q),
      G::make_and(p, p),
      G::make_and(p, q),
      G::make_comparison(K::nul(lx())),
      p,
      q,
      G::make_true(),
      G::make_false(),
  };
  // Uses the same pairwise sign check as for expressions. Here too the kind comes first, with
  // negations lowest and the two constants highest, and true sorts below false.
  for (std::size_t a = 0; a < formulas.size(); ++a) {
    for (std::size_t b = 0; b < formulas.size(); ++b) {
      int c = LE::compare_formula(formulas[a], formulas[b]);
      EXPECT_EQ((c > 0) - (c < 0), (a > b) - (a < b)) << show(formulas[a]) << " vs " << show(formulas[b]);
    }
  }
}

// Identifiers of another component: names, ordered alphabetically.
struct NameId {
  using t = std::string;
  // Gives the set and map their order. It has to agree with compare below; both follow the
  // ordering of std::string.
  struct Less {
    bool operator()(const std::string& a, const std::string& b) const { return a < b; }
  };
  using SetteId = OrderedSet<std::string, Less>;
  template <class V>
  using MappeId = OrderedMap<std::string, V, Less>;
  // Drops the four characters of "lin_", so "lin_x" becomes "n_x". The symbol's text must have at
  // least four characters, because substr throws when the start lies past the end.
  static std::string from_symbol(Symbol s) { return "n_" + Symbol::to_string(s).substr(4); }
  static int compare(const std::string& a, const std::string& b) { return a.compare(b); }
  static void print(Formatter& f, const std::string& s) { f.print_string(s); }
};

TEST(LinearExpression, OtherIdentifiersOrderAndPrintTheirOwnWay) {
  using NE = LinearExpression<NameId>;
  // y is interned after x but "n_t" < "n_x" < "n_y" alphabetically.
  NE::Expression e = NE::from_expression(y() + x() + cell(y()));
  EXPECT_EQ(sprintf("%a", [](Formatter& f, const NE::Expression& v) { NE::print_expression(f, v); }, e),
            "n_t[n_y]+n_x+n_y");
  // The sum t[y] + x + y is walked as t, y, x, y, and the list is the reverse of that.
  EXPECT_EQ(NE::get_symbols_from_numerical_expression(e), (std::vector<std::string>{"n_y", "n_x", "n_y", "n_t"}));

  using SE = PExpression<std::string>;
  // Trees over plain strings are accepted directly and their names are kept unchanged, without the
  // "n_" that from_symbol adds. Here b cancels and leaves a alone.
  NE::Expression s = NE::from_symbolic_expression(make_minus(make_plus(SE::var("b"), SE::var("a")), SE::var("b")));
  EXPECT_EQ(s, NE::Expression::variable("a"));
}

TEST(LinearExpression, DeepInputEndsAsStackOverflow) {
#if TALLY_SANITIZED
  // AddressSanitizer cannot clean up after an exception thrown from more than
  // 64 MB down the stack and reports false stack overflows.
  GTEST_SKIP() << "exception thrown too deep for AddressSanitizer";
#endif
  // The large stack leaves room for the depth guard to trip before the real stack runs out. The
  // lambda catches the exception itself and reports through its return value, where 1 means
  // StackOverflow was thrown.
  int outcome = run_with_large_stack([] {
    E deep = x();
    for (std::size_t k = 0; k < DepthGuard::kLimit + 10; ++k) deep = -deep;
    try {
      conv(deep);
    } catch (const StackOverflow&) {
      return 1;
    }
    return 0;
  });
  EXPECT_EQ(outcome, 1);

  // Subscripts nested past the limit, built directly: the walks over them
  // end as StackOverflow too.
  outcome = run_with_large_stack([] {
    auto nest = [] {
      LE::Expression e = lx();
      for (std::size_t k = 0; k < DepthGuard::kLimit + 10; ++k) e = LE::Expression::array(names().t, e);
      return e;
    };
    // The two chains are built separately with equal content, so no early difference can end the
    // comparison before it gets too deep.
    LE::Expression a = nest(), b = nest();
    int overflows = 0;
    // Each walk has its own try block, so one that overflows does not prevent the next from
    // running. An outcome of 3 therefore means that all three overflowed.
    auto count = [&](auto&& walk) {
      try {
        walk();
      } catch (const StackOverflow&) {
        ++overflows;
      }
    };
    count([&] { LE::compare_expression(a, b); });
    count([&] { show(a); });
    count([&] { LE::get_symbols_from_numerical_expression(a); });
    return overflows;
  });
  EXPECT_EQ(outcome, 3);
}

TEST(LinearExpression, DeepInputWithinTheLimit) {
  // Converted, compared, printed and freed without exhausting the stack.
  int outcome = run_with_large_stack([] {
    E deep = x();
    const E factor = y() + n(1);
    // The tree leans left and gains one level per round. Since the right factor is a sum, every
    // level stays a product in the converted form.
    for (int k = 0; k < 50000; ++k) deep = deep * factor;
    LE::Expression a = conv(deep);
    LE::Expression b = conv(deep);
    std::string text = show(a);
    // Each factor prints as "(y+1)", which is five characters, so 50000 * 5 is a lower bound on
    // the text length before counting the operators between factors.
    return LE::compare_expression(a, b) == 0 && a == b && text.size() > 50000 * 5 ? 1 : 0;
  });
  EXPECT_EQ(outcome, 1);
}

TEST(LinearExpression, LongSumsMergeInOrder) {
  // x1 + ... + xn + xn + ... + x1 = 2·x1 + ... + 2·xn.
  std::vector<Symbol> vars;
  // Interning in this loop fixes the expected order, so "lin_sum_10" comes after "lin_sum_9"
  // although it sorts earlier as text.
  for (int k = 0; k < 500; ++k) vars.push_back(Symbol::add("lin_sum_" + std::to_string(k)));
  E sum = n(0);
  for (const Symbol& s : vars) sum = sum + E::var(s);
  for (auto it = vars.rbegin(); it != vars.rend(); ++it) sum = sum + E::var(*it);
  LE::Expression e = conv(sum);
  ASSERT_NE(e.as_sum(), nullptr);
  ASSERT_EQ(e.as_sum()->terms().size(), vars.size());
  for (std::size_t k = 0; k < vars.size(); ++k) {
    EXPECT_EQ(e.as_sum()->terms()[k].coefficient, Const::integer(2));
    EXPECT_EQ(e.as_sum()->terms()[k].term, LE::Expression::variable(vars[k]));
  }
  // All 500 terms cancel, and the result must collapse to the plain constant 0 rather than a sum
  // without terms.
  EXPECT_EQ(LE::minus(e, e), LE::Expression::integer(0));
}

// Whether the conversion of a guard or command can fail is decided without
// converting it; "cannot fail" must never be said of one that fails.
bool conversion_fails(const F& g) {
  try {
    LE::Guard::from_guard(g);
    return false;
  } catch (const Error&) {
    // Only Error counts as a failed conversion; an exception of an unrelated type passes through
    // and fails the test.
    return true;
  }
}
bool conversion_fails(const Command& c) {
  try {
    LE::Command::from_command(c);
    return false;
  } catch (const Error&) {
    return true;
  }
}

F ge(E a, E b) { return F::comparison(C::greater_eq(std::move(a), std::move(b))); }

TEST(LinearExpression, ConversionsThatCannotFail) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // One factor of 2^40 fits easily in 64 bits, but big * big is 2^80 and does not.
  const std::int64_t big = std::int64_t{1} << 40;
  E deep = x();
  // The chain is 2000 additions deep and its coefficient reaches just 2001, so it converts without
  // trouble even though cannot_fail declines to promise it.
  for (int k = 0; k < 2000; ++k) deep = deep + x();
  struct Case {
    const char* what;
    F guard;
    bool cannot_fail;  // what the test says
    bool fails;        // what the conversion does
  };
  // The two flags are independent. False with false is allowed, because the prediction may decline
  // a guard that does convert: big * x - big * x cancels to 0 and is still not promised. True with
  // true must not occur. Constants in separate comparisons are judged apart, so two large ones in
  // different comparisons remain acceptable.
  const Case cases[] = {
      {"small constants", F::make_and(ge(n(3) * x() + n(4), y() - half()), F::make_not(ge(x(), n(-7)))), true, false},
      {"large constants in separate comparisons", F::make_and(ge(x(), n(big)), ge(n(-big) * y(), n(1))), true, false},
      {"a sum that leaves the range", ge(x() + n(max) + n(1), n(0)), false, true},
      {"a product that leaves the range", ge(n(big) * n(big) * x(), n(0)), false, true},
      {"large constants that stay in range", ge(n(big) * x() - n(big) * x(), n(0)), false, false},
      // x - min has no 64-bit constant.
      {"the most negative constant", ge(x(), n(std::numeric_limits<std::int64_t>::min())), false, true},
      {"a deep tree", ge(deep, n(0)), false, false},
      {"a subscript with large constants", ge(cell(n(big) * n(big)), n(1)), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LE::Guard::cannot_fail(c.guard), c.cannot_fail) << c.what;
    EXPECT_EQ(conversion_fails(c.guard), c.fails) << c.what;
  }
  // Commands: the assigned cell's subscript and the value are each a unit.
  const Command fine = Command::numerical(Value::array(names().t, n(big) + x()), n(big) * y());
  // Just the subscript overflows here, as the assigned value is a plain y, so the refusal has to
  // come from examining the target cell.
  const Command cell_overflow = Command::numerical(Value::array(names().t, n(big) * n(big) * x()), y());
  // Each product fits by itself; the overflow appears when the like terms merge and the
  // coefficient becomes max + 2.
  const Command value_overflow = Command::numerical(Value::var(names().x), n(max) * x() + n(2) * x());
  EXPECT_TRUE(LE::Command::cannot_fail(fine));
  EXPECT_FALSE(conversion_fails(fine));
  EXPECT_FALSE(LE::Command::cannot_fail(cell_overflow));
  EXPECT_TRUE(conversion_fails(cell_overflow));
  EXPECT_FALSE(LE::Command::cannot_fail(value_overflow));
  EXPECT_TRUE(conversion_fails(value_overflow));
}

TEST(LinearExpression, ConversionsSaidNotToFailNeverFail) {
  // Random comparisons whose constants are sometimes near the ends of the
  // range: every one said not to fail converts, and most small ones are said
  // not to fail.
  std::mt19937_64 rng(42);
  const std::int64_t scales[] = {1, 7, 1000, std::int64_t{1} << 20, std::int64_t{1} << 31, std::int64_t{1} << 62};
  auto constant = [&]() -> E {
    std::int64_t scale = scales[rng() % std::size(scales)];
    // The value lies between 1 and scale, so zero does not occur and a scale of 1 always gives 1.
    // About one constant in five becomes a rational, with a denominator from 1 to 9.
    std::int64_t v = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(scale)) + 1;
    if (rng() % 5 == 0) return E::constant(Const::rational(Rational::make(v, 1 + static_cast<std::int64_t>(rng() % 9))));
    return n(rng() % 2 ? v : -v);
  };
  // A std::function is used because the lambda calls itself. At depth 0 only the three leaf cases
  // can be picked, which bounds the recursion.
  std::function<E(int)> expr = [&](int depth) -> E {
    int pick = static_cast<int>(rng() % (depth > 0 ? 8 : 3));
    switch (pick) {
      case 0: return constant();
      case 1: return x();
      case 2: return y();
      // C++ leaves the evaluation order of the two operands open, so the same seed may produce
      // different trees with different compilers.
      case 3: return expr(depth - 1) + expr(depth - 1);
      case 4: return expr(depth - 1) - expr(depth - 1);
      case 5: return expr(depth - 1) * expr(depth - 1);
      case 6: return -expr(depth - 1);
      default: return cell(expr(depth - 1));
    }
  };
  int said_safe = 0, failed = 0;
  for (int round = 0; round < 3000; ++round) {
    F g = ge(expr(4), expr(3));
    // About a third of the guards gain a negated second comparison, so disjunction and negation
    // are covered as well.
    if (rng() % 3 == 0) g = F::make_or(g, F::make_not(ge(expr(2), constant())));
    bool safe = LE::Guard::cannot_fail(g);
    bool fails = conversion_fails(g);
    said_safe += safe;
    failed += fails;
    // Checks one direction only: a guard said not to fail must convert. Declining one that would
    // convert is permitted.
    EXPECT_FALSE(safe && fails) << round;
    const Command c = Command::numerical(Value::array(names().t, expr(2)), expr(4));
    EXPECT_FALSE(LE::Command::cannot_fail(c) && conversion_fails(c)) << round;
  }
  // Both kinds occur, so the check above is not vacuous.
  EXPECT_GT(said_safe, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace tally
