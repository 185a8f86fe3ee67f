/*
 * Checks what FastRunner::parse_string builds from a text and where it reports errors. Small texts
 * are wrapped by model_with into a complete program, since the parser wants a model followed by a
 * strategy, and the resulting guards and actions are compared with trees built by hand. Errors are
 * compared as whole messages, so the expected columns are computed from the length of the text
 * before the fragment. The last test nests constructs very deeply and runs on a large stack.
 */
#include "frontends/fast/fast_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/large_stack.hpp"

namespace tally::fast {
namespace {

// The shortest ending that makes a model a whole program; the leading blank keeps it apart from
// the text before.
const std::string kStrategy = " strategy s { Region r := { true }; }";

// Without an action the whole action part is left out, because "action := ;" is itself a syntax
// error. The names x, y and a are declared; a fragment may still use others, since parsing does
// not look names up.
std::string model_with(const std::string& guard, const std::string& action = "") {
  return "model m { var x, y; array a; states init; transition t := { from := init; to := init; guard := " +
         guard + ";" + (action.empty() ? "" : " action := " + action + ";") + " }; }" + kStrategy;
}

Program parse(const std::string& text) { return FastRunner::parse_string(text); }

// The prefix "lexing: " records which of the two exceptions came, so a lexical error cannot pass
// for a syntax error with the same place. Any other exception escapes to the test.
std::string parse_error(const std::string& text) {
  try {
    parse(text);
  } catch (const ParsingError& e) {
    return e.message();
  } catch (const LexingError& e) {
    return "lexing: " + e.message();
  }
  return "<no error>";
}

std::string syntax_error_at(std::size_t column, const std::string& lexeme) {
  return "line 1 characters " + std::to_string(column) + "-" + std::to_string(column + lexeme.size()) +
         " : '" + lexeme + "'";
}

// Tree builders over the model's names.
Expression v(const char* name) { return Expression::var(Symbol::add(name)); }
Expression n(std::int64_t i) { return Expression::integer(i); }
Guard cmp(Comparison c) { return Formula::comparison(std::move(c)); }

TEST(FastParser, ModelPartsInSourceOrder) {
  // Variables, states and transitions are named out of alphabetical order (b before a, t1 before
  // t0), so any sorting by the parser would show.
  Program p = parse(
      "model counter { var b, a; states init, s2, s1;\n"
      "transition t1 := { from := init; to := s1; guard := true; action := a' = 1, b' = 2; };\n"
      "transition t0 := { from := s1; to := s2; guard := false; }; }\n"
      "strategy s { Region r := r; }");
  const Model& m = p.model;
  EXPECT_EQ(Symbol::to_string(m.name), "counter");
  // Each name is followed by a blank, the last one too, which is why the expected strings end in
  // one.
  auto names = [](const std::vector<Symbol>& syms) {
    std::string out;
    for (Symbol s : syms) out += Symbol::to_string(s) + " ";
    return out;
  };
  EXPECT_EQ(names(m.variables), "b a ");
  EXPECT_TRUE(m.arrays.empty());
  EXPECT_EQ(names(m.states), "init s2 s1 ");
  ASSERT_EQ(m.transitions.size(), 2u);
  EXPECT_EQ(Symbol::to_string(m.transitions[0].name), "t1");
  EXPECT_EQ(Symbol::to_string(m.transitions[0].toid), "s1");
  EXPECT_EQ(m.transitions[0].guard, Formula::make_true());
  EXPECT_EQ(m.transitions[0].action.size(), 2u);
  EXPECT_EQ(m.transitions[1].guard, Formula::make_false());
  // A transition without an action part has an empty action; it is not an error.
  EXPECT_TRUE(m.transitions[1].action.empty());
  EXPECT_EQ(Symbol::to_string(p.strategy.name), "s");
}

TEST(FastParser, GuardsGroupAsTheGrammarSays) {
  Guard a = cmp(Comparison::eq(v("x"), n(1)));
  Guard b = cmp(Comparison::eq(v("y"), n(1)));
  Guard c = cmp(Comparison::eq(v("x"), n(2)));
  struct Case {
    std::string text;
    Guard expected;
  };
  // The tree has no "less" forms: x <= 3 is stored as 3 >= x, with the sides exchanged. An
  // equivalence becomes the conjunction of two implications. Implication groups to the right and
  // binds weaker than ||, which binds weaker than &&. An opening parenthesis may start a guard or
  // an expression, and in "((x)) = 1" this is settled only after the parentheses have closed.
  const Case cases[] = {
      {"x <= 3", cmp(Comparison::greater_eq(n(3), v("x")))},
      {"x < y", cmp(Comparison::greater(v("y"), v("x")))},
      {"x >= y", cmp(Comparison::greater_eq(v("x"), v("y")))},
      {"x <> 1", cmp(Comparison::neq(v("x"), n(1)))},
      {"x = 1 <=> y = 1", Formula::make_and(Formula::make_imply(a, b), Formula::make_imply(b, a))},
      {"x = 1 => y = 1 => x = 2", Formula::make_imply(a, Formula::make_imply(b, c))},
      {"x = 1 => y = 1 || x = 2", Formula::make_imply(a, Formula::make_or(b, c))},
      {"x = 1 || y = 1 && x = 2", Formula::make_or(a, Formula::make_and(b, c))},
      {"x = 1 && y = 1 || x = 2", Formula::make_or(Formula::make_and(a, b), c)},
      {"x = 1 && (y = 1 || x = 2)", Formula::make_and(a, Formula::make_or(b, c))},
      {"!(x = 1) && true", Formula::make_and(Formula::make_not(a), Formula::make_true())},
      {"((x = 1))", a},
      {"(x) = 1", a},
      {"((x)) = 1 => false", Formula::make_imply(a, Formula::make_false())},
      {"(x + 1) * 2 > y", cmp(Comparison::greater(Expression::mul(Expression::plus(v("x"), n(1)), n(2)), v("y")))},
      {"((x) + 1 > 2 && (y = 1))",
       Formula::make_and(cmp(Comparison::greater(Expression::plus(v("x"), n(1)), n(2))), b)},
      {"(x = 1 <=> y = 1)", Formula::make_and(Formula::make_imply(a, b), Formula::make_imply(b, a))},
  };
  for (const Case& k : cases) {
    // The tree is compared by value, so both the grouping and the order of operands count.
    EXPECT_EQ(parse(model_with(k.text)).model.transitions[0].guard, k.expected) << k.text;
  }
}

TEST(FastParser, CommandsAndExpressions) {
  Symbol a = Symbol::add("a");
  Expression i = v("i"), j = v("j"), x = v("x");
  auto assign = [](Value lhs, Expression rhs) { return Command::numerical(std::move(lhs), std::move(rhs)); };
  struct Case {
    std::string text;
    Command expected;
  };
  // A unary minus takes just the next factor, so -x * 3 is (-x) * 3. In "a[-i + 2 j]" the index
  // becomes (0 - i) + 2 * j, while the same sign outside an index gives a negation node. The names
  // i and j are not declared in the model, which the parser accepts.
  const Case cases[] = {
      {"x' = x - (y + 1)", assign(Value::var(Symbol::add("x")), Expression::minus(x, Expression::plus(v("y"), n(1))))},
      // A number followed by a name, with or without a blank, is a product.
      {"x'=2 y+3x", assign(Value::var(Symbol::add("x")),
                            Expression::plus(Expression::mul(n(2), v("y")), Expression::mul(n(3), x)))},
      {"x' = -x * 3 + ?", assign(Value::var(Symbol::add("x")),
                                 Expression::plus(Expression::mul(Expression::neg(x), n(3)), Expression::unknown()))},
      {"x' = 1/2 x", assign(Value::var(Symbol::add("x")),
                            Expression::mul(Expression::constant(Const::rational(Rational::make(1, 2))), x))},
      {"x' = a[i]", assign(Value::var(Symbol::add("x")), Expression::array(a, i))},
      // In an index a unary minus is a subtraction from 0.
      {"a[-i + 2 j]' = 0.5", assign(Value::array(a, Expression::plus(Expression::minus(n(0), i), Expression::mul(n(2), j))),
                                    Expression::constant(Const::rational(Rational::make(1, 2))))},
      {"a[(i - 1)]' = x", assign(Value::array(a, Expression::minus(i, n(1))), x)},
  };
  for (const Case& k : cases) {
    Program p = parse(model_with("true", k.text));
    const auto& action = p.model.transitions[0].action;
    // This must stop the test on a wrong size, because the next line reads the first command.
    ASSERT_EQ(action.size(), 1u) << k.text;
    EXPECT_EQ(action[0], k.expected) << k.text;
  }
}

TEST(FastParser, SyntaxErrorsAtTheFirstTokenThatCannotContinue) {
  // The '@' marks where the guard goes, and cutting there leaves the text before it. Its length
  // plus the offset within the guard is the column to expect.
  const std::string prefix = model_with("@").substr(0, model_with("@").find('@'));
  struct Case {
    std::string guard;
    std::size_t offset;
    std::string lexeme;
  };
  // Equivalence does not chain, so the second "<=>" at offset 16 is the error. A number may
  // multiply a plain name but not an array element, hence the "[" in "2 x[1]". Inside "(x && y >
  // 0)" the x can still be only an expression, so "&&" is refused. For "(x > 0" the error is the
  // ';' that model_with puts after the guard.
  const Case cases[] = {
      {"! x > 0", 2, "x"},
      {"x = 1 <=> y = 1 <=> x = 2", 16, "<=>"},
      {"x = y = 1", 6, "="},
      {"x > y z", 6, "z"},
      {"2 x[1] > 0", 3, "["},
      {"(x > 0", 6, ";"},
      {"x > 0)", 5, ")"},
      {"(x && y > 0)", 3, "&&"},
      {"- (x > 0)", 5, ">"},
      {"true > 0", 5, ">"},
      {"x", 1, ";"},
      {"boolean > 0", 0, "boolean"},
      {"x : 1", 2, ":"},
      {"exists x", 0, "exists"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(parse_error(model_with(k.guard)), syntax_error_at(prefix.size() + k.offset, k.lexeme)) << k.guard;
  }
}

TEST(FastParser, SyntaxErrorsInWholeInputs) {
  const std::string model = "model m { var x; states init; transition t := { from := init; to := init; guard := true; }; }";
  struct Case {
    std::string text;
    std::string message;
  };
  // The end of the input is reported as an empty lexeme with equal columns, after any comment or
  // line end that closes the text. In pre* and post* at least one transition must come before the
  // bound, and nothing may follow the bound: "pre*(r, 3)" fails at the 3, "pre*(r, t, 3, u)" at
  // the comma after it.
  const Case cases[] = {
      {"", "line 1 characters 0-0 : ''"},
      {"\n// only a comment", "line 2 characters 17-17 : ''"},
      // The end of the input inside the strategy.
      {model + "\nstrategy s {\n  Region r := r;\n", "line 4 characters 0-0 : ''"},
      {model + "\nstrategy s { // comment", "line 2 characters 23-23 : ''"},
      // An empty action part.
      {"model m { var x; states init; transition t := { from := init; to := init; guard := true; action := ; }; }",
       syntax_error_at(99, ";")},
      // At least one transition and one instruction.
      {"model m { var x; states init; }", syntax_error_at(30, "}")},
      {model + " strategy s { }", syntax_error_at(model.size() + 14, "}")},
      {model + " strategy s { if true then endif }", syntax_error_at(model.size() + 27, "endif")},
      {model + " strategy s { Region r := pre*(r, 3); }", syntax_error_at(model.size() + 34, "3")},
      {model + " strategy s { Region r := pre*(r, t, 3, u); }", syntax_error_at(model.size() + 38, ",")},
      // Lexical errors are reported in the same form.
      {"model m { var x$", "lexing: line 1 characters 15-16 : '$'"},
      {"model m {\r\n", "lexing: line 1 characters 9-10 : '\r'"},
  };
  for (const Case& k : cases) EXPECT_EQ(parse_error(k.text), k.message) << k.text;
}

TEST(FastParser, StrategyForms) {
  const std::string model = "model m { var x; states init; transition t := { from := init; to := init; guard := true; }; }";
  // The names are again not declared: t, u and one are used or defined freely, since this is a
  // check of shape and not of meaning.
  Program p = parse(model +
                    " strategy s {\n"
                    "  Region r := { x >= 0 } && !r || post*(r, t, u, 3);\n"
                    "  Transitions ts := { t, u }; Transitions one := t;\n"
                    "  setMaxState(10); setMaxAcc(2); print(r); print(\"a b\");\n"
                    "  if isEmpty(r) and true = false or !(subSet(r, r)) then print(r); else\n"
                    "    if eqSet(pre*(r, t), r) then setMaxAcc(1); endif endif\n"
                    "}");
  const auto& ins = p.strategy.instructions;
  ASSERT_EQ(ins.size(), 8u);
  // Complement binds tighter than &&, which binds tighter than ||, so the region reads as ({ x >=
  // 0 } && (!r)) || post*(...).
  const RegionPtr& r = ins[0].definition.region;
  ASSERT_EQ(r->kind, Region::Kind::Union);
  EXPECT_EQ(r->left->kind, Region::Kind::Inter);
  EXPECT_EQ(r->left->right->kind, Region::Kind::Complement);
  EXPECT_EQ(r->right->kind, Region::Kind::Post);
  // The list after the region holds t and u; the trailing 3 is not a transition but the bound.
  EXPECT_EQ(r->right->transitions.size(), 2u);
  EXPECT_EQ(r->right->bound, 3);
  EXPECT_EQ(ins[1].definition.transitions.size(), 2u);
  EXPECT_EQ(ins[3].limit_value, 10);
  EXPECT_EQ(ins[4].limit, LimitKind::MaxAcc);
  // In conditions "=" binds tighter than "and", and "and" tighter than "or". The expected shape is
  // therefore (isEmpty(r) and (true = false)) or !(subSet(r, r)), and a negation keeps its operand
  // in left.
  const Instruction& cond = ins[7];
  ASSERT_EQ(cond.kind, Instruction::Kind::If);
  EXPECT_EQ(cond.condition->kind, StratFormula::Kind::Or);
  EXPECT_EQ(cond.condition->left->kind, StratFormula::Kind::And);
  EXPECT_EQ(cond.condition->left->right->kind, StratFormula::Kind::Equal);
  EXPECT_EQ(cond.condition->right->left->kind, StratFormula::Kind::SubSet);
  // The first endif closes the inner if, so the else branch holds exactly that one instruction.
  EXPECT_EQ(cond.else_branch.size(), 1u);
  EXPECT_EQ(cond.else_branch[0].condition->kind, StratFormula::Kind::EqSet);
}

// The text after the closing brace is not even split into tokens: the control characters would be
// lexical errors, and the long number would not fit an integer.
TEST(FastParser, NothingAfterTheStrategyIsRead) {
  EXPECT_NO_THROW(parse(model_with("true") + " } \x01\r\n garbage \xff"));
  EXPECT_NO_THROW(parse(model_with("true") + "99999999999999999999999"));
}

TEST(FastParser, DeepNestingParsesOrOverflowsCleanly) {
  const std::size_t depth = 100000;
  // Writes open d times, then inner, then close d times. With an empty close it gives a chain such
  // as ---x, which nests just as deeply.
  auto nest = [](std::size_t d, const std::string& open, const std::string& inner, const std::string& close) {
    std::string s;
    s.reserve(d * (open.size() + close.size()) + inner.size());
    for (std::size_t k = 0; k < d; ++k) s += open;
    s += inner;
    for (std::size_t k = 0; k < d; ++k) s += close;
    return s;
  };
  struct Case {
    std::string text;
    bool overflows;
  };
  // Each row nests through another part of the grammar: guards, expressions, negations, array
  // indices and implications. At 100000 levels the parser must succeed; at three times that depth
  // it must report StackOverflow instead of crashing.
  const Case cases[] = {
      {model_with(nest(depth, "(", "x > 0", ")")), false},
      {model_with(nest(depth, "(", "x", ")") + " > 0"), false},
      {model_with(nest(depth, "!(", "true", ")")), false},
      {model_with("true", "x' = " + nest(depth, "(", "x", ")")), false},
      {model_with("true", "x' = " + nest(depth, "-", "x", "")), false},
      {model_with("true", "a[" + nest(depth, "(", "x", ")") + "]' = 0"), false},
      {model_with(nest(depth, "x = 1 => ", "true", "")), false},
#if !TALLY_SANITIZED
      // AddressSanitizer cannot follow an exception thrown this deep (it reports
      // a false stack overflow), so the limit is checked in plain builds only.
      {model_with(nest(3 * depth, "(", "x > 0", ")")), true},
#endif
  };
  for (const Case& k : cases) {
    // The parse and the destruction of its unnamed result both happen inside the callback, so a
    // deep tree is also released on the large stack. No exception leaves the callback; it is
    // turned into a number, where 2 stands for an unexpected one.
    int outcome = run_with_large_stack([&] {
      try {
        parse(k.text);
        return 0;
      } catch (const StackOverflow&) {
        return 1;
      } catch (...) {
        return 2;
      }
    });
    EXPECT_EQ(outcome, k.overflows ? 1 : 0);
  }
}

}  // namespace
}  // namespace tally::fast
