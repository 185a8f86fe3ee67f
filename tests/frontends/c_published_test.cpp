// The published C dialect: what it reads beyond the strict grammar, the
// errors it gives with their places, and the graph of the conventions.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "frontends/c/c_compiler.hpp"
#include "frontends/c/c_lexer.hpp"
#include "frontends/c/c_published.hpp"
#include "c_test_util.hpp"
#include "support/errors.hpp"

namespace tally::c {
namespace {

struct ErrorCase {
  const char* text;
  std::int64_t line;
  std::int64_t column;
  const char* message_part;
};

TEST(CPublished, ErrorsNameTheConstructAndItsPlace) {
  const ErrorCase cases[] = {
      {"#define N 10\nint main() { return 0; }\n", 1, 1, "unsupported directive '#define'"},
      {"int x;\n  #if 0\nint main() { return 0; }\n", 2, 3, "'#if'"},
      {"#include \"mine.h\"\nint main() { return 0; }\n", 1, 1, "'#include \"mine.h\"'"},
      {"int main() {\n  int *p;\n  *p = 1;\n}\n", 3, 3, "pointer"},
      {"int f(int a);\nint main() {\n  int x = f(1);\n}\n", 3, 3, "a call of 'f', which is not defined"},
      // Calls that are not inlined: recursion, direct or through another
      // function, and what a copy of the body cannot stand for.
      {"int f(int n) {\n  if (n > 0) return f(n - 1);\n  return 0;\n}\nint main() { return f(3); }\n", 2, 14,
       "a recursive call of 'f'"},
      {"int g(int);\nint f(int n) { return g(n); }\nint g(int n) {\n  return n > 0 ? f(n - 1) : 0;\n}\n"
       "int main() { f(2); }\n", 4, 3, "a recursive call of 'f'"},
      {"int main() {\n  if (1) main();\n}\n", 2, 10, "a recursive call of 'main'"},
      {"void f(void) {}\nint main() {\n  int x = f() + 1;\n}\n", 3, 3, "which returns void, is used"},
      {"int f(int a, int b) { return a; }\nint main() {\n  f(1);\n}\n", 3, 3, "'f' takes 2 arguments"},
      {"int f(int *p) { return 0; }\nint main() {\n  int x;\n  f(0);\n}\n", 4, 3, "a pointer or array parameter"},
      {"int f(int a, ...) { return a; }\nint main() {\n  f(1, 2);\n}\n", 3, 3, "a variable number of arguments"},
      {"int *f(void) { return 0; }\nint main() {\n  f();\n}\n", 3, 3, "a function returning pointer"},
      {"int f(void) { return 1; }\nint f(void) { return 2; }\nint main() { }\n", 2, 1, "f is defined twice"},
      {"int g;\nint main() {\n  extern int g;\n  g = 1;\n}\n", 4, 3, "a block-scope extern declaration"},
      {"int main() {\n  double d = 0;\n  d = d + 1;\n}\n", 3, 3, "double"},
      {"int main() {\n  y = 1;\n}\n", 2, 3, "'y' is not declared"},
      {"int main() {\n  int a[2] = {1, 2};\n}\n", 2, 3, "initializer"},
      {"int main() { return 0; ", 1, 24, "end of the input"},
      {"int main() { int x = 'ab'; }", 1, 22, "character constant"},
      {"void f() {}\n", 0, 0, "no main function"},
      {"int main() {\n  goto L;\n}\n", 2, 3, "no label named L"},
      // Enumerators: a value past the largest integer, one that is no
      // constant.
      {"enum e { A = 9223372036854775807, B };\nint main() { }\n", 1, 1, "enumeration constant out of range"},
      {"int x;\nenum e { A = 1, B = x };\nint main() { }\n", 2, 1, "not a constant integer"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      compile_published(c.text, "t.c");
      ADD_FAILURE() << "no error";
    } catch (const SourceError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
      EXPECT_NE(e.message().find(c.message_part), std::string::npos) << e.message();
    }
  }
}

TEST(CPublished, ReadsWhatTasksAsPublishedCarry) {
  // Line markers, standard includes, line comments, attributes, __const,
  // string literals in skipped definitions, typedef names, declarations
  // after statements and in a for loop, a statement expression in a skipped
  // body: all read.
  const char* text =
      "# 1 \"task.c\"\n"
      "#line 2\n"
      "#include <stdio.h>\n"
      "  # include <assert.h>\n"
      "/* a comment */ #include <stdlib.h>\n"
      "extern void __assert_fail(__const char *, const char *, unsigned int, const char *)\n"
      "    __attribute__ ((__nothrow__ , __leaf__)) __attribute__ ((__noreturn__));\n"
      "void reach_error() { ({ __assert_fail(\"0\", \"task.c\", 3, __extension__ __PRETTY_FUNCTION__); }); }\n"
      "extern int __VERIFIER_nondet_int(void) __attribute__((__nothrow__));\n"
      "typedef unsigned long size_t;\n"
      "static inline int twice(int x) { return 2 * x; }\n"
      "int main(void) { // the task\n"
      "  size_t n = 3UL;\n"
      "  n = n + 1;\n"
      "  char c = '\\n';\n"
      "  for (int i = 0; i < 2; i++) n++;\n"
      "  assert(n\n    == 6);\n"
      "  return 0;\n"
      "}\n";
  PublishedProgram p = compile_published(text, "task.c");
  ASSERT_EQ(p.properties.size(), 1u);
  EXPECT_EQ(p.properties[0].name, "line 17");
  EXPECT_EQ(p.properties[0].line, 17);
  EXPECT_EQ(p.properties[0].text, "n == 6");
  EXPECT_EQ(p.lines.at(p.properties[0].error_state), 17);
  EXPECT_EQ(p.variables.at(Symbol::of_string("n")).type, (IntType{64, false, false}));
  EXPECT_EQ(p.variables.at(Symbol::of_string("c")).type, (IntType{8, true, false}));
}

TEST(CPublished, ConventionsAreCompiledAsTheirMeaning) {
  const char* text =
      "extern int __VERIFIER_nondet_int(void);\n"
      "void __VERIFIER_assert(int cond) { if (!cond) { ERROR: reach_error(); } }\n"
      "int main() {\n"
      "  int x = __VERIFIER_nondet_int();\n"
      "  assume_abort_if_not(x > 0);\n"
      "  if (x > 10) abort();\n"
      "  __VERIFIER_assert(x <= 10);\n"
      "  if (x == 5) reach_error();\n"
      "}\n";
  PublishedProgram p = compile_published(text, "t.c");
  ASSERT_EQ(p.properties.size(), 2u);
  EXPECT_EQ(p.properties[0].text, "x <= 10");
  EXPECT_EQ(p.properties[1].text, "reach_error()");
  EXPECT_EQ(p.properties[1].line, 8);
  // The definition of __VERIFIER_assert is not compiled: no state of it.
  EXPECT_FALSE(Symbol::exists("__VERIFIER_assert:"));
  // Every state of main carries a line.
  p.graph.graph.iter_vertex([&](const Symbol& v, const std::string& name, const auto&, const auto&) {
    if (v != init_symbol()) {
      EXPECT_TRUE(p.lines.count(v)) << name;
    }
  });
}

TEST(CPublished, CallsAreInlinedIntoCopiesWithTheirOwnNames) {
  // Each call is a copy of the body: the arguments assigned to the copy's
  // parameters on the way into its entry state, a return assigning its
  // result and going to its end, where the caller goes on. The assertion in
  // twice is one property whose error state both copies reach; properties
  // are listed by line.
  const char* text =
      "int g;\n"
      "int twice(int x) {\n"
      "  __VERIFIER_assert(x < 1000);\n"
      "  return 2 * x;\n"
      "}\n"
      "void tick(void) { g++; }\n"
      "int main() {\n"
      "  int a = twice(3) + 1;\n"
      "  tick();\n"
      "  if (twice(a) > 10) reach_error();\n"
      "}\n";
  PublishedProgram p = compile_published(text, "t.c");
  EXPECT_EQ(test::transitions(p.graph),
            "t1: init -> state1 {true} g <- 0\n"
            "t2: main: -> twice: {true} twice.x <- 3\n"
            "t3: twice: -> state3 {1000 > twice.x} \n"
            "t4: twice: -> error1 { not  1000 > twice.x} \n"
            "t5: state3 -> twice.end {true} twice.return <- 2 * twice.x\n"
            "t6: state2 -> twice.end {true} twice.return <- ?\n"
            "t7: twice.end -> state4 {true} a <- twice.return + 1\n"
            "t8: state4 -> tick: {true} \n"
            "t9: tick: -> tick.end {true} g <- g + 1\n"
            "t10: tick.end -> state5 {true} \n"
            "t11: state6 -> error2 {true} \n"
            "t12: state5 -> twice@2: {true} twice@2.x <- a\n"
            "t13: twice@2: -> state8 {1000 > twice@2.x} \n"
            "t14: twice@2: -> error1 { not  1000 > twice@2.x} \n"
            "t15: state8 -> twice@2.end {true} twice@2.return <- 2 * twice@2.x\n"
            "t16: state7 -> twice@2.end {true} twice@2.return <- ?\n"
            "t17: twice@2.end -> state6 {twice@2.return > 10} \n"
            "t18: twice@2.end -> main.end { not  twice@2.return > 10} \n"
            "t19: state1 -> main: {true} \n");
  ASSERT_EQ(p.properties.size(), 2u);
  EXPECT_EQ(p.properties[0].name, "line 3");
  EXPECT_EQ(p.properties[0].text, "x < 1000");
  EXPECT_EQ(Symbol::to_string(p.properties[0].error_state), "error1");
  EXPECT_EQ(p.properties[1].name, "line 10");
  // The end of a body without a return leaves the result indeterminate: an
  // approximation, never a run of the program.
  EXPECT_EQ(p.approximate, (std::set<Symbol>{Symbol::of_string("t6"), Symbol::of_string("t16")}));
  // The copies' states carry the lines of the body.
  for (const auto& [state, line] : std::initializer_list<std::pair<const char*, std::int64_t>>{
           {"twice:", 2}, {"state3", 4}, {"twice.end", 5}, {"state2", 5}, {"twice@2:", 2}, {"tick.end", 6}, {"state6", 10}}) {
    EXPECT_EQ(p.lines.at(Symbol::of_string(state)), line) << state;
  }
  for (const char* v : {"twice.x", "twice.return", "twice@2.x", "twice@2.return", "a"}) {
    ASSERT_TRUE(p.variables.count(Symbol::of_string(v))) << v;
    EXPECT_EQ(p.variables.at(Symbol::of_string(v)).type, (IntType{32, true, false})) << v;
    EXPECT_FALSE(p.variables.at(Symbol::of_string(v)).is_global) << v;
  }
  // A parameter that hides a global is the copy's own variable, under the
  // name that the body's uses have; the global stays the caller's.
  PublishedProgram q = compile_published(
      "unsigned char x = 5;\nint f(unsigned char x) { x = x + 1; return x; }\nint main() { x = f(x); }\n", "t.c");
  std::string listing = test::transitions(q.graph);
  EXPECT_EQ(listing.rfind("t1: init -> state1 {true} x <- 5\n"
                          "t2: main: -> f: {true} f.x#1 <- x\n",
                          0),
            0u)
      << listing;
  EXPECT_EQ(q.variables.at(Symbol::of_string("f.x#1")).type, (IntType{8, false, false}));
  // An argument that names a renamed local is the local.
  std::string renamed = test::transitions(
      compile_published("int x = 5;\nint f(int y) { return y; }\n"
                        "int main() { int r; { int x = 2; r = f(x + 1); } r = f(x); }\n",
                        "t.c")
          .graph);
  EXPECT_NE(renamed.find("{true} f.y <- x#1 + 1\n"), std::string::npos) << renamed;
  EXPECT_NE(renamed.find("{true} f@2.y <- x\n"), std::string::npos) << renamed;
  // A static local is one variable of every copy, initialised with the
  // globals, from the enumeration constants of its function too.
  std::string statics = test::transitions(
      compile_published("int f(void) { enum { RED = 4 }; static int x = RED; return x++; }\n"
                        "int main() { f(); f(); }\n",
                        "t.c")
          .graph);
  EXPECT_EQ(statics.rfind("t1: init -> state1 {true} f.static.x <- 4\n", 0), 0u) << statics;
  EXPECT_NE(statics.find("f@2.tmp#1 <- f.static.x\n"), std::string::npos) << statics;
}

TEST(CPublished, CallsThatNestTooWidelyAreRejected) {
  // f0 is called twice by f1, f1 twice by f2, ...: 2^k copies of f0. A
  // file that would need more than 2000 copies is an error, not a graph
  // that grows without end.
  auto program = [](int k) {
    std::string text = "int g;\nvoid f0(void) { g++; }\n";
    for (int i = 1; i <= k; ++i) {
      std::string f = "f" + std::to_string(i), c = "f" + std::to_string(i - 1);
      text += "void " + f + "(void) { " + c + "(); " + c + "(); }\n";
    }
    return text + "int main() { f" + std::to_string(k) + "(); }\n";
  };
  EXPECT_NO_THROW(compile_published(program(9), "t.c"));  // 1023 copies
  try {
    compile_published(program(11), "t.c");
    ADD_FAILURE() << "no error";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.message(), "not supported: more than 2000 calls to inline");
    EXPECT_EQ(e.line(), 3);
  }
}

TEST(CPublished, OperandsBeforeACallAreReadBeforeIt) {
  // Left to right: what an operand, an index or the old value of a compound
  // assignment reads is kept before a later call can change it; the second
  // operand of && is a test of its own, reached only where the first holds.
  const char* text =
      "int g, a[2];\n"
      "int inc(void) { g++; return g; }\n"
      "int main() {\n"
      "  int r = g + inc();\n"
      "  a[g] += inc();\n"
      "  if (g < 5 && inc()) r = 0;\n"
      "}\n";
  EXPECT_EQ(test::transitions(compile_published(text, "t.c").graph),
            "t1: init -> state1 {true} g <- 0\n"
            "t2: main: -> state2 {true} tmp#1 <- g\n"
            "t3: state2 -> inc: {true} \n"
            "t4: inc: -> state4 {true} g <- g + 1\n"
            "t5: state4 -> inc.end {true} inc.return <- g\n"
            "t6: state3 -> inc.end {true} inc.return <- ?\n"
            "t7: inc.end -> state5 {true} r <- tmp#1 + inc.return\n"
            "t8: state5 -> state7 {true} tmp#1 <- g\n"
            "t9: state7 -> state8 {true} tmp#2 <- a[tmp#1]\n"
            "t10: state8 -> inc@2: {true} \n"
            "t11: inc@2: -> state10 {true} g <- g + 1\n"
            "t12: state10 -> inc@2.end {true} inc@2.return <- g\n"
            "t13: state9 -> inc@2.end {true} inc@2.return <- ?\n"
            "t14: inc@2.end -> state6 {true} a[tmp#1] <- tmp#2 + inc@2.return\n"
            "t15: state11 -> main.end {true} r <- 0\n"
            "t16: state6 -> state12 {5 > g} \n"
            "t17: state6 -> main.end { not  5 > g} \n"
            "t18: state12 -> inc@3: {true} \n"
            "t19: inc@3: -> state14 {true} g <- g + 1\n"
            "t20: state14 -> inc@3.end {true} inc@3.return <- g\n"
            "t21: state13 -> inc@3.end {true} inc@3.return <- ?\n"
            "t22: inc@3.end -> state11 {inc@3.return <> 0} \n"
            "t23: inc@3.end -> main.end { not  inc@3.return <> 0} \n"
            "t24: state1 -> main: {true} \n");
}

TEST(CPublished, DeclarationsThatRunAgainGetFreshValues) {
  // In a loop, a declaration without an initializer makes a new object each
  // time: a fresh value of the type (an array: any cells, from a loop). At
  // the top of main it runs once and the initial state gives the values. A
  // static local is initialised once, with the globals.
  const char* text =
      "int main() {\n"
      "  int n = 0;\n"
      "  int a[4];\n"
      "  while (n < 3) {\n"
      "    int x, y = n;\n"
      "    int b[2];\n"
      "    static int calls;\n"
      "    calls++;\n"
      "    n++;\n"
      "  }\n"
      "}\n";
  PublishedProgram p = compile_published(text, "t.c");
  EXPECT_EQ(test::transitions(p.graph),
            "t1: init -> state1 {true} calls <- 0\n"
            "t2: main: -> state2 {true} n <- 0\n"
            "t3: state2 -> state3 {3 > n} \n"
            "t4: state2 -> main.end { not  3 > n} \n"
            "t5: state3 -> state4 {true} x <- ?\n"
            "t6: state4 -> state5 {x >= -2147483648 and 2147483647 >= x} \n"
            "t7: state5 -> state6 {true} y <- n\n"
            "t8: state6 -> state7 {true} k#1 <- ?, b[k#1] <- ?\n"
            "t9: state7 -> state6 {b[k#1] >= -2147483648 and 2147483647 >= b[k#1]} \n"
            "t10: state6 -> state8 {true} \n"
            "t11: state8 -> state9 {true} calls <- calls + 1\n"
            "t12: state9 -> state2 {true} n <- n + 1\n"
            "t13: state1 -> main: {true} \n");
  EXPECT_TRUE(p.variables.at(Symbol::of_string("calls")).is_global);
  EXPECT_FALSE(p.variables.at(Symbol::of_string("b")).is_global);
  // A label lets a goto run a declaration again; so does a loop around a
  // call.
  const char* again[] = {
      "int main() {\n  int i = 0;\nL:\n  { int x; i++; }\n  if (i < 2) goto L;\n}\n",
      "void f(void) { int x; x = 1; }\nint main() {\n  for (int i = 0; i < 2; i++) f();\n}\n",
      "int f(void) { int x; return x; }\nint main() {\n  while (f()) ;\n}\n",
  };
  for (const char* program : again) {
    SCOPED_TRACE(program);
    std::string listing = test::transitions(compile_published(program, "t.c").graph);
    EXPECT_NE(listing.find("x <- ?"), std::string::npos) << listing;
  }
  std::string once = test::transitions(compile_published("void f(void) { int x; x = 1; }\nint main() { f(); f(); }\n", "t.c").graph);
  EXPECT_EQ(once.find("<- ?"), std::string::npos) << once;
}

TEST(CPublished, TheStrictReadingIsUnchanged) {
  // tally's reading: "//" is two slashes, "#" an illegal character, strings
  // are not read.
  EXPECT_THROW(compile_string("int main() { // x\n }"), ParsingError);
  EXPECT_THROW(compile_string("#include <stdio.h>\nint main() { }"), LexingError);
  EXPECT_THROW(compile_string("int main() { int x = 1; x = 2; int y; }"), ParsingError);
}

}  // namespace
}  // namespace tally::c
