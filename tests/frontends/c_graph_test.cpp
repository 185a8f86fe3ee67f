// Compilation of C programs into program graphs: states, transitions, their
// creation order and the failures.
#include <gtest/gtest.h>

#include <string>

#include "c_test_util.hpp"
#include "frontends/c/c_compiler.hpp"
#include "frontends/c/c_graph.hpp"
#include "frontends/c/c_parser.hpp"
#include "support/errors.hpp"

namespace tally::c {
namespace {

using test::states;
using test::transitions;

// A function contributes an entry state, here main:, and an exit state, main.end. The edge from
// init to main: gets the last number because the function bodies are compiled before it is added.
// In the expected text the guard stands in braces and the assignments follow it.
TEST(CGraph, EmptyMain) {
  ProgramGraph g = compile_string("int main() { }");
  EXPECT_EQ(states(g), "init main.end main:");
  EXPECT_EQ(transitions(g),
            "t1: main: -> main.end {true} \n"
            "t2: init -> main: {true} \n");
  EXPECT_EQ(g.init_states.cardinal(), 1u);
  EXPECT_TRUE(g.init_states.mem(init_symbol()));
}

TEST(CGraph, GlobalInitialisationChain) {
  // One declaration makes at most one transition: y has no initialiser and adds nothing, while b
  // and c share t2 and a is left out of it. The chain starts at init, and its last state, state2,
  // is what finally leads to main:.
  ProgramGraph g = compile_string("int x = 1; int y; int a, b = 2, c = a + 1; int main() { }");
  EXPECT_EQ(states(g), "init main.end main: state1 state2");
  EXPECT_EQ(transitions(g),
            "t1: init -> state1 {true} x <- 1\n"
            "t2: state1 -> state2 {true} b <- 2, c <- a + 1\n"
            "t3: main: -> main.end {true} \n"
            "t4: state2 -> main: {true} \n");
}

TEST(CGraph, IfWithoutElse) {
  // Without an else, the negated guard leads straight to the state after the if, here main.end.
  // The body's transition is numbered before the two guards. The program never declares x or y,
  // and compilation accepts that.
  ProgramGraph g = compile_string("int main() { if (x > 0) y = 1; }");
  EXPECT_EQ(states(g), "init main.end main: then1");
  EXPECT_EQ(transitions(g),
            "t1: then1 -> main.end {true} y <- 1\n"
            "t2: main: -> then1 {x > 0} \n"
            "t3: main: -> main.end { not  x > 0} \n"
            "t4: init -> main: {true} \n");
}

TEST(CGraph, IfElseCompilesBranchesBeforeCondition) {
  // One counter serves then, else and plain states, hence then1, else2, state3. An equality is
  // expected with its operands swapped, so a == b appears as b = a.
  ProgramGraph g = compile_string("int main() { if (a == b) x = 1; else { x = 2; y = 3; } }");
  EXPECT_EQ(states(g), "else2 init main.end main: state3 then1");
  EXPECT_EQ(transitions(g),
            "t1: then1 -> main.end {true} x <- 1\n"
            "t2: else2 -> state3 {true} x <- 2\n"
            "t3: state3 -> main.end {true} y <- 3\n"
            "t4: main: -> then1 {b = a} \n"
            "t5: main: -> else2 { not  b = a} \n"
            "t6: init -> main: {true} \n");
}

TEST(CGraph, While) {
  // The state before the loop is also the test state: the body's last edge returns to main:.
  // Unlike an if, a while numbers its two guard edges before its body. A less-than test is turned
  // round, so i < 10 appears as 10 > i.
  ProgramGraph g = compile_string("int main() { while (i < 10) i++; }");
  EXPECT_EQ(transitions(g),
            "t1: main: -> state1 {10 > i} \n"
            "t2: main: -> main.end { not  10 > i} \n"
            "t3: state1 -> main: {true} i <- i + 1\n"
            "t4: init -> main: {true} \n");
}

TEST(CGraph, DoWhileWithContinueAndBreak) {
  // The test has its own state, state1, created before the body so that continue has a target;
  // break goes to main.end, the state after the loop. The constant condition is not folded: 1
  // becomes 1 <> 0 and the exit edge t2 stays, although its guard cannot hold.
  ProgramGraph g = compile_string("int main() { do { if (x) continue; break; } while (1); }");
  EXPECT_EQ(states(g), "init main.end main: state1 state2 then3");
  EXPECT_EQ(transitions(g),
            "t1: state1 -> main: {1 <> 0} \n"
            "t2: state1 -> main.end { not  1 <> 0} \n"
            "t3: then3 -> state1 {true} \n"
            "t4: main: -> then3 {x <> 0} \n"
            "t5: main: -> state2 { not  x <> 0} \n"
            "t6: state2 -> main.end {true} \n"
            "t7: init -> main: {true} \n");
}

TEST(CGraph, ForLoops) {
  // The initialisation leads to the test state1, a true test to the body at state2, and the body
  // to the step at state3, which returns to state1. The step's edge is numbered before the body's.
  ProgramGraph full = compile_string("int main() { for (i = 0; i < n; i++) s += i; }");
  EXPECT_EQ(transitions(full),
            "t1: main: -> state1 {true} i <- 0\n"
            "t2: state1 -> state2 {n > i} \n"
            "t3: state1 -> main.end { not  n > i} \n"
            "t4: state3 -> state1 {true} i <- i + 1\n"
            "t5: state2 -> state3 {true} s <- s + i\n"
            "t6: init -> main: {true} \n");
  // Without a step the body returns to the test state, below the initialisation.
  ProgramGraph no_step = compile_string("int main() { for (i = 0; i < n; ) i = i + 2; }");
  EXPECT_EQ(transitions(no_step),
            "t1: main: -> state1 {true} i <- 0\n"
            "t2: state1 -> state2 {n > i} \n"
            "t3: state1 -> main.end { not  n > i} \n"
            "t4: state2 -> state1 {true} i <- i + 2\n"
            "t5: init -> main: {true} \n");
  // With no initialisation, test or step, no extra state is made: the body starts at main: itself,
  // and the break is the loop's only edge.
  ProgramGraph bare = compile_string("int main() { for (;;) break; }");
  EXPECT_EQ(transitions(bare),
            "t1: main: -> main.end {true} \n"
            "t2: init -> main: {true} \n");
}

TEST(CGraph, SwitchWithoutDefault) {
  // A case state has two ways in: a guarded edge from the state before the switch, and an
  // unguarded one from the statement above it, which is how fall-through works. Nothing leads to
  // state1, the start of the body before any case, nor to state3, the point after the break. With
  // no default, t8 skips the whole switch when each comparison fails.
  ProgramGraph g = compile_string("int main() { switch (x) { case 1: y = 1; break; case 2: y = 2; } }");
  EXPECT_EQ(states(g), "init main.end main.switch1.case1 main.switch1.case2 main: state1 state2 state3");
  EXPECT_EQ(transitions(g),
            "t1: main: -> main.switch1.case1 {x = 1} \n"
            "t2: state1 -> main.switch1.case1 {true} \n"
            "t3: main.switch1.case1 -> state2 {true} y <- 1\n"
            "t4: state2 -> main.end {true} \n"
            "t5: main: -> main.switch1.case2 {x = 2} \n"
            "t6: state3 -> main.switch1.case2 {true} \n"
            "t7: main.switch1.case2 -> main.end {true} y <- 2\n"
            "t8: main: -> main.end {true and x <> 1 and x <> 2} \n"
            "t9: init -> main: {true} \n");
}

TEST(CGraph, SwitchWithDefaultAndNegativeCase) {
  // The edge to default is added last, wherever default stands in the body, since its guard
  // excludes the case values and they must be known first. The switch expression is repeated whole
  // in each guard, and t4 is the fall-through from default into the case below it.
  ProgramGraph g = compile_string("int main() { switch (x + 1) { default: y = 0; case -1: ; } }");
  EXPECT_EQ(states(g), "init main.end main.switch1.case-1 main.switch1.default main: state1 state2");
  EXPECT_EQ(transitions(g),
            "t1: state1 -> main.switch1.default {true} \n"
            "t2: main.switch1.default -> state2 {true} y <- 0\n"
            "t3: main: -> main.switch1.case-1 {x + 1 = -1} \n"
            "t4: state2 -> main.switch1.case-1 {true} \n"
            "t5: main.switch1.case-1 -> main.end {true} \n"
            "t6: main: -> main.switch1.default {true and x + 1 <> -1} \n"
            "t7: init -> main: {true} \n");
}

TEST(CGraph, SwitchDefaultConditions) {
  // No case at all: one edge guarded by true.
  EXPECT_EQ(transitions(compile_string("int main() { switch (x) ; }")),
            "t1: state1 -> main.end {true} \n"
            "t2: main: -> main.end {true} \n"
            "t3: init -> main: {true} \n");
  // A body that is itself a case: the single comparison.
  EXPECT_EQ(transitions(compile_string("int main() { switch (x) case 3: y = 1; }")),
            "t1: main: -> main.switch1.case3 {x = 3} \n"
            "t2: state1 -> main.switch1.case3 {true} \n"
            "t3: main.switch1.case3 -> main.end {true} y <- 1\n"
            "t4: main: -> main.end {x <> 3} \n"
            "t5: init -> main: {true} \n");
  // A nested case is tested but not excluded; switches are numbered per function.
  ProgramGraph g = compile_string(
      "int f() { switch (x) { case 1: { case 2: ; } } switch (y) { } }"
      "int main() { switch (z) { } }");
  // State numbers run on across functions, so main uses state4 after f's state3, while the switch
  // numbers restart. State1 joins the two switches of f: it is the exit of the first and the start
  // of the second.
  std::string t = transitions(g);
  EXPECT_NE(t.find("f: -> f.switch1.case2 {x = 2}"), std::string::npos) << t;
  EXPECT_EQ(t,
            "t1: f: -> f.switch1.case1 {x = 1} \n"
            "t2: state2 -> f.switch1.case1 {true} \n"
            "t3: f: -> f.switch1.case2 {x = 2} \n"
            "t4: f.switch1.case1 -> f.switch1.case2 {true} \n"
            "t5: f.switch1.case2 -> state1 {true} \n"
            "t6: f: -> state1 {true and x <> 1} \n"
            "t7: state3 -> f.end {true} \n"
            "t8: state1 -> f.end {true} \n"
            "t9: state4 -> main.end {true} \n"
            "t10: main: -> main.end {true} \n"
            "t11: init -> main: {true} \n");
}

TEST(CGraph, GotoAndLabels) {
  // A label gets a state named after its function and is entered both by falling into it, t2, and
  // by the goto, t4. The goto leaves from then3 because it is the whole body of the if.
  ProgramGraph g = compile_string("int main() { i = 0; loop: i++; if (i < 5) goto loop; }");
  EXPECT_EQ(states(g), "init main.end main.loop: main: state1 state2 then3");
  EXPECT_EQ(transitions(g),
            "t1: main: -> state1 {true} i <- 0\n"
            "t2: state1 -> main.loop: {true} \n"
            "t3: main.loop: -> state2 {true} i <- i + 1\n"
            "t4: then3 -> main.loop: {true} \n"
            "t5: state2 -> then3 {5 > i} \n"
            "t6: state2 -> main.end { not  5 > i} \n"
            "t7: init -> main: {true} \n");
}

TEST(CGraph, ReturnAssumeAndOtherFunctions) {
  // An assume becomes a guard without assignments. A return adds no transition: state1 has no way
  // out, f contributes only its two states, and the assignment after the return starts from
  // state2, which nothing reaches.
  ProgramGraph g = compile_string("int f(int a) { return a; } int main() { assume(x >= 0); return; x = 1; }");
  EXPECT_EQ(states(g), "f.end f: init main.end main: state1 state2");
  EXPECT_EQ(transitions(g),
            "t1: main: -> state1 {x >= 0} \n"
            "t2: state2 -> main.end {true} x <- 1\n"
            "t3: init -> main: {true} \n");
}

TEST(CGraph, LocalDeclarations) {
  // The initialised names of one declaration become one transition, and j is dropped. The inner
  // block declares only n, without a value, yet still takes the empty step t3.
  ProgramGraph g = compile_string("int main() { int i = 0, j; int k = i; { int n; } i = k; }");
  EXPECT_EQ(transitions(g),
            "t1: main: -> state1 {true} i <- 0\n"
            "t2: state1 -> state2 {true} k <- i\n"
            "t3: state2 -> state3 {true} \n"
            "t4: state3 -> main.end {true} i <- k\n"
            "t5: init -> main: {true} \n");
}

// The room reserved for the graph is what the compilation fills, for every
// kind of statement, nested, in several functions and with shadowing.
TEST(CGraph, SizeCountedBeforeCompilingIsTheGraphsSize) {
  const char* const programs[] = {
      "int main() { }",
      "int x = 1; int y; int a, b = 2, c = a + 1; int main() { int i, j = 0; { } ; }",
      "int main() { if (x) ; if (x) y = 1; if (x) ; else y = 2; if (x) { y = 1; z = 2; } else { } }",
      "int main() { while (i < 10) { if (i == 3) continue; if (i == 7) break; i++; } do i--; while (i); }",
      "int main() { for (;;) ; for (i = 0;;) ; for (; i < 9;) ; for (;; i++) ; for (i = 0; i < 9; i++) { } }",
      "int main() { switch (x) { case 1: y = 1; case -2: y = 2; break; default: y = 3; } switch (x) y++; }",
      "int main() { l: x = 1; if (x) goto l; m: n: ; return; assume(x > 0); }",
      "int f(int x) { int y = x; { int x = 2; y = x; } return y; } int main() { int i = 0; { int i = 1; } }",
  };
  for (const char* text : programs) {
    ProgramGraph g = compile_string(text);
    // The size is computed from a separate parse of the same text, without building a graph, and
    // has to match the compiled graph exactly, not merely bound it.
    GraphSize n = graph_size(CRunner::parse_string(text));
    EXPECT_EQ(n.states, g.graph.size_vertex()) << text;
    EXPECT_EQ(n.transitions, g.graph.size_hedge()) << text;
  }
}

// A body whose nodes take many megabytes is given back to the system while it
// is compiled (a sanitizer build reports any read of a node given back), with
// renamed declarations and a label: every statement still becomes its part of
// the graph.
TEST(CGraph, LargeBodiesAreCompiledWhileTheirNodesAreGivenBack) {
  std::string text = "int main() { int x = 0; top: ;\n";
  const int n = 6000;
  for (int k = 0; k < n; ++k) {
    std::string v = std::to_string(k);
    // Each round declares an inner x that hides the outer one, so the then branch must use the
    // renamed x#1 while the else branch still changes x.
    text += "if (x > " + v + ") { int x = " + v + "; x = x + 1; } else x = x - " + v + ";\n";
  }
  text += "goto top; }\n";
  ProgramGraph g = compile_string(text);
  GraphSize size = graph_size(CRunner::parse_string(text));
  EXPECT_EQ(g.graph.size_vertex(), size.states);
  EXPECT_EQ(g.graph.size_hedge(), size.transitions);
  std::string listing = transitions(g);
  // Samples the first two rounds, the middle and the last, so that statements compiled early and
  // late are both looked at.
  for (int k : {0, 1, n / 2, n - 1}) {
    std::string v = std::to_string(k);
    // The closing newline keeps a short number from matching the start of a longer one, such as 1
    // in 10.
    EXPECT_NE(listing.find("{true} x#1 <- " + v + "\n"), std::string::npos) << k;
    EXPECT_NE(listing.find("{true} x <- x - " + v + "\n"), std::string::npos) << k;
  }
  EXPECT_NE(listing.find(" -> main.top: {true} \n"), std::string::npos);
}

TEST(CGraph, Failures) {
  struct Case {
    const char* program;
    const char* error;
  };
  // A switch accepts break but not continue. Labels belong to a whole function: one in f is not
  // visible from main, and repeating one in an inner block is a duplicate. A repeated case,
  // default or function is caught when the graph refuses a second state of the same name. Case
  // values are computed during compilation, so 1/0 fails there.
  const Case cases[] = {
      {"int f() { }", "Types.SemanticError(\"No main function\")"},
      {"int main() { continue; }", "Types.SemanticError(\"Continue outside a loop\")"},
      {"int main() { switch (x) { continue; } }", "Types.SemanticError(\"Continue outside a loop\")"},
      {"int main() { break; }", "Types.SemanticError(\"Break outside a loop/switch\")"},
      {"int main() { case 1: ; }", "Types.SemanticError(\"Case outside switch instruction\")"},
      {"int main() { default: ; }", "Types.SemanticError(\"Case outside switch instruction\")"},
      {"int main() { goto out; }", "Types.SemanticError(\"No label named: out\")"},
      {"int f() { l: ; } int main() { goto l; }", "Types.SemanticError(\"No label named: l\")"},
      {"int main() { l: ; { l: ; } }", "Types.SemanticError(\"Duplicate label: l\")"},
      {"int a[2] = {1, 2}; int main() { }", "Types.NotImplemented(\"Array init\")"},
      {"int main() { f(); }", "Types.NotImplemented(\"C expressions\")"},
      {"int main() { switch (x) { case 1: case 1: ; } }",
       "Failure(\"SHGraph.add_vertex: the vertex already exists (use replace_vertex)\")"},
      {"int main() { switch (x) { default: default: ; } }",
       "Failure(\"SHGraph.add_vertex: the vertex already exists (use replace_vertex)\")"},
      {"int main() { } int main() { }",
       "Failure(\"SHGraph.add_vertex: the vertex already exists (use replace_vertex)\")"},
      {"int main() { switch (x) { case 1/0: ; } }", "Division_by_zero"},
  };
  for (const Case& c : cases) {
    try {
      compile_string(c.program);
      // Records the failure without leaving the test, so the remaining programs are still tried.
      ADD_FAILURE() << c.program << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.describe(), c.error) << c.program;
    }
  }
}

TEST(CGraph, ShadowingDeclarationsAreRenamed) {
  // The file-scope x keeps its name, and each deeper declaration takes the next suffix, x#1 and
  // then x#2. In int x = x the new variable is already in scope on the right, as C has it, hence
  // x#2 <- x#2. Once the blocks end, y = x reads the file-scope variable again.
  ProgramGraph g = compile_string("int x = 1, y; int main() { { int x = 2; x++; { int x = x; } } y = x; }");
  EXPECT_EQ(transitions(g),
            "t1: init -> state1 {true} x <- 1\n"
            "t2: main: -> state3 {true} x#1 <- 2\n"
            "t3: state3 -> state4 {true} x#1 <- x#1 + 1\n"
            "t4: state4 -> state5 {true} x#2 <- x#2\n"
            "t5: state5 -> state2 {true} \n"
            "t6: state2 -> main.end {true} y <- x\n"
            "t7: state1 -> main: {true} \n");
}

TEST(CGraph, ParametersAreScopedWithTheBody) {
  // A block that declares a parameter's name hides the parameter until it
  // ends; a parameter hides a file-scope variable in its function.
  ProgramGraph g = compile_string(
      "int x = 1, y; int main(int p, int q) { { int p = 2; } y = p; q = x; }"
      " int f(int x, ...) { y = x; { int x; x = 3; } }");
  // In main, the block's p becomes p#1, and after it y = p reads the parameter again. In f, the
  // parameter x is already x#1 because it hides the file-scope x, so the block's own x is x#2; its
  // declaration has no value and adds no transition.
  EXPECT_EQ(transitions(g),
            "t1: init -> state1 {true} x <- 1\n"
            "t2: main: -> state3 {true} p#1 <- 2\n"
            "t3: state3 -> state2 {true} \n"
            "t4: state2 -> state4 {true} y <- p\n"
            "t5: state4 -> main.end {true} q <- x\n"
            "t6: f: -> state5 {true} y <- x#1\n"
            "t7: state5 -> f.end {true} x#2 <- 3\n"
            "t8: state1 -> main: {true} \n");
  // The parameters are those of the function itself, not of a function
  // type in its declarator; a declaration of the body's own block does not
  // shadow a parameter.
  EXPECT_EQ(transitions(compile_string("int (*g(int a))(int b) { { int a = 1, b = 2; } } int main(int n) { int n = 1; }")),
            "t1: g: -> state1 {true} a#1 <- 1, b <- 2\n"
            "t2: state1 -> g.end {true} \n"
            "t3: main: -> state2 {true} n <- 1\n"
            "t4: state2 -> main.end {true} \n"
            "t5: init -> main: {true} \n");
}

}  // namespace
}  // namespace tally::c

