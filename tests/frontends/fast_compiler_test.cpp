#include "frontends/fast/fast_compiler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/format.hpp"

namespace tally::fast {
namespace {

const std::string kStrategy = "\nstrategy s {\n  Region init := { state = init };\n}\n";

std::string model(const std::string& states, const std::string& transitions) {
  return "model m {\n  var x;\n  states " + states + ";\n" + transitions + "}" + kStrategy;
}

std::string transition(const std::string& name, const std::string& from, const std::string& to,
                       const std::string& rest = "guard := true;") {
  return "  transition " + name + " := { from := " + from + "; to := " + to + "; " + rest + " };\n";
}

std::string text_of(const std::function<void(Formatter&)>& print) {
  Formatter f(Formatter::Sink::Buffer);
  print(f);
  f.flush();
  return f.take_buffer();
}

TEST(FastCompiler, StatesAndTransitionsBecomeTheGraph) {
  ProgramGraph g = compile_string(model("init, cg_far, cg_loop",
                                        transition("cg_go", "init", "cg_loop", "guard := x >= 0; action := x' = x + 1;") +
                                            transition("cg_self", "cg_loop", "cg_loop") +
                                            transition("cg_back", "cg_loop", "init")));
  const auto& graph = g.graph;
  EXPECT_TRUE(std::holds_alternative<Nothing>(graph.info()));
  EXPECT_EQ(g.init_states, SymbolSet::singleton(init_symbol()));
  // A state that no transition reaches is still a vertex.
  Symbol far = Symbol::of_string("cg_far"), loop = Symbol::of_string("cg_loop");
  ASSERT_TRUE(graph.is_vertex(far));
  EXPECT_EQ(graph.attrvertex(far), "cg_far");
  EXPECT_TRUE(graph.predhedge(far).empty());
  // A self-loop is both a predecessor and a successor of its state.
  Symbol self = Symbol::of_string("cg_self");
  EXPECT_EQ(graph.predvertex(self), std::vector<Symbol>{loop});
  EXPECT_EQ(graph.succvertex(self), std::vector<Symbol>{loop});
  EXPECT_EQ(graph.succhedge(loop).size(), 2u);
  EXPECT_EQ(graph.predhedge(loop).size(), 2u);
  const tally::Transition& go = graph.attrhedge(Symbol::of_string("cg_go"));
  EXPECT_EQ(text_of([&](Formatter& f) { print_transition(f, go); }), "cg_go {x >= 0} x <- x + 1");
  EXPECT_EQ(text_of([&](Formatter& f) { print_transition(f, graph.attrhedge(self)); }), "cg_self {true} ");

  // The vertex table has 2 x (3 states + 3 transitions) buckets, states added
  // in declaration order: iteration goes by bucket, newest first.
  std::vector<Symbol> states{init_symbol(), far, loop};
  std::vector<Symbol> expected = states;
  std::stable_sort(expected.begin(), expected.end(), [](Symbol a, Symbol b) {
    if (a.id() % 12 != b.id() % 12) return a.id() % 12 < b.id() % 12;
    return a.id() > b.id();
  });
  std::vector<Symbol> order;
  graph.iter_vertex([&](const Symbol& v, auto&&...) { order.push_back(v); });
  EXPECT_EQ(order, expected);
}

// From the source text to the printed transition: operand orders of the
// comparisons, the equivalence's two implications, products of a number and
// a name, unary minus in an expression and in an index, decimal literals.
TEST(FastCompiler, TransitionLabelsFromSourceToText) {
  struct Case {
    std::string guard, action, label;
  };
  const Case cases[] = {
      {"x <= 3 && (x > 2 || x = 1)", "", "t {3 >= x and (x > 2 or x = 1)} "},
      {"x < 1 => !(x <> 2)", "x' = -(x + 1)", "t {1 > x =>  not  x <> 2} x <- - (x + 1)"},
      {"x >= 1 <=> x >= 2", "", "t {x >= 1 => x >= 2 and x >= 2 => x >= 1} "},
      {"x >= 1 => x >= 2 => x >= 3", "", "t {x >= 1 => (x >= 2 => x >= 3)} "},
      {"(x >= 1 => x >= 2) => x >= 3", "", "t {(x >= 1 => x >= 2) => x >= 3} "},
      {"((x)) - 1 < 0.5 || false", "x' = 2 x * 3 - - x", "t {1/2 > x - 1 or false} x <- 2 * x * 3 - - x"},
      {"true", "x' = 1.5e-3 + 2.50 + 4/2 + 2.5E+1, x' = ?", "t {true} x <- 3/2000 + 5/2 + 2 + 25, x <- ?"},
      {"x = 1", "x' = x - (x - 1)", "t {x = 1} x <- x - (x - 1)"},
      // The last write wins, reading the value from before the transition.
      {"x = 1", "x' = 1, x' = (x + 1) * x", "t {x = 1} x# <- x, x <- 1, x <- (x# + 1) * x#, x# <- ?"},
  };
  for (const Case& c : cases) {
    std::string rest = "guard := " + c.guard + ";" + (c.action.empty() ? "" : " action := " + c.action + ";");
    ProgramGraph g = compile_string(model("init", transition("t", "init", "init", rest)));
    EXPECT_EQ(text_of([&](Formatter& f) { print_transition(f, g.graph.attrhedge(Symbol::of_string("t"))); }),
              c.label)
        << c.guard;
  }
  // Subscripts: no blanks, a unary minus is a subtraction from 0.
  ProgramGraph g = compile_string(
      "model m {\n  var i, j;\n  array a;\n  states init;\n" +
      transition("t", "init", "init", "guard := a[i - (j - 1)] >= a[-i + 1]; action := a[2 j]' = a[-(i + 1)] - 1;") +
      "}" + kStrategy);
  EXPECT_EQ(text_of([&](Formatter& f) { print_transition(f, g.graph.attrhedge(Symbol::of_string("t"))); }),
            "t {a[i-(j-1)] >= a[0-i+1]} a[2*j] <- a[0-(i+1)] - 1");
}

TEST(FastCompiler, SemanticErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      // Both states are named, not only the missing one.
      {model("init, loop", transition("t", "init", "lopp")), "states 'init' or 'lopp' not declared"},
      {model("init", transition("t", "nowhere", "init")), "states 'nowhere' or 'init' not declared"},
      // A second transition of the same name, with its own states.
      {model("init, loop", transition("t", "init", "loop") + transition("t", "loop", "init")),
       "states 'loop' or 'init' not declared"},
      {model("Init, INIT", transition("t", "Init", "INIT")), "no init state"},
      // Transitions are added before the initial state is looked up.
      {model("a", transition("t", "a", "b")), "states 'a' or 'b' not declared"},
  };
  for (const Case& c : cases) {
    try {
      compile_string(c.text);
      ADD_FAILURE() << "compiled: " << c.text;
    } catch (const SemanticError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  // A state declared twice: the graph's own failure. States are added before
  // any transition, so it comes before a transition's undeclared state.
  for (const char* to : {"a", "nowhere"}) {
    try {
      compile_string(model("init, a, init", transition("t", "init", to)));
      ADD_FAILURE();
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), "SHGraph.add_vertex: the vertex already exists (use replace_vertex)");
    }
  }
}

TEST(FastCompiler, ProgramDataPrintsTheFileName) {
  struct Case {
    ProgramData data;
    std::string text;
  };
  const Case cases[] = {
      {ProgramFile{"models/sub/counter.fst"}, "counter"},
      {ProgramFile{"counter.v2.fst"}, "counter.v2"},
      {ProgramFile{"../dir.d/plain"}, "plain"},
      {Nothing{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of([&](Formatter& f) { print_program_data(f, c.data); }), c.text);
}

TEST(FastCompiler, CompileFileKeepsThePath) {
  auto dir = std::filesystem::temp_directory_path();
  auto good = (dir / "tally_fast_compile.fst").string();
  auto bad = (dir / "tally_fast_overflow.fst").string();
  std::ofstream(good) << model("init", transition("t", "init", "init"));
  std::ofstream(bad) << "model m {\n  var x;\n  states init;\n"
                     << transition("t", "init", "init", "guard := x = 12345678901234567890;");
  std::unique_ptr<CompilerBase> compiler = make_fast_compiler();
  ProgramGraph g = compiler->compile_file(good);
  EXPECT_EQ(std::get<ProgramFile>(g.graph.info()).path, good);
  std::string message;
  try {
    compiler->compile_file(bad);
  } catch (const LexingError& e) {
    message = e.message();
  }
  EXPECT_EQ(message, "Lexical error: " + bad +
                         ", line 4, character 59-79: '12345678901234567890'.\nint_of_string failure.\n");
  std::filesystem::remove(good);
  std::filesystem::remove(bad);
}

TEST(FastCompiler, DotOutput) {
  auto path = (std::filesystem::temp_directory_path() / "tally_dot_model.fst").string();
  std::ofstream(path) << model("init, done",
                               transition("step", "init", "init", "guard := x < 10; action := x' = x + 1;") +
                                   transition("stop", "init", "done", "guard := x >= 10 && x <= 10;"));
  ProgramGraph g = compile_file(path);
  std::filesystem::remove(path);
  std::string dot = text_of([&](Formatter& f) { print_program(f, g); });
  for (const char* line : {
           "digraph G {\n",
           "  1073741823 [shape=plaintext,style=bold,style=filled,fontsize=12,label=\"tally_dot_model\"];\n",
           "  \"done\" [shape=box,fontsize=12,label=\"done\"];\n",
           "  \"step\" [shape=ellipse,fontsize=12,label=\"step {10 > x} x <- x + 1\"];\n",
           "  \"stop\" [shape=ellipse,fontsize=12,label=\"stop {x >= 10 and 10 >= x} \"];\n",
           // Each transition's two arcs, source first; the transitions' order
           // follows the table layout, so it depends on the symbols' numbers.
           "  \"init\" -> \"step\";\n  \"step\" -> \"init\";\n",
           "  \"init\" -> \"stop\";\n  \"stop\" -> \"done\";\n",
       }) {
    EXPECT_NE(dot.find(line), std::string::npos) << line << "in:\n" << dot;
  }
  if (std::system("command -v dot > /dev/null 2>&1") != 0) GTEST_SKIP() << "Graphviz is not installed";
  auto out = (std::filesystem::temp_directory_path() / "tally_dot_model.dot").string();
  std::ofstream(out) << dot;
  EXPECT_EQ(std::system(("dot -Tsvg -o /dev/null " + out).c_str()), 0) << dot;
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace tally::fast
