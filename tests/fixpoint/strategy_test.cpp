#include "fixpoint/strategy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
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

// The decomposition as the recursive procedure runs it, searching each
// component again at every level of nesting, with a stack of its own (the
// strategy's previous implementation): the reference for the construction
// from one search.
template <class Graph>
strategy_detail::Decomposition<typename Graph::vertex_type> search_again_per_level(
    const Graph& g, const typename Graph::vertex_type& root) {
  using V = typename Graph::vertex_type;
  using H = typename Graph::hedge_type;
  using D = strategy_detail::Decomposition<V>;
  constexpr std::int64_t kUnvisited = -1;
  constexpr std::int64_t kFinished = std::numeric_limits<std::int64_t>::max();

  D d;
  IdentTable<V, std::int64_t> number(static_cast<std::int64_t>(g.size_vertex()));
  g.vertex_table().iter([&](const V& v, const auto&) { number.add(v, kUnvisited); });
  std::vector<V> stack;
  std::int64_t counter = -1;

  // A frame of `visit` (scanning, then waiting for its component) or of
  // `component`; `part` is the partition results go to.
  struct Frame {
    bool is_component;
    V v;
    const typename Graph::HedgeSet* hedges;
    std::size_t hi = 0;                           // current hyperedge
    const typename Graph::VertexArray* succ = nullptr;  // its successors once it is followed
    std::size_t si = 0;                        // current successor
    std::int64_t head = 0;
    bool loop = false;
    std::size_t part;
  };
  std::vector<Frame> frames;

  auto start_visit = [&](const V& v, std::size_t part) {
    stack.push_back(v);
    ++counter;
    number.find(v) = counter;
    frames.push_back(Frame{false, v, &g.succhedge(v), 0, nullptr, 0, counter, false, part});
  };
  auto followed = [&](const H& h) {
    for (const V& p : g.predvertex(h))
      if (number.find(p) != kUnvisited) return true;
    return false;
  };
  // Moves frame f to its next successor; false when none is left.
  auto next_successor = [&](Frame& f) -> bool {
    for (;;) {
      if (f.succ != nullptr) {
        if (f.si < f.succ->size()) return true;
        f.succ = nullptr;
        ++f.hi;
      }
      if (f.hi >= f.hedges->size()) return false;
      const H& h = (*f.hedges)[f.hi];
      if (followed(h)) {
        f.succ = &g.succvertex(h);
        f.si = 0;
      } else {
        ++f.hi;
      }
    }
  };

  start_visit(root, 0);
  bool returned = false;  // a child visit just returned `result`
  std::int64_t result = 0;
  while (!frames.empty()) {
    std::size_t top = frames.size() - 1;
    if (!frames[top].is_component) {
      if (returned) {
        returned = false;
        Frame& f = frames[top];
        if (result <= f.head) {
          f.head = result;
          f.loop = true;
        }
        ++f.si;
      }
      bool descended = false;
      while (next_successor(frames[top])) {
        Frame& f = frames[top];
        V s = (*f.succ)[f.si];
        std::int64_t m = number.find(s);
        if (m == kUnvisited) {
          start_visit(s, f.part);
          descended = true;
          break;
        }
        if (m <= f.head) {
          f.head = m;
          f.loop = true;
        }
        ++f.si;
      }
      if (descended) continue;
      Frame& f = frames[top];
      std::int64_t& nv = number.find(f.v);
      if (f.head == nv) {
        nv = kFinished;
        V e = stack.back();
        stack.pop_back();
        if (f.loop) {
          while (!(e == f.v)) {
            number.find(e) = kUnvisited;
            e = stack.back();
            stack.pop_back();
          }
          std::size_t p = d.parts.size();
          d.parts.emplace_back();
          V v = f.v;
          frames.push_back(Frame{true, v, &g.succhedge(v), 0, nullptr, 0, 0, false, p});
          continue;
        }
        d.parts[f.part].push_back(typename D::Elem{-1, f.v});
      }
      result = f.head;
      returned = true;
      frames.pop_back();
    } else {
      if (returned) {
        returned = false;
        ++frames[top].si;
      }
      bool descended = false;
      while (next_successor(frames[top])) {
        Frame& f = frames[top];
        V s = (*f.succ)[f.si];
        if (number.find(s) == kUnvisited) {
          start_visit(s, f.part);
          descended = true;
          break;
        }
        ++f.si;
      }
      if (descended) continue;
      // The component is complete: its visit frame, just below, puts it at
      // the front of its own partition and returns its head.
      std::size_t own = frames[top].part;
      frames.pop_back();
      Frame& owner = frames.back();
      std::int64_t c = static_cast<std::int64_t>(d.comp_part.size());
      d.comp_part.push_back(own);
      d.parts[owner.part].push_back(typename D::Elem{c, owner.v});
      result = owner.head;
      returned = true;
      frames.pop_back();
    }
  }
  return d;
}

