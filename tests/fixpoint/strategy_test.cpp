#include "fixpoint/strategy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/format.hpp"

namespace tally {
namespace {

// Vertices and hyperedges are integers; 0 and 1 are the dummies. Names map
// vertices to letters and hyperedges to "h" + number.
using G = SHGraph<int, int, std::string, std::string, int>;
constexpr int kVertexDummy = 0;
constexpr int kHedgeDummy = 1;

struct Printers {
  Printer<int> print_vertex = [](Formatter& f, const int& v) {
    tally::fprintf(f, "%s", std::string(1, static_cast<char>('a' + v - 10)));
  };
  Printer<int> print_hedge = [](Formatter& f, const int& h) { tally::fprintf(f, "h%d", h); };
};

// Vertices 10, 11, ... named a, b, ...; each edge (x, y) becomes the
// hyperedge 100 + its index from x to y.
G graph_of(int vertices, const std::vector<std::pair<char, char>>& edges, std::int64_t size = 50) {
  G g(size, 0);
  for (int v = 0; v < vertices; ++v) g.add_vertex(10 + v, std::string(1, static_cast<char>('a' + v)));
  for (std::size_t i = 0; i < edges.size(); ++i)
    g.add_hedge(100 + static_cast<int>(i), "", {edges[i].first - 'a' + 10}, {edges[i].second - 'a' + 10});
  return g;
}

std::string strategy_text(G& g, const std::string& roots, int depth = 10) {
  std::set<int> init;
  for (char c : roots) init.insert(c - 'a' + 10);
  Strategy<int, int> s = make_strategy_default(kVertexDummy, kHedgeDummy, g, init, depth);
  return tally::sprintf("%a", [](Formatter& f, const Strategy<int, int>& x) { print_strategy(Printers{}, f, x); },
                        s);
}

TEST(Strategy, ExampleGraphs) {
  struct Case {
    const char* name;
    int vertices;
    std::vector<std::pair<char, char>> edges;
    std::string roots;
    std::string expected;
  };
  const Case cases[] = {
      {"no loop: each vertex after those that reach it", 4,
       {{'a', 'b'}, {'a', 'c'}, {'b', 'd'}, {'c', 'd'}}, "a",
       "[(false,a,[]); (false,c,[h101]); (false,b,[h100]); (false,d,[h102,h103])]"},
      {"self-loop", 1, {{'a', 'a'}}, "a", "[[(true,a,[h100])]]"},
      {"two roots without edges", 2, {}, "ab", "[(false,b,[]); (false,a,[])]"},
      {"unreachable vertex left out", 3, {{'a', 'b'}, {'c', 'b'}}, "a",
       "[(false,a,[]); (false,b,[h100,h101])]"},
      {"loop entered at a", 2, {{'a', 'b'}, {'b', 'a'}}, "a",
       "[[(true,a,[h101]); (false,b,[h100])]]"},
      {"loop entered at b", 2, {{'a', 'b'}, {'b', 'a'}}, "b",
       "[[(true,b,[h100]); (false,a,[h101])]]"},
      {"nested loops", 3, {{'a', 'b'}, {'b', 'c'}, {'c', 'b'}, {'c', 'a'}}, "a",
       "[[(true,a,[h103]); [(true,b,[h100,h102]); (false,c,[h101])]]]"},
      {"no roots", 2, {{'a', 'b'}}, "", "[]"},
  };
  for (const Case& c : cases) {
    G g = graph_of(c.vertices, c.edges);
    EXPECT_EQ(strategy_text(g, c.roots), c.expected) << c.name;
    // The temporary entries are gone afterwards.
    EXPECT_FALSE(g.is_vertex(kVertexDummy)) << c.name;
    EXPECT_FALSE(g.is_hedge(kHedgeDummy)) << c.name;
    EXPECT_EQ(g.size_vertex(), static_cast<std::size_t>(c.vertices)) << c.name;
  }
}

// A loop of loops: vertex i (0-based) has an edge to i+1 and one back to
// i-1; the decomposition nests one level per vertex.
G nested_chain(int n) {
  G g(2 * n, 0);
  for (int v = 0; v < n; ++v) g.add_vertex(10 + v, "");
  int h = 100;
  for (int v = 0; v + 1 < n; ++v) {
    g.add_hedge(h++, "", {10 + v}, {11 + v});
    g.add_hedge(h++, "", {11 + v}, {10 + v});
  }
  return g;
}

// The nesting depth of a strategy and the vertices in order with their marks.
void shape(const Strategy<int, int>& s, int level, int& max_level, std::vector<std::pair<int, bool>>& atoms) {
  if (level > max_level) max_level = level;
  for (const auto& e : s) {
    if (e.is_atom()) {
      atoms.emplace_back(e.atom().vertex, e.atom().widen);
    } else {
      shape(e.list(), level + 1, max_level, atoms);
    }
  }
}

TEST(Strategy, DeepNestingIsFlattenedAtTheDepth) {
  const int n = 12;
  for (int depth : {1, 3, 10, 20}) {
    G g = nested_chain(n);
    Strategy<int, int> s = make_strategy_default(kVertexDummy, kHedgeDummy, g, std::set<int>{10}, depth);
    int max_level = 0;
    std::vector<std::pair<int, bool>> atoms;
    shape(s, 1, max_level, atoms);
    // n - 1 nested loops: the lists at levels 2..n, the last holding two
    // vertices; lists at `depth` or deeper are flattened.
    EXPECT_EQ(max_level, std::max(1, std::min(depth - 1, n))) << depth;
    ASSERT_EQ(atoms.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(atoms[static_cast<std::size_t>(i)].first, 10 + i);
      // Every vertex but the last heads a loop and keeps its mark.
      EXPECT_EQ(atoms[static_cast<std::size_t>(i)].second, i + 1 < n) << depth << " " << i;
    }
  }
}

TEST(Strategy, DummyEntriesCanGrowTheGraphTables) {
  // Two buckets holding four vertices: the dummy vertex makes the table
  // grow to five buckets, and the growth stays after its removal.
  G g = graph_of(4, {{'a', 'b'}, {'b', 'c'}, {'c', 'd'}, {'d', 'a'}}, 2);
  auto order = [&] {
    std::vector<int> out;
    g.iter_vertex([&](int v, const std::string&, const std::vector<int>&, const std::vector<int>&) {
      out.push_back(v);
    });
    return out;
  };
  EXPECT_EQ(order(), (std::vector<int>{12, 10, 13, 11}));
  strategy_text(g, "a");
  EXPECT_EQ(g.vertex_table().bucket_count(), 5u);
  EXPECT_EQ(g.hedge_table().bucket_count(), 5u);
  EXPECT_EQ(order(), (std::vector<int>{10, 11, 12, 13}));
  // A second strategy over the grown tables needs no further growth.
  EXPECT_EQ(strategy_text(g, "a"), strategy_text(g, "a"));
  EXPECT_EQ(g.vertex_table().bucket_count(), 5u);
}

TEST(Strategy, MissingRootIsNotFound) {
  G g = graph_of(2, {{'a', 'b'}});
  EXPECT_THROW(strategy_text(g, "z"), NotFound);
  EXPECT_FALSE(g.is_vertex(kVertexDummy));
}

TEST(Strategy, MillionStateChainDoesNotRecurse) {
  const int n = 1000000;
  G g(2 * n, 0);
  for (int v = 0; v < n; ++v) g.add_vertex(10 + v, "");
  for (int v = 0; v + 1 < n; ++v) g.add_hedge(n + 100 + v, "", {10 + v}, {11 + v});
  // Close the chain into one big loop, so that the whole stack unwinds at once.
  g.add_hedge(3 * n, "", {10 + n - 1}, {10});
  Strategy<int, int> s = make_strategy_default(kVertexDummy, kHedgeDummy, g, std::set<int>{10});
  ASSERT_EQ(s.size(), 1u);
  ASSERT_FALSE(s[0].is_atom());
  const auto& loop = s[0].list();
  ASSERT_EQ(loop.size(), static_cast<std::size_t>(n));
  EXPECT_TRUE(loop.front().atom().widen);
  EXPECT_EQ(loop.back().atom().vertex, 10 + n - 1);
  EXPECT_FALSE(loop.back().atom().widen);
}

TEST(Strategy, DeepNestedDecompositionIsFlattened) {
  // 3000 levels of nested loops before flattening.
  G g = nested_chain(3000);
  Strategy<int, int> s = make_strategy_default(kVertexDummy, kHedgeDummy, g, std::set<int>{10});
  int max_level = 0;
  std::vector<std::pair<int, bool>> atoms;
  shape(s, 1, max_level, atoms);
  EXPECT_EQ(max_level, 9);
  EXPECT_EQ(atoms.size(), 3000u);
}

// A direct recursive transcription of the decomposition, to check the
// explicit-stack version against on random graphs.
struct Reference {
  explicit Reference(const G& graph) : g(graph) {}
  const G& g;
  std::map<int, long> num;
  std::vector<int> stack;
  long counter = -1;
  static constexpr long kUnvisited = -1;
  static constexpr long kFinished = 1L << 60;

