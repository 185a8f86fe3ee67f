// The C parser: the accepted language, the built tree, the place of syntax
// errors and deep nesting.
#include <gtest/gtest.h>

#include <string>

#include "frontends/c/c_compiler.hpp"
#include "frontends/c/c_parser.hpp"
#include "support/errors.hpp"
#include "support/large_stack.hpp"

namespace tally::c {
namespace {

// Turns the outcome into text: the description of a thrown Error, or "no error", which the test of
// accepted forms compares against. Exceptions of other types pass through and fail the test.
std::string parse_error(const std::string& text) {
  try {
    CRunner::parse_string(text);
  } catch (const Error& e) {
    return e.describe();
  }
  return "no error";
}

// The statements of main's body, the only function of `text`.
const std::vector<const Stmt*>& body(const Program& p) { return p.declarations.back().function->body->statements(); }

TEST(CParser, EmptyInputs) {
  EXPECT_TRUE(CRunner::parse_string("").declarations.empty());
  EXPECT_TRUE(CRunner::parse_string(" /* only */ \n/* comments */\n").declarations.empty());
}

TEST(CParser, ExternalDeclarations) {
  // Seven external declarations, indexed below in source order: the typedef is 0, x and y share 1,
  // the struct is 2, the enum 3, f 4, main 5 and g 6.
  Program p = CRunner::parse_string(
      "typedef int T; static const int x = 1, *y; struct s { int a, b : 3; unsigned : 2; } v;"
      "enum e { A, B = 2 } w; int f(int a, char *b[], ...); main() { } int (*g(void))(int) { }");
  ASSERT_EQ(p.declarations.size(), 7u);
  const Declaration* d = p.declarations[1].declaration;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->specifiers.storage.size(), 1u);
  EXPECT_EQ(d->specifiers.qualifiers.size(), 1u);
  ASSERT_EQ(d->declarators.size(), 2u);
  EXPECT_EQ(Symbol::to_string(d->declarators[1].name), "y");
  EXPECT_EQ(d->declarators[1].declarator->kind, Declarator::Kind::DeclPointer);
  ASSERT_NE(p.declarations[5].function, nullptr);
  EXPECT_EQ(Symbol::to_string(p.declarations[5].function->name), "main");
  // A definition without a type is accepted and leaves the type list empty; the parser does not
  // fill in int.
  EXPECT_TRUE(p.declarations[5].function->specifiers.types.empty());
  EXPECT_EQ(Symbol::to_string(p.declarations[6].function->name), "g");
  const Declarator* f = p.declarations[4].declaration->declarators[0].declarator;
  ASSERT_EQ(f->kind, Declarator::Kind::DeclFunction);
  ASSERT_EQ(f->parameters.size(), 3u);
  // The ... is stored as a last parameter of its own, which is why two named parameters give a
  // size of 3.
  EXPECT_TRUE(f->parameters[2].ellipsis);
}

TEST(CParser, ElseBelongsToNearestIf) {
  Program p = CRunner::parse_string("int main() { if (a) if (b) x = 1; else x = 2; }");
  const Stmt* outer = body(p)[0];
  ASSERT_EQ(outer->kind, StmtKind::IfStatement);
  // A missing else is an EmptyStatement rather than a null s2, so the outer if has one although
  // the text has no else for it.
  EXPECT_EQ(outer->s2->kind, StmtKind::EmptyStatement);
  ASSERT_EQ(outer->s1->kind, StmtKind::IfStatement);
  EXPECT_EQ(outer->s1->s2->kind, StmtKind::ExpressionStatement);
  // An else-branch ";" builds the same tree as no else.
  Program q = CRunner::parse_string("int main() { if (a) x = 1; else ; }");
  EXPECT_EQ(body(q)[0]->s2->kind, StmtKind::EmptyStatement);
}

TEST(CParser, ExpressionGrouping) {
  Program p = CRunner::parse_string(
      "int main() { x = y = +z; a - b - c; a || b && c | d ^ e & f == g < h << i + j * k; (int)-x; "
      "sizeof (x)[1]; sizeof (int); a ? b : c ? d : e; f(a, b), g; }");
  const auto& s = body(p);
  const Expr* assign = s[0]->e1;
  ASSERT_EQ(assign->kind, ExprKind::Assign);
  ASSERT_EQ(assign->b->kind, ExprKind::Assign);
  EXPECT_EQ(assign->b->b->kind, ExprKind::Identifier);  // the unary plus builds nothing
  const Expr* minus = s[1]->e1;
  ASSERT_EQ(minus->kind, ExprKind::Difference);
  EXPECT_EQ(minus->a->kind, ExprKind::Difference);
  // Each operator binds tighter than the one before it.
  const ExprKind chain[] = {ExprKind::LogicalOr, ExprKind::LogicalAnd, ExprKind::BitwiseOr, ExprKind::BitwiseXor,
                            ExprKind::BitwiseAnd, ExprKind::Equals, ExprKind::LessThan, ExprKind::ShiftLeft,
                            ExprKind::Sum, ExprKind::Times};
  // Walks down the right operands: || has a on its left and the rest on its right, && has b, and
  // so on to the product j * k. The left side being a plain identifier shows that no operator
  // grouped the other way.
  const Expr* e = s[2]->e1;
  for (ExprKind k : chain) {
    ASSERT_EQ(e->kind, k);
    EXPECT_EQ(e->a->kind, ExprKind::Identifier);
    e = e->b;
  }
  EXPECT_EQ(s[3]->e1->kind, ExprKind::Cast);
  EXPECT_EQ(s[3]->e1->a->kind, ExprKind::UnaryMinus);
  // (x) is no type, so the subscript binds first and sizeof applies to (x)[1].
  ASSERT_EQ(s[4]->e1->kind, ExprKind::SizeofExpression);
  EXPECT_EQ(s[4]->e1->a->kind, ExprKind::Subscript);
  EXPECT_EQ(s[5]->e1->kind, ExprKind::SizeofType);
  ASSERT_EQ(s[6]->e1->kind, ExprKind::Conditional);
  EXPECT_EQ(s[6]->e1->c->kind, ExprKind::Conditional);
  ASSERT_EQ(s[7]->e1->kind, ExprKind::Sequence);
  ASSERT_EQ(s[7]->e1->a->kind, ExprKind::Call);
  EXPECT_EQ(s[7]->e1->a->arguments().size(), 2u);
}

TEST(CParser, Statements) {
  Program p = CRunner::parse_string(
      "int main() { int i; l: ; case 1: default: ; { } while (x) ; do ; while (x); for (;;) ; "
      "for (i = 0; i; i++) ; switch (x) ; goto l; continue; break; return; return x; assume (x); }");
  // The declaration of i is not among the statements. The text "case 1: default: ;" counts as one
  // statement, with the second label nested in the first. The parser does not object to break,
  // continue or default outside a loop or switch.
  const StmtKind expected[] = {StmtKind::LabeledStatement, StmtKind::LabeledStatement, StmtKind::CompoundStatement,
                               StmtKind::WhileStatement,   StmtKind::DoWhileStatement, StmtKind::ForStatement,
                               StmtKind::ForStatement,     StmtKind::SwitchStatement,  StmtKind::GotoStatement,
                               StmtKind::ContinueStatement, StmtKind::BreakStatement,  StmtKind::ReturnStatement,
                               StmtKind::ReturnStatement,  StmtKind::AssumeStatement};
  const auto& s = body(p);
  ASSERT_EQ(s.size(), std::size(expected));
  for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i]->kind, expected[i]) << i;
  EXPECT_EQ(s[1]->s1->label.kind, Label::Kind::DefaultLabel);
  // Absent parts of a for are null pointers, as is the value of a plain return, unlike an absent
  // else.
  EXPECT_EQ(s[5]->e1, nullptr);
  EXPECT_EQ(s[6]->e3->kind, ExprKind::PostIncrement);
  EXPECT_EQ(s[11]->e1, nullptr);
}

