// Translation of C expressions: case-label constants, values, expressions,
// guards and commands, with their errors and evaluation orders.
#include <gtest/gtest.h>

#include <string>

#include "foundations/expr.hpp"
#include "frontends/c/c_parser.hpp"
#include "frontends/c/c_translate.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally::c {
namespace {

// One parsed expression and the program that owns it.
struct Parsed {
  // Holds the whole program, because expr() returns a reference into its tree.
  Program program;
  // Follows the path that parse() lays out: the first declaration, its function body, the first
  // statement there, and the expression of that statement. The reference lives no longer than this
  // object, so the tests keep each Parsed in a local variable.
  const Expr& expr() const { return *program.declarations[0].function->body->statements()[0]->e1; }
};

// Makes the text the single statement of a main function, as the parser takes a whole program.
// Names such as x or f are left undeclared, and parsing still succeeds.
Parsed parse(const std::string& e) { return Parsed{CRunner::parse_string("int main() { " + e + "; }")}; }

template <class F>
std::string error_of(F f) {
  // Exceptions that are not derived from Error pass through and fail the test on their own.
  try {
    f();
  } catch (const Error& e) {
    return e.describe();
  }
  // Differs from every expected text, so an expression that is wrongly accepted shows up as a
  // mismatch.
  return "no error";
}

// These are complete describe() results, compared by equality, so a change of wording or quoting
// there breaks the tables below.
const std::string not_implemented = "Types.NotImplemented(\"C expressions\")";
const std::string not_constant = "Types.SemanticError(\"Expression is not a constant integer\")";
const std::string not_lvalue = "Types.SemanticError(\"Expression is not a valid lvalue\")";

TEST(CTranslate, ConstantExpression) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  // Division truncates toward zero (-7 / 2 is -3) and the remainder follows the dividend's sign.
  // Branches that are not taken may hold a non-constant x, as in 0 && x. An assignment or a comma
  // yields its right side, and 1-- yields the new value 0. In -9223372036854775807 - 1 % -1 the
  // remainder binds tighter and is 0, which leaves INT64_MIN + 1.
  const Case cases[] = {
      {"2 * 3 + 1", 7}, {"-7 / 2", -3}, {"-7 % 2", -1}, {"7 % -2", 1}, {"1 << 62", std::int64_t{1} << 62},
      {"-8 >> 1", -4}, {"-1 >> 63", -1}, {"16 >> 2", 4}, {"3 < 4", 1}, {"3 > 4", 0}, {"4 <= 4", 1},
      {"5 >= 6", 0}, {"2 == 2", 1}, {"2 != 2", 0}, {"6 & 3", 2}, {"6 | 3", 7}, {"6 ^ 3", 5}, {"!0", 1},
      {"!5", 0}, {"0 && x", 0}, {"2 && 3", 1}, {"1 || x", 1}, {"0 || 0", 0}, {"0 ? x : 4", 4},
      {"1 ? 3 : x", 3}, {"x = 5", 5}, {"x, 6", 6}, {"++1", 2}, {"1--", 0}, {"-9223372036854775807 - 1", INT64_MIN},
      {"-9223372036854775807 - 1 % -1", INT64_MIN + 1}, {"(-9223372036854775807 - 1) % -1", 0},
      {"-1 << 63", INT64_MIN},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(constant_expression(p.expr()), c.value) << c.text;
  }
}

TEST(CTranslate, ConstantExpressionFailures) {
  struct Case {
    const char* text;
    std::string error;
  };
  // A left shift overflows when the mathematical result does not fit: 1 << 63 would be 2^63, one
  // above INT64_MAX, while -1 << 63 is exactly INT64_MIN and is accepted above. Only counts
  // outside 0 to 63 give the shift error.
  const std::string overflow = "Failure(\"integer overflow in case label\")";
  const std::string shift = "Failure(\"shift count out of range in case label\")";
  const Case cases[] = {
      {"x", not_constant}, {"a[1]", not_constant}, {"f()", not_constant}, {"s.m", not_constant},
      {"&x", not_constant}, {"*p", not_constant}, {"x += 1", not_constant}, {"~1", not_implemented},
      {"sizeof 1", not_implemented}, {"(int)1", not_implemented}, {"4 / 0", "Division_by_zero"},
      {"4 % 0", "Division_by_zero"},
      // The right operand is evaluated first.
      {"x + 1 / 0", "Division_by_zero"}, {"1 / 0 + x", not_constant}, {"~1 + x", not_constant},
      {"9223372036854775807 + 1", overflow}, {"-(-9223372036854775807 - 1)", overflow},
      {"(-9223372036854775807 - 1) / -1", overflow}, {"4294967296 * 4294967296", overflow},
      {"1 << 63", overflow}, {"3 << 62", overflow}, {"1 << 64", shift}, {"1 >> -1", shift},
      {"9223372036854775807++", overflow},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(error_of([&] { constant_expression(p.expr()); }), c.error) << c.text;
  }
}