namespace tally::c {
namespace {

TEST(CGraph, DotProgramPrinter) {
  ProgramGraph g = compile_string("int x = 1; int main() { while (x < 3) x++; }");
  // Labels are printed through the shared string formatter: the dot text goes elsewhere.
  Formatter out(Formatter::Sink::Buffer);
  print_program(out, g);
  // Pending text has to reach the buffer before take_buffer is called.
  out.flush();
  std::string dot = out.take_buffer();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(dot.rfind("digraph G {\n", 0), 0u) << dot;
  EXPECT_EQ(dot.find("1073741823"), std::string::npos) << dot;  // a text program has no title
  EXPECT_NE(dot.find("\"init\" [shape=box,fontsize=12,label=\"init\"];"), std::string::npos) << dot;
  // A transition is drawn as a node of its own, an ellipse between the boxes of the states. One
  // step therefore takes two arrows, such as main: to t2 and t2 to state2.
  EXPECT_NE(dot.find("\"t1\" [shape=ellipse,fontsize=12,label=\"{true} x <- 1\"];"), std::string::npos) << dot;
  EXPECT_NE(dot.find("\"t2\" [shape=ellipse,fontsize=12,label=\"{3 > x} \"];"), std::string::npos) << dot;
  EXPECT_NE(dot.find("\"main:\" -> \"t2\";"), std::string::npos) << dot;
  EXPECT_NE(dot.find("\"t2\" -> \"state2\";"), std::string::npos) << dot;
}

TEST(CGraph, ProgramDataPrinter) {
  struct Case {
    ProgramData data;
    const char* printed;
  };
  // The directory and the last extension are dropped: a.b.c gives a.b, and a name without a dot
  // stays whole. Data without a file prints nothing.
  const Case cases[] = {{ProgramFile{"dir/sub/loop.c"}, "loop"}, {ProgramFile{"a.b.c"}, "a.b"},
                        {ProgramFile{"plain"}, "plain"}, {Nothing{}, ""}};
  for (const Case& c : cases) {
    print_program_data(str_formatter(), c.data);
    // The formatter is shared by the whole loop, so taking its text must also empty it; otherwise
    // the next case would start with this one's output.
    EXPECT_EQ(flush_str_formatter(), c.printed);
  }
}

}  // namespace
}  // namespace tally::c