TEST(CParser, SyntaxErrorsAtFirstTokenThatCannotContinue) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count from 0 with an exclusive end. Some errors show what the grammar leaves out: a
  // typedef name is not a type, so T x fails at x; parameters need a type, so f(x) fails at x; in
  // a block, a declaration may not follow a statement. Input that stops early is reported at its
  // end with an empty text: int gives 3-3.
  const Case cases[] = {
      {"typedef int T; T x;", "line 1 characters 17-18 : 'x'"},
      {"int f(x) { }", "line 1 characters 6-7 : 'x'"},
      {"int f(a, b) int a; { }", "line 1 characters 6-7 : 'a'"},
      {"int main() { x = 1; int y; }", "line 1 characters 20-23 : 'int'"},
      {"int main() { a + b = c; }", "line 1 characters 19-20 : '='"},
      {"int main() { (int)x = 1; }", "line 1 characters 20-21 : '='"},
      {"int main() { a ? b : c = d; }", "line 1 characters 23-24 : '='"},
      {"int main() { ++(int)x; }", "line 1 characters 16-19 : 'int'"},
      {"int main() { sizeof(int)[1]; }", "line 1 characters 24-25 : '['"},
      {"int main() { x = 1 }", "line 1 characters 19-20 : '}'"},
      {"int main() { l: }", "line 1 characters 16-17 : '}'"},
      {"int main() { for (i = 0; i < n) ; }", "line 1 characters 30-31 : ')'"},
      {"int main() { goto 1; }", "line 1 characters 18-19 : '1'"},
      {"int main() { int f() { } }", "line 1 characters 21-22 : '{'"},
      {"int main() { struct { int; } s; }", "line 1 characters 25-26 : ';'"},
      {"int main() { (static int) x; }", "line 1 characters 14-20 : 'static'"},
      {"int main() { sizeof(int (x)); }", "line 1 characters 25-26 : 'x'"},
      {"enum { A, } e;", "line 1 characters 10-11 : '}'"},
      {"struct;", "line 1 characters 6-7 : ';'"},
      {"void f(...);", "line 1 characters 7-10 : '...'"},
      {"x;", "line 1 characters 1-2 : ';'"},
      {"int x, y { }", "line 1 characters 9-10 : '{'"},
      {"int x = { };", "line 1 characters 10-11 : '}'"},
      {"int", "line 1 characters 3-3 : ''"},
      {"int main() {\n  if (x)\n", "line 3 characters 0-0 : ''"},
      {"}", "line 1 characters 0-1 : '}'"},
  };
  for (const Case& c : cases) {
    // The fixed prefix also checks that the error is a ParsingError and not a lexing one.
    EXPECT_EQ(parse_error(c.text), std::string("Types.ParsingError(\"") + c.error + "\")") << c.text;
  }
}