// A strategy as a flat sequence: -1 opens a list and -2 closes it; an atom
// is its vertex, its mark, its number of hyperedges and the hyperedges.
std::vector<long> encode(const Strategy<int, int>& s) {
  std::vector<long> out;
  std::vector<std::pair<const Strategy<int, int>*, std::size_t>> stack{{&s, 0}};
  while (!stack.empty()) {
    auto& [list, i] = stack.back();
    if (i == list->size()) {
      stack.pop_back();
      out.push_back(-2);
      continue;
    }
    const auto& e = (*list)[i++];
    if (e.is_atom()) {
      out.push_back(e.atom().vertex);
      out.push_back(e.atom().widen ? 1 : 0);
      out.push_back(static_cast<long>(e.atom().hedges.size()));
      for (int h : e.atom().hedges) out.push_back(h);
    } else {
      out.push_back(-1);
      stack.emplace_back(&e.list(), 0);
    }
  }
  return out;
}

// The vertex and hyperedge tables' sizes and iteration orders.
std::vector<long> layout(const G& g) {
  std::vector<long> out{static_cast<long>(g.vertex_table().bucket_count()),
                        static_cast<long>(g.hedge_table().bucket_count())};
  g.iter_vertex([&](int v, auto&&...) { out.push_back(v); });
  g.iter_hedge([&](int h, auto&&...) { out.push_back(h); });
  return out;
}

// Where two sequences first differ, or "" when they are equal.
std::string first_difference(const std::vector<long>& a, const std::vector<long>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "";
  auto at = [&](const std::vector<long>& x) { return i < x.size() ? std::to_string(x[i]) : "end"; };
  return "position " + std::to_string(i) + ": " + at(a) + " against " + at(b);
}

// Builds the graph twice, computes the strategy of one copy and the
// reference decomposition's strategy of the other: the strategies and the
// tables left behind must be the same.
template <class Build>
void expect_reference_strategy(const Build& build, const std::set<int>& init, int depth, const std::string& what) {
  G fast = build();
  G reference = build();
  Strategy<int, int> s = make_strategy_default(kVertexDummy, kHedgeDummy, fast, init, depth);
  Strategy<int, int> r = strategy_detail::make_strategy(
      kVertexDummy, kHedgeDummy, reference, init, depth,
      [](const G& g, const int& root) { return search_again_per_level(g, root); });
  EXPECT_EQ(first_difference(encode(s), encode(r)), "") << what << ", depth " << depth;
  EXPECT_EQ(first_difference(layout(fast), layout(reference)), "") << what;
}

// Random graphs of n vertices 10 ... 10 + n - 1 and the given edges (pairs
// of vertex offsets), as hyperedges with identifiers in random order; now
// and then a hyperedge gets a second source or more targets, and the table
// size is sometimes half the number of vertices, so that the temporary
// entries make the tables grow.
struct RandomGraph {
  int n;
  std::int64_t size;
  std::vector<std::pair<std::vector<int>, std::vector<int>>> hedges;
  std::vector<int> ids;

  RandomGraph(std::mt19937& rng, int vertices, const std::vector<std::pair<int, int>>& edges, bool hyper)
      : n(vertices) {
    switch (rng() % 3) {
      case 0: size = static_cast<std::int64_t>(rng() % 5); break;
      case 1: size = n / 2; break;
      default: size = 2 * n; break;
    }
    for (const auto& [from, to] : edges) {
      std::vector<int> pred{10 + from}, succ{10 + to};
      if (hyper && rng() % 6 == 0) {
        int other = 10 + static_cast<int>(rng() % static_cast<unsigned>(n));
        if (other != pred[0]) pred.push_back(other);
      }
      if (hyper && rng() % 6 == 0) {
        for (unsigned k = 0, m = 1 + rng() % 2; k < m; ++k)
          succ.push_back(10 + static_cast<int>(rng() % static_cast<unsigned>(n)));
      }
      hedges.emplace_back(std::move(pred), std::move(succ));
    }
    for (std::size_t e = 0; e < hedges.size(); ++e) ids.push_back(100 + static_cast<int>(e));
    std::shuffle(ids.begin(), ids.end(), rng);
  }
  G operator()() const {
    G g(size, 0);
    for (int v = 0; v < n; ++v) g.add_vertex(10 + v, "");
    for (std::size_t e = 0; e < hedges.size(); ++e) g.add_hedge(ids[e], "", hedges[e].first, hedges[e].second);
    return g;
  }
};