  // Successor lists in the order the search takes them.
  std::vector<int> successors(int v) {
    std::vector<int> out;
    if (v == kVertexDummy) return roots;
    for (int h : g.succhedge(v))
      for (int s : g.succvertex(h)) out.push_back(s);
    return out;
  }
  std::vector<int> roots;

  long visit(int v, std::vector<std::string>& partition) {
    stack.push_back(v);
    num[v] = ++counter;
    long head = num[v];
    bool loop = false;
    for (int s : successors(v)) {
      long m = num[s] == kUnvisited ? visit(s, partition) : num[s];
      if (m <= head) {
        head = m;
        loop = true;
      }
    }
    if (head == num[v]) {
      num[v] = kFinished;
      int e = stack.back();
      stack.pop_back();
      if (loop) {
        while (e != v) {
          num[e] = kUnvisited;
          e = stack.back();
          stack.pop_back();
        }
        partition.insert(partition.begin(), component(v));
      } else {
        partition.insert(partition.begin(), std::to_string(v));
      }
    }
    return head;
  }
  std::string component(int v) {
    std::vector<std::string> p;
    for (int s : successors(v))
      if (num[s] == kUnvisited) visit(s, p);
    std::string out = "[" + std::to_string(v);
    for (const auto& e : p) out += " " + e;
    return out + "]";
  }
  std::string run(const std::vector<int>& rs) {
    roots = rs;
    g.iter_vertex([&](int v, auto&&...) { num[v] = kUnvisited; });
    num[kVertexDummy] = kUnvisited;
    std::vector<std::string> top;
    visit(kVertexDummy, top);
    std::string out = "[";
    for (std::size_t i = 1; i < top.size(); ++i) out += (i > 1 ? " " : "") + top[i];
    return out + "]";
  }
};

std::string shape_text(const Strategy<int, int>& s) {
  std::string out = "[";
  bool first = true;
  for (const auto& e : s) {
    if (!first) out += " ";
    first = false;
    out += e.is_atom() ? std::to_string(e.atom().vertex) : shape_text(e.list());
  }
  return out + "]";
}

TEST(Strategy, MatchesTheRecursiveDecompositionOnRandomGraphs) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(rng() % 9);
    const int edges = static_cast<int>(rng() % (3 * n));
    G g(static_cast<std::int64_t>(rng() % 5), 0);
    for (int v = 0; v < n; ++v) g.add_vertex(10 + v, "");
    // Hyperedge identifiers in random order, so that the increasing order
    // of a vertex's hyperedges is not their creation order.
    std::vector<int> ids;
    for (int e = 0; e < edges; ++e) ids.push_back(100 + e);
    std::shuffle(ids.begin(), ids.end(), rng);
    for (int e = 0; e < edges; ++e) {
      // Hyperedges with one or two sources and one to three targets.
      std::vector<int> pred{10 + static_cast<int>(rng() % n)};
      if (rng() % 4 == 0) pred.push_back(10 + static_cast<int>(rng() % n));
      std::vector<int> succ;
      for (unsigned k = 0, m = 1 + rng() % 3; k < m; ++k) succ.push_back(10 + static_cast<int>(rng() % n));
      if (pred.size() == 2 && pred[0] == pred[1]) pred.pop_back();
      g.add_hedge(ids[static_cast<std::size_t>(e)], "", pred, succ);
    }
    std::set<int> init;
    for (unsigned k = 0, m = 1 + rng() % 3; k < m; ++k) init.insert(10 + static_cast<int>(rng() % n));
    std::vector<int> roots(init.begin(), init.end());
    std::string expected = Reference(g).run(roots);
    Strategy<int, int> s = make_strategy_default(kVertexDummy, kHedgeDummy, g, init, 1000);
    ASSERT_EQ(shape_text(s), expected) << "round " << round;
  }
}