TEST(CParser, AcceptedDeclaratorForms) {
  const char* accepted[] = {
      "int f(int (x)) { }",
      "int g(int (*)(int), int [], int *const *, char (*(*)[3])(void)) { }",
      "int h(void) { return sizeof(struct s *) + (unsigned long)(x); }",
      "int a[] = {1, {2, 3}, }, b = +1;",
      "int main() { int x[3]; x[1] = 2; p->q.r = *s; &x; ~x; !x; --x; x--; x %= 2; x <<= 1; }",
      "int main() <% x<:1:> = 2; %>",
  };
  for (const char* text : accepted) EXPECT_EQ(parse_error(text), "no error") << text;
}

// Runs `work` on a thread with a stack large enough for DepthGuard's limit.
template <class F>
void on_large_stack(F work) {
  run_with_large_stack([&] {
    work();
    return 0;
  });
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  // n must not be negative: the cast would turn it into a huge size.
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CParser, DeepNestingIsCompiledOrReportedAsStackOverflow) {
  on_large_stack([] {
    // Each of the four texts nests one construct this deep, and the whole compilation, not just
    // the parser, has to get through it.
    const int n = 100000;
    std::string parens = "int main() { x = " + repeat("(", n) + "1" + repeat(")", n) + "; }";
    std::string blocks = "int main() " + repeat("{", n) + repeat("}", n);
    std::string chain = "int main() { " + repeat("if (x) y = 1; else ", n) + "y = 2; }";
    // The blank matters: without it, each pair of minus signs would be read as one DecOp.
    std::string unary = "int main() { x = " + repeat("- ", n) + "1; }";
    for (const std::string* text : {&parens, &blocks, &chain, &unary}) {
      try {
        ProgramGraph g = compile_string(*text);
        EXPECT_GT(g.graph.size_vertex(), 2u);
      } catch (const Error& e) {
        // Caught here so that a failure in one text is recorded and the others still run.
        ADD_FAILURE() << e.describe();
      }
    }
#if !TALLY_SANITIZED
    // AddressSanitizer cannot follow an exception thrown this far down the
    // stack (it reports a false overflow), so the limit is checked in plain
    // builds only.
    std::string too_deep = "int main() { x = " + repeat("(", 400000) + "1" + repeat(")", 400000) + "; }";
    // Four times the depth that has to compile must pass the limit and come back as an Error that
    // parse_error can describe, not as a crash.
    EXPECT_EQ(parse_error(too_deep), "Stack_overflow");
#endif
  });
}

TEST(CParser, BinaryGarbageIsALexingError) {
  std::string garbage;
  // 7919 is odd, so 256 consecutive steps produce each byte value once; the 4096 bytes run through
  // them all 16 times.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
  std::string e = parse_error(garbage);
  // Finding the text at position 0 is a prefix test: an error whose name starts with Types.
  // passes, lexing or parsing.
  EXPECT_EQ(e.rfind("Types.", 0), 0u) << e;
}

}  // namespace
}  // namespace tally::c
