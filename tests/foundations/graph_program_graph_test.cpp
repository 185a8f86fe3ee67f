/*
 * Tests program graphs, which are hypergraphs keyed by symbols together with a set of initial
 * states, and the interface of the front ends that produce them. sample builds a small graph with
 * awkward names, and dot_of prints it through callbacks that mark their output with S: or T:, so
 * the expected text shows which callback wrote each label. The other tests pin down how symbols
 * are hashed and call a stub front end through its base class.
 */
#include "foundations/program_graph.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundations/compiler.hpp"
#include "foundations/symbol.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

// States init and "q\"1" with a transition t1 from init to the other state
// and a transition named like the state init looping on init.
ProgramGraph sample(ProgramData data) {
  ProgramGraph p{ProgramGraph::Graph(1, std::move(data)), {}};
  Symbol init = Symbol::add("init");
  Symbol q = Symbol::add("graph_test_q\"1");
  // The data are names of their own, other than the nodes' symbols.
  p.graph.add_vertex(init, SymbolText(init));
  p.graph.add_vertex(q, SymbolText(Symbol::add("q")));
  p.graph.add_hedge(Symbol::add("graph_test_t1"), Transition{SymbolText(Symbol::add("t1")), Guard(), {}}, {init}, {q});
  // Vertices and hyperedges are looked up separately, so the symbol init can name one of each.
  // This is the clash that the printer has to resolve.
  p.graph.add_hedge(init, Transition{SymbolText(Symbol::add("self")), Guard::make_false(), {}}, {init}, {init});
  p.init_states = SymbolSet::singleton(init);
  return p;
}

std::string dot_of(const ProgramGraph& p) {
  Formatter out(Formatter::Sink::Buffer);
  print_dot([](Formatter& f, const std::string& s) { tally::fprintf(f, "S:%s", s); },
            [](Formatter& f, const Transition& t) { tally::fprintf(f, "T:%s", t.data.str()); },
            [](Formatter& f, const ProgramData& d) {
              // Only a ProgramFile supplies text for the title. For Nothing the callback writes
              // nothing, and the graph is then printed without a title node.
              if (const auto* file = std::get_if<ProgramFile>(&d)) tally::fprintf(f, "%s", file->path);
            },
            out, p);
  out.flush();
  return out.take_buffer();
}

TEST(GraphProgramGraph, PrintDotNamesNodesBySymbol) {
  // One bucket per table: newest entries first.
  std::string expected =
      "digraph G {\n  \n"
      "  \"graph_test_q\\\"1\" [shape=box,fontsize=12,label=\"S:q\"];\n"
      "  \"init\" [shape=box,fontsize=12,label=\"S:init\"];\n"
      "  \"init (transition)\" [shape=ellipse,fontsize=12,label=\"T:self\"];\n"
      "  \"graph_test_t1\" [shape=ellipse,fontsize=12,label=\"T:t1\"];\n"
      "  \"init\" -> \"init (transition)\";\n"
      "  \"init (transition)\" -> \"init\";\n"
      "  \"init\" -> \"graph_test_t1\";\n"
      "  \"graph_test_t1\" -> \"graph_test_q\\\"1\";\n"
      "  \n}\n";
  // Dot has a single namespace for nodes, so the hyperedge init gets the suffix " (transition)" to
  // stay apart from the vertex init. graph_test_t1 clashes with no vertex and keeps its plain
  // name.
  EXPECT_EQ(dot_of(sample(Nothing{})), expected);
}

TEST(GraphProgramGraph, TitleComesFromTheProgramData) {
  std::string text = dot_of(sample(ProgramFile{"model\"x"}));
  // rfind with position 0 can match only at the start, so this checks that the title node comes
  // before all other nodes.
  EXPECT_EQ(text.rfind("digraph G {\n  \n  1073741823 [", 0), 0u);
  EXPECT_NE(text.find("1073741823 [shape=plaintext,style=bold,style=filled,fontsize=12,label=\"model\\\"x\"];"),
            std::string::npos);
}

TEST(GraphProgramGraph, SymbolKeysUseTheirNumberAsHash) {
  // With three buckets, ids 0 and 3 share bucket 0, ids 1 and 4 bucket 1, and ids 2 and 5 bucket
  // 2. Each bucket lists its newest entry first, which gives 3, 0, 4, 1, 5, 2. A hash other than
  // the id itself could change this order.
  IdentTable<Symbol, int> t(3);
  for (std::uint32_t i = 0; i < 6; ++i) t.add(Symbol(i), static_cast<int>(i));
  std::vector<std::uint32_t> order;
  t.iter([&](const Symbol& s, const int&) { order.push_back(s.id()); });
  EXPECT_EQ(order, (std::vector<std::uint32_t>{3, 0, 4, 1, 5, 2}));
}

// A front end that compiles nothing, to check the interface compiles.
struct NullCompiler : CompilerBase {
  // Does not open the path but only records it as program data, so the file need not exist.
  ProgramGraph compile_file(const std::string& path) override {
    return ProgramGraph{ProgramGraph::Graph(1, ProgramFile{path}), {}};
  }
  ProgramGraph compile_string(const std::string&) override {
    return ProgramGraph{ProgramGraph::Graph(1, Nothing{}), {}};
  }
  void print_state_data(Formatter& f, const std::string& s) const override { tally::fprintf(f, "%s", s); }
  void print_transition_data(Formatter&, const std::string&) const override {}
  void print_program_data(Formatter&, const ProgramData&) const override {}
  void print_program(Formatter& f, const ProgramGraph& g) const override {
    // The member function needs its object, so a lambda capturing this passes it on as a callback.
    // The empty last callback leaves the title out.
    print_dot([this](Formatter& h, const std::string& s) { print_state_data(h, s); },
              [](Formatter&, const Transition&) {}, [](Formatter&, const ProgramData&) {}, f, g);
  }
};
static_assert(Compiler<NullCompiler>);

TEST(GraphProgramGraph, CompilerBaseIsUsableThroughTheInterface) {
  NullCompiler c;
  // Going through the base reference checks that the virtual functions reach the overrides in
  // NullCompiler.
  CompilerBase& base = c;
  ProgramGraph g = base.compile_file("a/b.fst");
  EXPECT_EQ(std::get<ProgramFile>(g.graph.info()).path, "a/b.fst");
  EXPECT_TRUE(std::holds_alternative<Nothing>(base.compile_string("").graph.info()));
}

}  // namespace
}  // namespace tally
