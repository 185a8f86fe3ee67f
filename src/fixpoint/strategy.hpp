// The iteration strategy: Bourdoncle's hierarchical decomposition of a
// graph into nested strongly connected components, as a weak topological
// order whose loop heads are the widening points.
//
//   Strategy<V, H> s = make_strategy_default(vertex_dummy, hedge_dummy, graph, init);
//
// Several roots are handled through a temporary vertex `vertex_dummy` with
// one hyperedge `hedge_dummy` to the roots (in increasing order). Both are
// put directly into the graph's own tables and taken out afterwards, so a
// growth of a table caused by the addition stays (and changes the later
// iteration order of that table).
//
// The order is the one of Bourdoncle's recursive decomposition:
//
//   visit(v, partition):
//     push v; number(v) := ++counter; head := number(v); loop := false
//     for every followed hyperedge h of v, every successor s of h:
//       m := s unvisited ? visit(s, partition) : number(s)
//       if m <= head: head := m; loop := true
//     if head = number(v):
//       number(v) := finished; e := pop
//       if loop: while e != v: number(e) := unvisited; e := pop
//                put component(v) at the front of partition
//       else:    put v at the front of partition
//     return head
//   component(v):
//     p := []; for every followed h of v, every unvisited successor s: visit(s, p)
//     return v :: p
//
// The successor hyperedges of a vertex are taken in increasing order, a
// hyperedge is followed when one of its predecessors is not unvisited, and
// the successors of a hyperedge in the order of its successor array. The
// counter starts at -1 and is never reset.
//
// Run as written, the procedure searches a component again at every level
// of nesting, which is quadratic on deeply nested loops. Its result is
// computed here in almost linear time, from one depth-first search in the
// same order, with no recursion (a chain of a million states is fine):
//
//  - Every later search of the procedure meets the vertices of its component
//    in the order of the first search, along the same tree edges: the
//    vertices it skips are finished and lead back to none of them.
//  - So a vertex w heads a loop exactly when it lies on a cycle inside its
//    own subtree of the first search, and the loop holds the vertices of
//    that subtree that reach w without leaving it. A vertex appears in the
//    list of the innermost loop around it (the top level when there is
//    none), and the elements of a list are in decreasing order of the times
//    at which their vertices finish in the first search.
//  - The loops are those of Havlak's loop-nesting forest, found with
//    Ramalingam's correction (the construction of Kim, Venet and Thakur):
//    vertices in decreasing preorder, each loop grown backwards from the
//    back edges into its head over the loops already found, which union-find
//    collapses into their heads; any other edge counts from its ends' lowest
//    common ancestor on, so that each edge is looked at once.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "fixpoint/fixpoint_type.hpp"
#include "foundations/hypergraph.hpp"
#include "foundations/ident_table.hpp"
#include "support/depth_guard.hpp"

namespace tally {

namespace strategy_detail {

// The decomposition in flat form: partition 0 is the top level; every
// component owns one partition. Elements are recorded in the order in which
// they are put at the front, so a partition reads backwards.
template <class V>
struct Decomposition {
  struct Elem {
    std::int64_t comp;  // -1 for a single vertex
    V vertex;           // the vertex, or the component's head
  };
  std::vector<std::vector<Elem>> parts{1};
  // Partition of each component.
  std::vector<std::size_t> comp_part;
};

// Disjoint sets of dense indices, each with a label (union by size, path
// halving).
class LabeledSets {
 public:
  explicit LabeledSets(std::size_t n) : up_(n), size_(n, 1), label_(n) {
    for (std::uint32_t i = 0; i < n; ++i) up_[i] = label_[i] = i;
  }
  std::uint32_t find(std::uint32_t x) { return label_[root(x)]; }
  // Merges the sets of a and b under `label`.
  void unite(std::uint32_t a, std::uint32_t b, std::uint32_t label) {
    a = root(a);
    b = root(b);
    if (a != b) {
      if (size_[a] < size_[b]) std::swap(a, b);
      up_[b] = a;
      size_[a] += size_[b];
    }
    label_[a] = label;
  }