int pick(std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

std::set<int> random_roots(std::mt19937& rng, int n) {
  std::set<int> init{10};
  for (unsigned k = 0, m = rng() % 3; k < m; ++k) init.insert(10 + pick(rng, n));
  return init;
}

int random_depth(std::mt19937& rng) {
  const int depths[] = {1, 2, 3, 4, 10, 10, 1 << 20};
  return depths[rng() % 7];
}

// Edge shapes: any edges; a chain whose states also jump to random states
// (one large loop that stays strongly connected when its head is taken out,
// so loops nest about as deep as there are states); loops nested one in the
// other with random extra edges; a random acyclic graph with a few edges
// going back (many loops entered at several vertices).
std::vector<std::pair<int, int>> random_edges(std::mt19937& rng, int shape, int n) {
  std::vector<std::pair<int, int>> e;
  switch (shape) {
    case 0:
      for (int k = 0, m = pick(rng, 3 * n + 1); k < m; ++k) e.emplace_back(pick(rng, n), pick(rng, n));
      break;
    case 1:
      for (int v = 0; v < n; ++v) {
        if (v + 1 < n) e.emplace_back(v, v + 1);
        if (rng() % 3 != 0) e.emplace_back(v, pick(rng, n));
      }
      break;
    case 2:
      for (int v = 0; v + 1 < n; ++v) {
        e.emplace_back(v, v + 1);
        e.emplace_back(v + 1, v);
      }
      for (int k = 0, m = pick(rng, n / 4 + 1); k < m; ++k) e.emplace_back(pick(rng, n), pick(rng, n));
      break;
    default:
      for (int k = 0, m = 2 * n; k < m; ++k) {
        int a = pick(rng, n), b = pick(rng, n);
        e.emplace_back(std::min(a, b), std::max(a, b));
      }
      for (int k = 0, m = 1 + pick(rng, n / 3 + 1); k < m; ++k) {
        int a = pick(rng, n), b = pick(rng, n);
        e.emplace_back(std::max(a, b), std::min(a, b));
      }
      break;
  }
  std::shuffle(e.begin(), e.end(), rng);
  return e;
}

TEST(Strategy, MatchesTheDecompositionSearchedAgainPerLevel) {
  struct Size {
    int rounds, min_n, max_n;
  };
  std::mt19937 rng(2024);
  for (const Size& size : {Size{1500, 1, 12}, Size{300, 13, 120}, Size{20, 500, 1500}}) {
    for (int round = 0; round < size.rounds; ++round) {
      const int shape = static_cast<int>(rng() % 4);
      const int n = size.min_n + pick(rng, size.max_n - size.min_n + 1);
      RandomGraph build(rng, n, random_edges(rng, shape, n), rng() % 2 == 0);
      expect_reference_strategy(build, random_roots(rng, n), random_depth(rng),
                                "shape " + std::to_string(shape) + ", " + std::to_string(n) + " vertices, round " +
                                    std::to_string(round));
      if (HasFailure()) return;
    }
  }
}

TEST(Strategy, MatchesTheDecompositionSearchedAgainOnDeepNesting) {
  // Loops nested 2000 deep, kept nested or flattened, and the same entered
  // in the middle.
  for (int depth : {10, 1 << 20}) {
    expect_reference_strategy([] { return nested_chain(2000); }, {10}, depth, "nested chain");
    expect_reference_strategy([] { return nested_chain(2000); }, {1010}, depth, "nested chain from the middle");
  }
  // A chain of 2000 states joined at random: nests about as deep.
  std::mt19937 rng(7);
  RandomGraph joins(rng, 2000, random_edges(rng, 1, 2000), false);
  for (int depth : {10, 1 << 20}) expect_reference_strategy(joins, {10}, depth, "random joins");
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
