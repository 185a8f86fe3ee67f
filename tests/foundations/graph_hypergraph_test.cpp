/*
 * Tests a directed hypergraph with int keys, where vertices, hyperedges and the graph itself carry
 * attributes. Most tests start from one small graph whose tables have three buckets, which makes
 * the order of iteration predictable. They check how adding a hyperedge updates the sets kept at
 * its ends, what a failed call leaves behind, whether map and copy keep the table layout, and the
 * exact dot text with its escapes.
 */
#include "foundations/hypergraph.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/format.hpp"

namespace tally {
namespace {

using G = SHGraph<int, int, std::string, std::string, std::string>;

// Runs f and returns the message of the Failure it throws, or an empty string when it returns
// normally, so a missing exception shows up as a text mismatch.
std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Failure& e) {
    return e.message();
  }
  return "";
}

// Collects vertices in the order of the table and does not sort them, so two graphs can be
// compared by layout as well as by content.
std::vector<int> vertex_order(const G& g) {
  std::vector<int> out;
  g.iter_vertex([&](int v, const std::string&, const std::vector<int>&, const std::vector<int>&) {
    out.push_back(v);
  });
  return out;
}

// A graph over vertices 10..13 and hyperedges 20..22.
G sample() {
  G g(3, "info");
  // Vertices must be in the graph before the hyperedges that use them, because add_hedge fails on
  // an unknown end.
  for (int v = 10; v < 14; ++v) g.add_vertex(v, "v" + std::to_string(v));
  // 21 is added before 20 on purpose of the later check: succhedge(10) must answer {20, 21}, which
  // insertion order would not give.
  g.add_hedge(21, "h21", {10}, {11});
  g.add_hedge(20, "h20", {10}, {12});
  g.add_hedge(22, "h22", {11, 12}, {13, 10});
  return g;
}

TEST(GraphHypergraph, HedgesUpdateTheOrderedSetsOfTheirEnds) {
  G g = sample();
  EXPECT_EQ(g.succhedge(10), (std::vector<int>{20, 21}));
  EXPECT_EQ(g.predhedge(10), (std::vector<int>{22}));
  EXPECT_EQ(g.predhedge(13), (std::vector<int>{22}));
  EXPECT_EQ(g.predvertex(22), (std::vector<int>{11, 12}));
  // The ends of a hyperedge keep the order they were given in, here 13 before 10, unlike the
  // sorted sets of hyperedges at a vertex.
  EXPECT_EQ(g.succvertex(22), (std::vector<int>{13, 10}));
  EXPECT_EQ(g.attrhedge(20), "h20");
  EXPECT_EQ(g.attrvertex(12), "v12");
  EXPECT_EQ(g.info(), "info");
  EXPECT_TRUE(g.is_vertex(13));
  EXPECT_FALSE(g.is_hedge(13));

  // A self-loop is both a predecessor and a successor of its vertex.
  g.add_hedge(23, "loop", {13}, {13});
  EXPECT_EQ(g.predhedge(13), (std::vector<int>{22, 23}));
  EXPECT_EQ(g.succhedge(13), (std::vector<int>{23}));
}

TEST(GraphHypergraph, FailuresCarryTheirMessages) {
  G g = sample();
  EXPECT_EQ(failure_of([&] { g.add_vertex(11, "again"); }),
            "SHGraph.add_vertex: the vertex already exists (use replace_vertex)");
  EXPECT_EQ(failure_of([&] { g.add_hedge(20, "again", {10}, {11}); }),
            "SHGRaph.add_hedge: the hedge already exists (use replace_hedge)");
  // The first predecessor keeps the new hyperedge, the hyperedge itself is
  // not added.
  EXPECT_EQ(failure_of([&] { g.add_hedge(30, "bad", {11, 99}, {12}); }),
            "SHGraph.add_hedge: origin vertex and/or destination hedge doesn't already exist");
  EXPECT_FALSE(g.is_hedge(30));
  EXPECT_EQ(g.succhedge(11), (std::vector<int>{22, 30}));
  // The unknown predecessor 99 stops the call before the successors are updated, so 12 does not
  // gain 30.
  EXPECT_EQ(g.predhedge(12), (std::vector<int>{20}));

  EXPECT_THROW(g.attrvertex(99), NotFound);
  EXPECT_THROW(g.attrhedge(99), NotFound);
  EXPECT_THROW(g.succhedge(99), NotFound);
  EXPECT_THROW(g.predhedge(99), NotFound);
  EXPECT_THROW(g.succvertex(99), NotFound);
  EXPECT_THROW(g.predvertex(99), NotFound);
}