TEST(CTranslate, Expressions) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // The printer writes only the parentheses it needs: x + (y - 1) loses them, x - (y + 1) keeps
  // them. A comma yields its right side, but its left side must still be translatable, which is
  // why f(), x is among the rejected texts.
  const Case cases[] = {
      {"x - (y + 1)", "x - (y + 1)"}, {"x + (y - 1)", "x + y - 1"}, {"-a * b / 2", "- a * b / 2"},
      {"t[i + 1] + 3", "t[i+1] + 3"}, {"(f, g), h", "h"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(sprintf("%a", &StdExpression::print_expression, create_expression(p.expr())), c.printed) << c.text;
  }
  const char* rejected[] = {"a[i][j]", "f(x)", "s.m", "p->m", "x++", "--x", "&x", "*p", "~x", "!x", "sizeof x",
                            "(int)x", "a % b", "a << 1", "a < b", "a & b", "a && b", "a ? b : c", "a = b", "f(), x"};
  for (const char* text : rejected) {
    Parsed p = parse(text);
    EXPECT_EQ(error_of([&] { create_expression(p.expr()); }), not_implemented) << text;
  }
}

TEST(CTranslate, Guards) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // Printed comparisons use >, >=, = and <>, so a < b comes out with its sides swapped as b > a;
  // == and != swap theirs too. An operand that is not a condition is compared with 0. A comma
  // counts as such an operand, so (a, b) works while (a, b < c) is rejected.
  const Case cases[] = {
      {"a < b", "b > a"}, {"a > b", "a > b"}, {"a <= b", "b >= a"}, {"a >= b", "a >= b"}, {"a == b", "b = a"},
      {"a != b", "b <> a"}, {"x", "x <> 0"}, {"1", "1 <> 0"}, {"t[i] - 1", "t[i] - 1 <> 0"},
      {"x > 0 && (a || b)", "x > 0 and (a <> 0 or b <> 0)"}, {"!p", " not  p <> 0"}, {"(a, b)", "b <> 0"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(sprintf("%a", &StdExpression::print_guard, create_guard(p.expr())), c.printed) << c.text;
  }
  const char* rejected[] = {"f()", "s.m", "x++", "&x", "~x", "(int)x", "a ? b : c", "x < f()", "a % 2", "(a, b < c)",
                            "a = b"};
  for (const char* text : rejected) {
    Parsed p = parse(text);
    EXPECT_EQ(error_of([&] { create_guard(p.expr()); }), not_implemented) << text;
  }
  // The left operand is translated first: its failure is the one reported.
  Parsed p = parse("s.m < (3 = x)");
  EXPECT_EQ(error_of([&] { create_guard(p.expr()); }), not_implemented);
}

TEST(CTranslate, Commands) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // Increments and compound assignments unfold into a plain assignment that reads the target
  // again; in x *= y + 1 the right side stays one operand, giving x * (y + 1). Commas become
  // successive commands, left to right.
  const Case cases[] = {
      {"i++", "i <- i + 1"}, {"++i", "i <- i + 1"}, {"i += 1", "i <- i + 1"}, {"i--", "i <- i - 1"},
      {"i -= 2", "i <- i - 2"}, {"x *= y + 1", "x <- x * (y + 1)"}, {"x /= 2", "x <- x / 2"},
      {"t[i] = t[j]", "t[i] <- t[j]"}, {"x = 1, y = x, z++", "x <- 1, y <- x, z <- z + 1"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.text);
    EXPECT_EQ(sprintf("%a", &StdExpression::print_commands, create_commands(p.expr())), c.printed) << c.text;
  }
  struct Failure {
    const char* text;
    std::string error;
  };
  // The two errors separate targets that can never be assigned, such as 3, from C lvalues without
  // a translation, such as *p. Order shows as well: in (3 = x) = f() the target's error comes
  // before that of f(), and in x = f(), 3 = y the first command's error wins.
  const Failure failures[] = {
      {"x = y = 0", not_implemented}, {"3 = x", not_lvalue}, {"(x + 1) = 2", not_lvalue}, {"f()", not_implemented},
      {"x %= 2", not_implemented},    {"x <<= 1", not_implemented}, {"x", not_implemented},
      {"a[i][j] = 1", not_implemented}, {"*p = 1", not_implemented}, {"(3 = x) = f()", not_lvalue},
      {"x = f(), 3 = y", not_implemented},
  };
  for (const Failure& f : failures) {
    Parsed p = parse(f.text);
    EXPECT_EQ(error_of([&] { create_commands(p.expr()); }), f.error) << f.text;
  }
  // Subscripts print without blanks, unlike the expressions above.
  Parsed lv = parse("a[i+1]");
  EXPECT_EQ(sprintf("%a", &StdExpression::print_value, create_lvalue(lv.expr())), "a[i+1]");
}

}  // namespace
}  // namespace tally::c
