// The published C dialect: what it reads beyond the strict grammar, the
// errors it gives with their places, and the graph of the conventions.
#include <gtest/gtest.h>

#include <string>

#include "frontends/c/c_compiler.hpp"
#include "frontends/c/c_lexer.hpp"
#include "frontends/c/c_published.hpp"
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
      {"int f(int a) { return a; }\nint main() {\n  int x = f(1);\n}\n", 3, 3, "a call of 'f'"},
      {"int main() {\n  double d = 0;\n  d = d + 1;\n}\n", 3, 3, "double"},
      {"int main() {\n  y = 1;\n}\n", 2, 3, "'y' is not declared"},
      {"int main() {\n  int a[2] = {1, 2};\n}\n", 2, 3, "initializer"},
      {"int main() { return 0; ", 1, 24, "end of the input"},
      {"int main() { int x = 'ab'; }", 1, 22, "character constant"},
      {"void f() {}\n", 0, 0, "no main function"},
      {"int main() {\n  goto L;\n}\n", 2, 3, "no label named L"},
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

TEST(CPublished, TheStrictReadingIsUnchanged) {
  // tally's reading: "//" is two slashes, "#" an illegal character, strings
  // are not read.
  EXPECT_THROW(compile_string("int main() { // x\n }"), ParsingError);
  EXPECT_THROW(compile_string("#include <stdio.h>\nint main() { }"), LexingError);
  EXPECT_THROW(compile_string("int main() { int x = 1; x = 2; int y; }"), ParsingError);
}

}  // namespace
}  // namespace tally::c