 private:
  std::uint32_t root(std::uint32_t x) {
    while (up_[x] != x) {
      up_[x] = up_[up_[x]];
      x = up_[x];
    }
    return x;
  }
  std::vector<std::uint32_t> up_, size_, label_;
};

template <class Graph>
Decomposition<typename Graph::vertex_type> decompose(const Graph& g,
                                                     const typename Graph::vertex_type& root) {
  using V = typename Graph::vertex_type;
  using D = Decomposition<V>;
  using Index = std::uint32_t;
  constexpr Index kNone = std::numeric_limits<Index>::max();

  // Vertices get their dense index (their preorder number) when the search
  // first meets them; looking up a vertex that is not in the graph fails.
  IdentTable<V, Index> index(static_cast<std::int64_t>(g.size_vertex()));
  g.vertex_table().iter([&](const V& v, const auto&) { index.add(v, kNone); });

  std::vector<V> vertex;         // by preorder
  std::vector<Index> post;       // finishing rank, kNone while on the search path
  std::vector<Index> by_post;    // vertices in finishing order
  // Edge lists threaded through one pool: back edges per target, and the
  // other edges per lowest common ancestor of their ends (later per loop).
  struct Edge {
    Index from, to, next;
  };
  std::vector<Edge> edges;
  std::vector<Index> back_head, lca_head;

  // The search. Every successor hyperedge of the vertex being searched is
  // followed, since that vertex is one of its predecessors.
  struct Frame {
    Index v;
    const typename Graph::HedgeSet* hedges;
    std::size_t hi;
    const typename Graph::VertexArray* succ;
    std::size_t si;
  };
  std::vector<Frame> frames;
  std::vector<Index> tree_parent;
  auto discover = [&](Index& slot, const V& v, Index parent) {
    slot = static_cast<Index>(vertex.size());
    vertex.push_back(v);
    post.push_back(kNone);
    back_head.push_back(kNone);
    lca_head.push_back(kNone);
    tree_parent.push_back(parent);
    frames.push_back(Frame{slot, &g.succhedge(v), 0, nullptr, 0});
  };
  discover(index.find(root), root, kNone);
  // Finished vertices are merged into their parent's set, labelled by the
  // nearest ancestor still on the search path: the lowest common ancestor of
  // a finished vertex and the vertex being searched.
  LabeledSets ancestors(g.size_vertex());
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (f.succ != nullptr && f.si == f.succ->size()) {
      f.succ = nullptr;
      ++f.hi;
    }
    if (f.succ == nullptr) {
      if (f.hi < f.hedges->size()) {
        f.succ = &g.succvertex((*f.hedges)[f.hi]);
        f.si = 0;
        continue;
      }
      const Index v = f.v;
      frames.pop_back();
      post[v] = static_cast<Index>(by_post.size());
      by_post.push_back(v);
      if (tree_parent[v] != kNone) ancestors.unite(v, tree_parent[v], tree_parent[v]);
      continue;
    }
    const Index from = f.v;
    const V& s = (*f.succ)[f.si++];
    Index& slot = index.find(s);
    if (slot == kNone) {
      // A tree edge; its ends' common ancestor is its source.
      discover(slot, s, from);
      edges.push_back(Edge{from, slot, lca_head[from]});
      lca_head[from] = static_cast<Index>(edges.size() - 1);
    } else if (post[slot] == kNone) {
      // A back edge (its target is on the search path), self-loops included.
      edges.push_back(Edge{from, slot, back_head[slot]});
      back_head[slot] = static_cast<Index>(edges.size() - 1);
    } else {
      const Index lca = ancestors.find(slot);
      edges.push_back(Edge{from, slot, lca_head[lca]});
      lca_head[lca] = static_cast<Index>(edges.size() - 1);
    }
  }
  const std::size_t n = vertex.size();

  // The loops, innermost first: for each vertex w in decreasing preorder,
  // its body is grown backwards from the sources of its back edges over the
  // loops found so far, each represented by the set of its outermost head.
  // An edge whose ends' lowest common ancestor is w joins the pending list
  // of its target's loop now: from here on both its ends are below the
  // vertex being processed, so it is looked at once, when that loop is
  // taken into a body.
  LabeledSets loops(n);
  std::vector<Index> pending(n, kNone);
  std::vector<Index> header(n, kNone);  // innermost loop head around each vertex
  std::vector<Index> mark(n, kNone);
  std::vector<char> is_loop(n, 0);
  std::vector<Index> body;
  for (Index w = static_cast<Index>(n); w-- > 0;) {
    for (Index e = lca_head[w]; e != kNone;) {
      Index next = edges[e].next;
      Index r = loops.find(edges[e].to);
      edges[e].next = pending[r];
      pending[r] = e;
      e = next;
    }
    body.clear();
    auto take = [&](Index y) {
      Index r = loops.find(y);
      if (r != w && mark[r] != w) {
        mark[r] = w;
        body.push_back(r);
      }
    };
    for (Index e = back_head[w]; e != kNone; e = edges[e].next) {
      if (edges[e].from == w) {
        is_loop[w] = 1;
      } else {
        take(edges[e].from);
      }
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
      const Index r = body[i];
      for (Index e = pending[r]; e != kNone; e = edges[e].next) take(edges[e].from);
      pending[r] = kNone;
    }
    if (!body.empty()) is_loop[w] = 1;
    for (Index r : body) {
      header[r] = w;
      loops.unite(r, w, w);
    }
  }