TEST(Strategy, PrintStrategyVertexAndNestedLists) {
  StrategyVertex<int, int> lone{10, {}, false};
  EXPECT_EQ(tally::sprintf("%a", [](Formatter& f, const StrategyVertex<int, int>& sv) {
              print_strategy_vertex(Printers{}, f, sv);
            }, lone),
            "(false,a,[])");
  Strategy<int, int> s;
  s.push_back(Nested<StrategyVertex<int, int>>::atom({11, {3, 4}, false}));
  Strategy<int, int> inner;
  inner.push_back(Nested<StrategyVertex<int, int>>::atom({12, {5}, true}));
  s.push_back(Nested<StrategyVertex<int, int>>::list(std::move(inner)));
  s.push_back(Nested<StrategyVertex<int, int>>::list({}));
  auto p = [](Formatter& f, const Strategy<int, int>& x) { print_strategy(Printers{}, f, x); };
  EXPECT_EQ(tally::sprintf("%a", p, s), "[(false,b,[h3,h4]); [(true,c,[h5])]; []]");
  EXPECT_EQ(tally::sprintf("%a", p, Strategy<int, int>{}), "[]");
}

TEST(Strategy, WorkingGraphKeepsTheInputLayout) {
  G g = graph_of(5, {{'a', 'b'}, {'b', 'c'}}, 2);
  using W = WorkGraph<int, int, int, int, std::set<int>>;
  W w = g.map([](int, const std::string&) { return WorkVertexAttr<int>{0, 0, true}; },
              [](int, const std::string&) { return WorkHedgeAttr<int>{0, true}; },
              [](int) { return WorkInfo<int, int, std::set<int>>{{10}}; });
  std::vector<int> a, b;
  g.iter_vertex([&](int v, auto&&...) { a.push_back(v); });
  w.iter_vertex([&](int v, auto&&...) { b.push_back(v); });
  EXPECT_EQ(a, b);
  // The working sets are sets: a second addition replaces the first.
  auto& work = w.info().iworkvertex;
  EXPECT_EQ(work.bucket_count(), 7u);
  work.replace(11, {});
  work.replace(11, {});
  work.remove(11);
  EXPECT_FALSE(work.mem(11));
  w.attrvertex(10).reach = 5;
  EXPECT_EQ(w.attrvertex(10).reach, 5);
}

}  // namespace
}  // namespace tally