TEST(GraphHypergraph, MapAndCopyKeepTheLayout) {
  G g = sample();
  std::vector<std::string> calls;
  // The return type of each function becomes the attribute type of the new graph: sizes for
  // vertices, numbers for hyperedges and strings for the info. Keys and connections carry over
  // unchanged.
  auto m = g.map(
      [&](int v, const std::string& a) {
        calls.push_back("v" + std::to_string(v));
        return a.size();
      },
      [&](int h, const std::string&) {
        calls.push_back("h" + std::to_string(h));
        return h * 2;
      },
      [&](const std::string& i) {
        calls.push_back("info");
        return i + "!";
      });
  // info first, then hyperedges, then vertices, each table bucket by bucket
  // (3 buckets here) from the oldest entry to the newest.
  EXPECT_EQ(calls, (std::vector<std::string>{"info", "h21", "h22", "h20", "v12", "v10", "v13", "v11"}));
  std::vector<int> order;
  m.iter_vertex([&](int v, const std::size_t&, const std::vector<int>&, const std::vector<int>&) {
    order.push_back(v);
  });
  EXPECT_EQ(order, vertex_order(g));
  // Keys are spread by their value modulo 3: 12 falls in bucket 0, 10 and 13 in bucket 1, and 11
  // in bucket 2. iter_vertex takes the newest entry of a bucket first, hence 13 before 10, the
  // reverse of the order in which map called its functions.
  EXPECT_EQ(order, (std::vector<int>{12, 13, 10, 11}));
  EXPECT_EQ(m.attrhedge(22), 44);
  EXPECT_EQ(m.info(), "info!");
  EXPECT_EQ(m.succhedge(10), g.succhedge(10));

  auto c = copy([](int, const std::string& a) { return a; }, [](int, const std::string& a) { return a; },
                [](const std::string& i) { return i; }, g);
  EXPECT_EQ(vertex_order(c), vertex_order(g));
}

TEST(GraphHypergraph, PrintDotEscapesNamesAndLabels) {
  // With a single bucket all vertices share one chain, so the newest, n2, is printed before the
  // older one.
  G g(1, "");
  g.add_vertex(1, "a\nb");
  g.add_vertex(2, "tab\there");
  g.add_hedge(3, "x \"q\" \\ \x01\x7f", {1}, {2});
  auto name = [](Formatter& f, const int& v) {
    tally::fprintf(f, "%s", v == 1 ? std::string("s\"1") : "n" + std::to_string(v));
  };
  auto attr = [](Formatter& f, const int&, const std::string& a) { tally::fprintf(f, "%s", a); };
  DotOptions<int, int> opt;
  Formatter out(Formatter::Sink::Buffer);
  g.print_dot(out, opt, name, name, attr, attr);
  out.flush();
  EXPECT_EQ(out.take_buffer(),
            "digraph G {\n"
            "  \n"
            "  \"n2\" [shape=box,fontsize=12,label=\"tab\\there\"];\n"
            "  \"s\\\"1\" [shape=box,fontsize=12,label=\"a\\nb\"];\n"
            "  \"n3\" [shape=ellipse,fontsize=12,label=\"x \\\"q\\\" \\\\ \\001\\127\"];\n"
            "  \"s\\\"1\" -> \"n3\";\n"
            "  \"n3\" -> \"n2\";\n"
            "  \n"
            "}\n");

  // Setting a title adds a plaintext node whose label is the title, escaped like other labels. The
  // default options above print no such node.
  opt.title = "T\"";
  opt.style = "size=1";
  // The returned text replaces the default "shape=box,fontsize=12", so vertex 2 starts with
  // [s2,label=.
  opt.fvertexstyle = [](const int& v) { return "s" + std::to_string(v); };
  Formatter out2(Formatter::Sink::Buffer);
  g.print_dot(out2, opt, name, name, attr, attr);
  out2.flush();
  std::string text = out2.take_buffer();
  EXPECT_NE(text.find("size=1"), std::string::npos);
  EXPECT_NE(text.find("1073741823 [shape=plaintext,style=bold,style=filled,fontsize=12,label=\"T\\\"\"];"),
            std::string::npos);
  EXPECT_NE(text.find("\"n2\" [s2,label="), std::string::npos);

  // A label broken by the output engine keeps its line ends as "\n".
  auto boxed = [](Formatter& f, const int&, const std::string& a) { tally::fprintf(f, "@[<v>%s@ %s@]", a, a); };
  Formatter out3(Formatter::Sink::Buffer);
  // The vertical box turns the break between the two copies into a line end. For vertex 1 the
  // label "a\nb" printed twice therefore holds three line ends, all written as backslash and n.
  g.print_dot(out3, DotOptions<int, int>{}, name, name, boxed, attr);
  out3.flush();
  EXPECT_NE(out3.take_buffer().find("label=\"a\\nb\\na\\nb\"];"), std::string::npos);
}

TEST(GraphHypergraph, DotEscapeTable) {
  struct Case {
    std::string in, out;
  };
  // Control bytes without a short escape become a backslash and three decimal digits, not octal:
  // 0x1f gives \031 and 0x7f gives \127. The explicit length 3 is needed because a zero byte would
  // otherwise end the string at once.
  const Case cases[] = {
      {"plain text ~", "plain text ~"},
      {"\"\\", "\\\"\\\\"},
      {"\n\t\r\b", "\\n\\t\\r\\b"},
      {std::string("\0\x1f\x7f", 3), "\\000\\031\\127"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dot_escape(c.in), c.out);
}

}  // namespace
}  // namespace tally
