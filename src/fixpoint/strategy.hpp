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
// The depth-first search keeps its own stack, so graphs of any depth (a
// chain of a million states) are decomposed without deep recursion; it
// reproduces the recursive visiting order exactly:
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

template <class Graph>
Decomposition<typename Graph::vertex_type> decompose(const Graph& g,
                                                     const typename Graph::vertex_type& root) {
  using V = typename Graph::vertex_type;
  using H = typename Graph::hedge_type;
  using D = Decomposition<V>;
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
    const std::vector<H>* hedges;
    std::size_t hi = 0;                        // current hyperedge
    const std::vector<V>* succ = nullptr;      // its successors once it is followed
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
  using V = typename Graph::vertex_type;
  using H = typename Graph::hedge_type;
  using SV = StrategyVertex<V, H>;
  using D = strategy_detail::Decomposition<V>;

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
    d = strategy_detail::decompose(graph, vertex_dummy);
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

}  // namespace tally
