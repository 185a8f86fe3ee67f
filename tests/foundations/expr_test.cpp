/*
 * Exercises expression, formula and command trees: printing, structural equality, renaming, value
 * rewriting, ordering and very deep nesting. Small builders intern names as symbols and wrap them
 * into trees, and the show overloads send a tree through the matching StdExpression printer, so
 * many tests simply compare text. The ordering tests go through lists already written in the
 * expected order and compare every pair. The two depth tests cover different promises: freeing a
 * tree must work at a depth where recursion could not, while recursive walks must stop with
 * StackOverflow.
 */
#include "foundations/expr.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/symbolic_expression.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"
#include "support/large_stack.hpp"

namespace tally {
namespace {

using E = Expression;
using F = Formula;

E var(const char* n) { return E::var(Symbol::add(n)); }
E num(std::int64_t i) { return E::integer(i); }
E idx(const char* t, E i) { return E::array(Symbol::add(t), std::move(i)); }
F pred(const char* n) { return F::predicate(Symbol::add(n)); }
F cmp(Comparison c) { return F::comparison(std::move(c)); }

// "%a" takes a printer and its argument, so each overload only has to pick the printer for its
// type.
std::string show(const E& e) { return sprintf("%a", &StdExpression::print_expression, e); }
std::string show(const F& f) { return sprintf("%a", &StdExpression::print_formula, f); }
std::string show(const Comparison& c) { return sprintf("%a", &StdExpression::print_comparison, c); }
std::string show(const std::vector<Command>& cs) { return sprintf("%a", &StdExpression::print_commands, cs); }

TEST(ExprPrinting, ArithmeticPriorities) {
  const E a = var("a"), b = var("b"), c = var("c"), x = var("x"), y = var("y"), i = var("i");
  struct Case {
    E e;
    const char* text;
  };
  // Parentheses depend on the tree's shape and on the operators' priorities. A right operand of +
  // or * loses them where the value stays the same: a + (b + c) prints like (a + b) + c, so the
  // text does not identify the tree. A right operand of - or / keeps them, because a - (b - c) and
  // a - b - c are different numbers. Inside an index the compact formats apply, giving t[i+1] and
  // t[-i] where the top level would print i + 1 and - i.
  const Case cases[] = {
      {make_minus(make_minus(a, b), c), "a - b - c"},
      {make_minus(a, make_minus(b, c)), "a - (b - c)"},
      {make_plus(a, make_plus(b, c)), "a + b + c"},
      {make_plus(make_plus(a, b), c), "a + b + c"},
      {make_plus(a, make_minus(b, c)), "a + b - c"},
      {make_minus(a, make_plus(b, c)), "a - (b + c)"},
      {make_mul(make_plus(a, b), c), "(a + b) * c"},
      {make_mul(a, make_minus(b, c)), "a * (b - c)"},
      {make_plus(make_mul(a, b), make_div(b, c)), "a * b + b / c"},
      {make_div(a, make_div(b, c)), "a / (b / c)"},
      {make_div(make_div(a, b), c), "a / b / c"},
      {make_mul(a, make_div(b, c)), "a * b / c"},
      {make_div(a, make_mul(b, c)), "a / (b * c)"},
      {make_div(make_mul(a, b), c), "a * b / c"},
      {make_neg(x), "- x"},
      {make_neg(make_plus(a, b)), "- (a + b)"},
      {make_neg(make_mul(a, b)), "- (a * b)"},
      {make_neg(make_neg(x)), "- - x"},
      {make_plus(make_neg(a), b), "- a + b"},
      {make_minus(a, make_neg(b)), "a - - b"},
      {make_minus(x, make_plus(y, num(1))), "x - (y + 1)"},
      {make_plus(x, make_minus(y, num(1))), "x + y - 1"},
      {idx("t", make_plus(i, num(1))), "t[i+1]"},
      {idx("t", make_neg(i)), "t[-i]"},
      {make_plus(idx("t", make_minus(i, num(1))), x), "t[i-1] + x"},
      {idx("t", make_mul(idx("u", make_plus(i, num(1))), make_minus(i, num(2)))), "t[u[i+1]*(i-2)]"},
      {num(-3), "-3"},
      {E::constant(Const::rational(Rational::make(1, 2))), "1/2"},
      {make_plus(x, E::unknown()), "x + ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(c.e), c.text);
}

TEST(ExprPrinting, CallersChooseTheFormatsAndPriority) {
  const E a = var("a"), b = var("b");
  auto pid = [](Formatter& f, const Symbol& s) { Symbol::print(f, s); };
  // The last argument is the priority of the surrounding context. At 2 a subtraction needs
  // parentheses, and the compact formats drop the spaces of both operators, so a - - b becomes
  // (a--b).
  std::string text = sprintf("%t", [&](Formatter& f) {
    print_expression_with(f, pid, make_minus(a, make_neg(b)), compact_binop_format, compact_unop_format, 2);
  });
  EXPECT_EQ(text, "(a--b)");
}

TEST(ExprPrinting, ComparisonsAndFormulas) {
  const E x = var("x"), y = var("y");
  const F a = pred("a"), b = pred("b"), c = pred("c"), p = pred("p");
  EXPECT_EQ(show(Comparison::greater_eq(make_plus(x, num(1)), y)), "x + 1 >= y");
  EXPECT_EQ(show(Comparison::eq(x, y)), "x = y");
  EXPECT_EQ(show(Comparison::neq(x, make_minus(y, x))), "x <> y - x");
  EXPECT_EQ(show(Comparison::greater(x, num(0))), "x > 0");
  struct Case {
    F f;
    const char* text;
  };
  // Nested ands print flat, but an or inside an or keeps its parentheses on either side, so the
  // grouping stays visible. The blanks around "not" are part of the expected text, one before and
  // two after, which leaves three between the words of a double negation.
  const Case cases[] = {
      {F::make_or(F::make_or(a, b), c), "(a or b) or c"},
      {F::make_or(a, F::make_or(b, c)), "a or (b or c)"},
      {F::make_or(F::make_and(a, b), c), "a and b or c"},
      {F::make_and(F::make_or(a, b), c), "(a or b) and c"},
      {F::make_and(F::make_and(a, b), F::make_and(b, c)), "a and b and b and c"},
      {F::make_imply(F::make_and(a, b), c), "(a and b) => c"},
      {F::make_imply(a, F::make_imply(b, c)), "a => (b => c)"},
      {F::make_or(F::make_imply(a, b), c), "a => b or c"},  // priority 3 is never below 2
      {F::make_not(F::make_and(a, b)), " not  (a and b)"},
      {F::make_not(F::make_imply(a, b)), " not  a => b"},
      {F::make_not(p), " not  p"},
      {F::make_not(F::make_not(p)), " not   not  p"},
      {F::make_and(F::make_not(a), b), " not  a and b"},
      {F::make_and(cmp(Comparison::greater(x, num(0))), F::make_or(a, b)), "x > 0 and (a or b)"},
      {F::make_or(F::make_true(), F::make_false()), "true or false"},
  };
  for (const Case& k : cases) EXPECT_EQ(show(k.f), k.text);
}

TEST(ExprPrinting, Commands) {
  const Symbol x = Symbol::add("x"), y = Symbol::add("y"), b = Symbol::add("b");
  const Command inc = Command::numerical(Value::var(x), make_plus(E::var(x), num(1)));
  const Command zero = Command::numerical(Value::var(y), num(0));
  // The separator ", " stands only between commands, so an empty list prints nothing and a single
  // command has no trailing comma.
  EXPECT_EQ(show(std::vector<Command>{}), "");
  EXPECT_EQ(show(std::vector<Command>{inc}), "x <- x + 1");
  EXPECT_EQ(show(std::vector<Command>{inc, zero}), "x <- x + 1, y <- 0");
  EXPECT_EQ(sprintf("%a", &StdExpression::print_command,
                    Command::boolean(Value::var(b), F::make_or(pred("p"), pred("q")))),
            "b <- p or q");
  EXPECT_EQ(sprintf("%a", &StdExpression::print_command,
                    Command::numerical(Value::array(Symbol::add("t"), make_minus(E::var(x), num(1))), E::unknown())),
            "t[x-1] <- ?");
}

TEST(Expr, StructuralEquality) {
  EXPECT_EQ(make_plus(var("x"), num(1)), make_plus(var("x"), num(1)));
  // Equality follows the shape of the tree and does no algebra: x + 1 and 1 + x differ, and in the
  // next check so do the integer 2 and the rational 2/1.
  EXPECT_NE(make_plus(var("x"), num(1)), make_plus(num(1), var("x")));
  EXPECT_NE(E::constant(Const::integer(2)), E::constant(Const::rational(Rational{2, 1})));
  EXPECT_EQ(E::unknown(), E::unknown());
  // Default construction yields a usable tree, not an empty handle: the integer 0 for an
  // expression and true for a formula. The test that frees deep trees relies on this when it
  // assigns F().
  EXPECT_EQ(E(), num(0));
  EXPECT_EQ(F(), F::make_true());
  EXPECT_NE(cmp(Comparison::eq(var("x"), num(0))), cmp(Comparison::neq(var("x"), num(0))));
}

TEST(Expr, RenamingReachesEveryIdentifier) {
  const Symbol t = Symbol::add("t"), i = Symbol::add("i"), p = Symbol::add("p");
  // The prime makes a skipped identifier visible, since it would show up without its mark. The
  // cases cover array names, indices, variables, predicates and the target of a command.
  auto prime = [](const Symbol& s) { return Symbol::add(Symbol::to_string(s) + "'"); };
  const E e = make_plus(E::array(t, E::var(i)), E::var(i));
  EXPECT_EQ(show(StdExpression::expression_map(prime, e)), "t'[i'] + i'");
  const F f = F::make_and(F::predicate(p), cmp(Comparison::greater_eq(E::var(i), num(0))));
  EXPECT_EQ(show(StdExpression::formula_map(prime, f)), "p' and i' >= 0");
  const Command c = Command::boolean(Value::var(p), F::predicate(p));
  EXPECT_EQ(sprintf("%a", &StdExpression::print_command, StdExpression::command_map(prime, c)), "p' <- p'");
  // Renaming into another identifier type.
  auto text = [](const Symbol& s) { return Symbol::to_string(s); };
  // The identifier type of the result comes from what the function returns, so a map to
  // std::string turns a tree over Symbol into a PExpression<std::string>. The root is still a
  // Plus, because mapping changes identifiers and not structure.
  PExpression<std::string> named = StdExpression::expression_map(text, e);
  EXPECT_TRUE(named.is<PExpression<std::string>::Plus>());
}

TEST(Expr, ValueRewritingSeesWholeValues) {
  const Symbol t = Symbol::add("t"), i = Symbol::add("i");
  std::vector<std::string> seen;
  // Records each value it is given, then replaces variables by 7 and returns other values
  // unchanged. The array access t[i] arrives as one value and its index is not offered separately,
  // so t[i] - i becomes t[i] - 7 with just two calls, the left operand first.
  auto g = [&](const Value& v) {
    seen.push_back(sprintf("%a", &StdExpression::print_value, v));
    return v.is<Value::Variable>() ? Value::integer(7) : v;
  };
  const E e = make_minus(E::array(t, E::var(i)), E::var(i));
  EXPECT_EQ(show(StdExpression::expression_map_values(g, e)), "t[i] - 7");
  EXPECT_EQ(seen, (std::vector<std::string>{"t[i]", "i"}));
  const F f = F::make_or(F::make_false(), cmp(Comparison::eq(E::var(i), num(1))));
  EXPECT_EQ(show(StdExpression::formula_map_values(g, f)), "false or 7 = 1");
  // A predicate is built from a bare identifier and not from a value that g could take, so value
  // rewriting refuses the formula with Failure.
  EXPECT_THROW(StdExpression::formula_map_values(g, F::predicate(i)), Failure);
  const Command c = Command::numerical(Value::var(i), E::var(i));
  // The target of a numerical command is a value too, so g is applied on both sides of the arrow.
  EXPECT_EQ(sprintf("%a", &StdExpression::print_command, StdExpression::command_map_values(g, c)), "7 <- 7");
}

TEST(SymbolicExpression, OrdersFollowTheConstructorRanks) {
  using S = SymbolicExpression<StdIdentificator>;
  const Symbol x = Symbol::add("x"), y = Symbol::add("y"), t = Symbol::add("t");
  // Values: Array < Variable < Const < Unknown.
  const std::vector<Value> values = {Value::array(t, num(0)), Value::var(x), Value::var(y),
                                     Value::integer(5), Value::constant(Const::rational(Rational{1, 2})),
                                     Value::unknown()};
  // The list is strictly increasing, so the sign of each comparison must agree with the order of
  // the indices, and zero may occur only on the diagonal. Running over all pairs also checks that
  // swapping the arguments flips the sign. The list needs x to sort before y.
  for (std::size_t i = 0; i < values.size(); ++i)
    for (std::size_t j = 0; j < values.size(); ++j) {
      int r = S::compare_value(values[i], values[j]);
      EXPECT_EQ(r < 0, i < j) << i << " " << j;
      EXPECT_EQ(r == 0, i == j) << i << " " << j;
    }
  // Expressions: Mul < Div < Plus < Minus < Neg < Value.
  const E a = E::var(x), b = E::var(y);
  // Between two trees of the same rank the operands decide, left one first: x + y comes before y +
  // x because x comes before y.
  const std::vector<E> exprs = {make_mul(a, b), make_div(a, b), make_plus(a, b), make_plus(b, a),
                                make_minus(a, b), make_neg(a), a};
  for (std::size_t i = 0; i < exprs.size(); ++i)
    for (std::size_t j = 0; j < exprs.size(); ++j) {
      int r = S::compare_expression(exprs[i], exprs[j]);
      EXPECT_EQ(r < 0, i < j) << i << " " << j;
      EXPECT_EQ(r == 0, i == j) << i << " " << j;
    }
  // Comparisons: Eq < Neq < GreaterEq < Greater, then the sides.
  EXPECT_LT(S::compare_comparison(Comparison::neq(b, a), Comparison::greater_eq(a, a)), 0);
  EXPECT_LT(S::compare_comparison(Comparison::eq(a, b), Comparison::eq(b, a)), 0);
  // The left sides are both x, so the right sides decide, and y comes after x.
  EXPECT_GT(S::compare_comparison(Comparison::eq(a, b), Comparison::eq(a, a)), 0);
  // Formulas: Not < Or < And < Imply < Comparison < Predicate < True < False.
  const F p = F::predicate(x), q = F::predicate(y);
  const std::vector<F> formulas = {F::make_not(p), F::make_or(p, q), F::make_and(p, q), F::make_imply(p, q),
                                   cmp(Comparison::eq(a, b)), p, q, F::make_true(), F::make_false()};
  for (std::size_t i = 0; i < formulas.size(); ++i)
    for (std::size_t j = 0; j < formulas.size(); ++j) {
      int r = S::compare_formula(formulas[i], formulas[j]);
      EXPECT_EQ(r < 0, i < j) << i << " " << j;
      EXPECT_EQ(r == 0, i == j) << i << " " << j;
    }
}

// Identifiers that print with a prefix and order in reverse, to see that the
// component's own operations are used.
struct Tagged {
  using t = Symbol;
  using SetteId = SymbolSet;
  template <class V>
  using MappeId = SymbolMap<V>;
  static Symbol from_symbol(Symbol s) { return s; }
  // Swapping the arguments reverses the order, so a comparison that went to Symbol directly would
  // give the opposite sign in the test below.
  static int compare(Symbol a, Symbol b) { return Symbol::compare(b, a); }
  static void print(Formatter& f, const Symbol& s) { f.print_string("$" + Symbol::to_string(s)); }
};

TEST(SymbolicExpression, ConvertsAndPrintsThroughItsIdentifiers) {
  using S = SymbolicExpression<Tagged>;
  const Symbol x = Symbol::add("x"), y = Symbol::add("y");
  const E e = make_mul(E::array(x, E::var(y)), num(2));
  // The dollar sign appears on the array name and on its index, which shows that both are printed
  // by Tagged::print.
  EXPECT_EQ(sprintf("%a", &S::print_expression, S::from_expression(e)), "$x[$y] * 2");
  EXPECT_EQ(sprintf("%a", &S::print_formula, S::Guard::from_guard(F::make_not(F::predicate(y)))), " not  $y");
  // The order of identifiers is I's: reversed here.
  EXPECT_GT(S::compare_expression(S::from_expression(E::var(x)), S::from_expression(E::var(y))), 0);
  const Command c = Command::numerical(Value::var(x), e);
  // from_symbol returns its argument unchanged, so the converted command holds the same symbols
  // and equals the original. Only printing and ordering differ.
  EXPECT_EQ(S::Command::from_command(c), c);
}

// A chain of n nested negations around x.
E deep_negation(std::size_t n) {
  E e = var("x");
  // Each round wraps the tree so far in one more negation, so the tree grows outward in a loop and
  // n = 0 leaves plain x.
  for (std::size_t k = 0; k < n; ++k) e = make_neg(e);
  return e;
}

TEST(Expr, DeepTreesAreFreedWithoutRecursion) {
  // Far deeper than the default stack could unwind recursively.
  { E e = deep_negation(2000000); }
  F f = pred("p");
  // The growing formula is always the left operand, which makes a chain a million levels deep on
  // that side.
  for (int k = 0; k < 1000000; ++k) f = F::make_and(f, pred("q"));
  // Assignment releases the whole chain here and not at the end of the scope, and f must be usable
  // afterwards, as the next check shows.
  f = F();
  EXPECT_EQ(show(f), "true");
}

TEST(Expr, DeepTreesEndInStackOverflow) {
#if TALLY_SANITIZED
  // AddressSanitizer cannot clean up after an exception thrown from more than
  // 64 MB down the stack and reports false stack overflows.
  GTEST_SKIP() << "exception thrown too deep for AddressSanitizer";
#endif
  // The walks need a large stack so that the limit counted by DepthGuard is reached before the
  // real stack runs out, which could not be caught.
  int result = run_with_large_stack([] {
    // Ten levels past the limit are enough to make a walk that follows the chain cross it.
    const E e = deep_negation(DepthGuard::kLimit + 10);
    // Built separately but equal in shape, so neither == nor compare_expression meets a difference
    // that would let it stop early.
    const E e2 = deep_negation(DepthGuard::kLimit + 10);
    // Printing, equality, mapping and ordering each get their own try block, so one exception does
    // not hide the next walk. A walk that returned normally would leave the count below 4.
    int caught = 0;
    try {
      show(e);
    } catch (const StackOverflow&) {
      ++caught;
    }
    try {
      (void)(e == e2);
    } catch (const StackOverflow&) {
      ++caught;
    }
    try {
      StdExpression::expression_map([](const Symbol& s) { return s; }, e);
    } catch (const StackOverflow&) {
      ++caught;
    }
    try {
      SymbolicExpression<StdIdentificator>::compare_expression(e, e2);
    } catch (const StackOverflow&) {
      ++caught;
    }
    return caught;
  });
  EXPECT_EQ(result, 4);
  // Leaving a walk by exception must give back the levels it had counted, otherwise the leftover
  // would shorten the depth available to later walks.
  EXPECT_EQ(DepthGuard::depth(), 0u);
}

}  // namespace
}  // namespace tally