  // The elements of a partition, in the order in which they are put at its
  // front: increasing finishing rank.
  D d;
  std::vector<std::size_t> own_part(n, 0);
  for (Index v : by_post) {
    if (!is_loop[v]) continue;
    own_part[v] = d.parts.size();
    d.parts.emplace_back();
  }
  for (Index v : by_post) {
    std::vector<typename D::Elem>& part = d.parts[header[v] == kNone ? 0 : own_part[header[v]]];
    if (is_loop[v]) {
      part.push_back(typename D::Elem{static_cast<std::int64_t>(d.comp_part.size()), vertex[v]});
      d.comp_part.push_back(own_part[v]);
    } else {
      part.push_back(typename D::Elem{-1, vertex[v]});
    }
  }
  return d;
}

// make_strategy_default with the decomposition `decompose(graph, root)`.
template <class Graph, class Roots, class Decompose>
Strategy<typename Graph::vertex_type, typename Graph::hedge_type> make_strategy(
    const typename Graph::vertex_type& vertex_dummy, const typename Graph::hedge_type& hedge_dummy,
    Graph& graph, const Roots& init, int depth, Decompose&& decompose) {
  using V = typename Graph::vertex_type;
  using H = typename Graph::hedge_type;
  using SV = StrategyVertex<V, H>;
  using D = Decomposition<V>;

  std::vector<V> roots(std::begin(init), std::end(init));
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

  graph.vertex_table().add(vertex_dummy, typename Graph::VertexNode{{}, {}, {hedge_dummy}});
  graph.hedge_table().add(hedge_dummy, typename Graph::HedgeNode{{}, {vertex_dummy}, std::move(roots)});
  struct Cleanup {
    Graph& g;
    const V& v;
    const H& h;
    ~Cleanup() {
      g.vertex_table().remove(v);
      g.hedge_table().remove(h);
    }
  };
  D d;
  {
    Cleanup cleanup{graph, vertex_dummy, hedge_dummy};
    d = decompose(std::as_const(graph), vertex_dummy);
  }

  auto make_sv = [&](const V& v, bool widen) { return SV{v, graph.predhedge(v), widen}; };

  // Builds a partition's elements as a list at a level, flattening the
  // components that would be nested lists at `depth` or deeper.
  struct Builder {
    const D& d;
    int depth;
    decltype(make_sv)& sv_of;

    void flatten(const typename D::Elem& comp, Strategy<V, H>& out) const {
      using Elem = typename D::Elem;
      struct Pos {
        const std::vector<Elem>* part;
        std::size_t remaining;
      };
      std::vector<Pos> stack;
      auto enter = [&](const Elem& e) {
        out.push_back(Nested<SV>::atom(sv_of(e.vertex, true)));
        const auto& part = d.parts[d.comp_part[static_cast<std::size_t>(e.comp)]];
        stack.push_back(Pos{&part, part.size()});
      };
      enter(comp);
      while (!stack.empty()) {
        Pos& p = stack.back();
        if (p.remaining == 0) {
          stack.pop_back();
          continue;
        }
        const Elem& e = (*p.part)[--p.remaining];
        if (e.comp < 0) {
          out.push_back(Nested<SV>::atom(sv_of(e.vertex, false)));
        } else {
          enter(e);
        }
      }
    }

    void build(const std::vector<typename D::Elem>& part, int level, Strategy<V, H>& out) const {
      DepthGuard guard;
      for (auto it = part.rbegin(); it != part.rend(); ++it) {
        if (it->comp < 0) {
          out.push_back(Nested<SV>::atom(sv_of(it->vertex, false)));
        } else if (level + 1 < depth) {
          Strategy<V, H> sub;
          sub.push_back(Nested<SV>::atom(sv_of(it->vertex, true)));
          build(d.parts[d.comp_part[static_cast<std::size_t>(it->comp)]], level + 1, sub);
          out.push_back(Nested<SV>::list(std::move(sub)));
        } else {
          flatten(*it, out);
        }
      }
    }
  };

  // The top level reads vertex_dummy first (it finishes last); drop it.
  std::vector<typename D::Elem> top = std::move(d.parts[0]);
  if (!top.empty()) top.pop_back();
  Strategy<V, H> out;
  Builder{d, depth, make_sv}.build(top, 1, out);
  return out;
}

}  // namespace strategy_detail

// The strategy of `graph` from the initial vertices `init` (any range of
// vertices): the decomposition, every vertex turned into a strategy vertex
// (its predecessor hyperedges, widen = first element of a nested list), and
// nested lists at level `depth` or deeper (the top level being level 1)
// flattened into their enclosing list. Vertices not reachable from `init`
// are not in the strategy. NotFound if an initial vertex is not in the graph.
template <class Graph, class Roots>
  requires std::default_initializable<typename Graph::vertex_attr_type> &&
           std::default_initializable<typename Graph::hedge_attr_type>
Strategy<typename Graph::vertex_type, typename Graph::hedge_type> make_strategy_default(
    const typename Graph::vertex_type& vertex_dummy, const typename Graph::hedge_type& hedge_dummy,
    Graph& graph, const Roots& init, int depth = 10) {
  return strategy_detail::make_strategy(vertex_dummy, hedge_dummy, graph, init, depth,
                                        [](const Graph& g, const typename Graph::vertex_type& root) {
                                          return strategy_detail::decompose(g, root);
                                        });
}

}  // namespace tally
