// The records shared by the fixpoint engine and its callers: the manager
// (everything the engine needs from a domain and from its caller), the
// iteration strategy, the statistics, and the attributes of the engine's
// working graph. The engine is generic over four types: vertex identifier V,
// hyperedge identifier H, abstract value A and arc value Arc.
//
// Abstract values are handles to shared mutable cells: the engine keeps and
// passes copies of A, and `canonical` may rewrite the cell behind a value
// for every holder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "foundations/hypergraph.hpp"
#include "foundations/ident_table.hpp"
#include "support/depth_guard.hpp"
#include "support/format.hpp"
#include "support/formatter.hpp"

namespace tally {

// The engine's parameters: what it asks of a domain and of its caller, and
// the trace switches. "vertex" arguments let a domain depend on the vertex;
// the reachability analysis ignores them.
template <class V, class H, class A, class Arc>
struct FixpointManager {
  using vertex_type = V;
  using hedge_type = H;
  using abstract_type = A;
  using arc_type = Arc;

  std::function<A(const V&)> bottom;
  // Puts the value in canonical form, in place.
  std::function<void(const V&, A&)> canonical;
  std::function<bool(const V&, const A&)> is_bottom;
  // Inclusion: first is included in second.
  std::function<bool(const V&, const A&, const A&)> is_leq;
  // Least upper bound of a non-empty list, given front first.
  std::function<A(const V&, const std::vector<A>&)> join_list;
  // Widening of old (second argument) by new (third argument).
  std::function<A(const V&, const A&, const A&)> widening;
  std::function<A(const V&)> abstract_init;
  // Optional: the greatest value for the vertex. When it is set, a loop head
  // that is still growing after kMaxWideningPasses widening passes of one
  // loop takes this value, so that the iteration ends even where widening
  // does not (for zones, closing a widened value can derive again the bounds
  // the widening dropped).
  std::function<A(const V&)> top;
  std::function<Arc(const H&)> arc_init;
  // Transfer function: from the values of the hyperedge's predecessors (in
  // the order of its predecessor array) to (arc value, contribution to its
  // successor).
  std::function<std::pair<Arc, A>(const H&, const std::vector<A>&)> apply;
  Printer<V> print_vertex;
  Printer<H> print_hedge;
  Printer<A> print_abstract;
  // Accumulating mode; false selects propagation mode.
  bool accumulate = false;
  // A hyperedge's first contribution widens from the vertex's first value.
  bool widening_first = false;
  // Pass of a loop at which widening starts, and its period after that.
  std::int64_t widening_start = 0;
  std::int64_t widening_freq = 1;
  // Maximum number of descending passes per top-level loop (<= 0: none).
  std::int64_t widening_descend = 0;
  // Where traces go (never null when a trace switch is on).
  Formatter* print_fmt = nullptr;
  bool print_analysis = false;
  bool print_component = false;
  bool print_step = false;
  bool print_state = false;
  bool print_postpre = false;
};

// One vertex of a strategy: the vertex, its predecessor hyperedges in
// increasing order, and whether it is a widening point.
template <class V, class H>
struct StrategyVertex {
  V vertex;
  std::vector<H> hedges;
  bool widen = false;
};

// One element of a nested list: a single atom or a nested list of the same
// kind. Destroying deeply nested lists does not recurse.
template <class T>
class Nested {
 public:
  static Nested atom(T x) {
    Nested n;
    n.atom_.emplace(std::move(x));
    return n;
  }
  static Nested list(std::vector<Nested> xs) {
    Nested n;
    n.list_ = std::move(xs);
    return n;
  }

  Nested(const Nested&) = default;
  Nested(Nested&&) noexcept = default;
  Nested& operator=(const Nested&) = default;
  Nested& operator=(Nested&&) noexcept = default;
  ~Nested() {
    if (list_.empty()) return;
    std::vector<std::vector<Nested>> work;
    work.push_back(std::move(list_));
    while (!work.empty()) {
      std::vector<Nested> cur = std::move(work.back());
      work.pop_back();
      for (Nested& e : cur)
        if (!e.list_.empty()) work.push_back(std::move(e.list_));
    }
  }

  bool is_atom() const { return atom_.has_value(); }
  const T& atom() const { return *atom_; }
  T& atom() { return *atom_; }
  // The elements of a nested list (empty for an atom).
  const std::vector<Nested>& list() const { return list_; }
  std::vector<Nested>& list() { return list_; }

 private:
  Nested() = default;
  std::optional<T> atom_;
  std::vector<Nested> list_;
};

template <class T>
using NestedList = std::vector<Nested<T>>;

// A strategy: vertices in a weak topological order; every nested list is a
// loop to iterate until stable, whose first element (its head) widens. The
// top level is not a loop.
template <class V, class H>
using Strategy = NestedList<StrategyVertex<V, H>>;

// Calls f(x) for every atom of a nested list, at any depth, in order.
template <class T, class F>
void iter_atoms(const NestedList<T>& l, F&& f) {
  std::vector<std::pair<const NestedList<T>*, std::size_t>> stack{{&l, 0}};
  while (!stack.empty()) {
    auto& [list, i] = stack.back();
    if (i == list->size()) {
      stack.pop_back();
      continue;
    }
    const Nested<T>& e = (*list)[i++];
    if (e.is_atom()) {
      f(e.atom());
    } else {
      stack.emplace_back(&e.list(), 0);
    }
  }
}

// The statistics returned by the engine.
struct Stat {
  double time = 0.0;  // processor seconds spent iterating
  std::int64_t iterations = 0;
  std::int64_t descendings = 0;
  bool stable = false;
};

// Vertex attribute of the working graph.
template <class A>
struct WorkVertexAttr {
  A reach;      // current value
  A first;      // at a loop head: the value a growing step gave it when empty
  bool empty;   // no contribution has reached the vertex yet
};

// Hyperedge attribute of the working graph.
template <class Arc>
struct WorkHedgeAttr {
  Arc arc;      // last arc value from `apply`
  bool aempty;  // the hyperedge has not (or last) contributed an empty value
};

// Information of the working graph. The working sets are identifier tables
// used as sets (created with requested size 7): add with `replace`, so that
// one `remove` takes an element out.
template <class V, class H, class VSet>
struct WorkInfo {
  VSet iinit;
  double itime = 0.0;
  std::int64_t iiterations = 0;
  std::int64_t idescendings = 0;
  bool istable = false;
  IdentTable<V, Unit> iworkvertex{7};
  IdentTable<H, Unit> iworkhedge{7};
};

// The engine's working graph: the input graph's identifiers, sets, arrays
// and table layout (built with `copy`/`map` of the input graph) with the
// attributes above.
template <class V, class H, class A, class Arc, class VSet>
using WorkGraph = SHGraph<V, H, WorkVertexAttr<A>, WorkHedgeAttr<Arc>, WorkInfo<V, H, VSet>>;

// "@[<h>(%b,%a,%a)@]": widen, vertex and hyperedge list of a strategy vertex.
template <class M, class V, class H>
void print_strategy_vertex(const M& man, Formatter& f, const StrategyVertex<V, H>& sv) {
  auto print_hedges = [&man](Formatter& g, const std::vector<H>& hs) {
    fprintf_dynamic(g, "@[<h>[");
    bool first = true;
    for (const H& h : hs) {
      if (!first) fprintf_dynamic(g, ",");
      first = false;
      man.print_hedge(g, h);
    }
    fprintf_dynamic(g, "]@]");
  };
  tally::fprintf(f, "@[<h>(%b,%a,%a)@]", sv.widen, man.print_vertex, sv.vertex, print_hedges, sv.hedges);
}

// A nested list with first "[@[<hv>", separator ";@ " and last "@]]", at
// every level, each vertex with `print_strategy_vertex`.
template <class M, class V, class H>
void print_strategy(const M& man, Formatter& f, const Strategy<V, H>& s) {
  DepthGuard guard;
  fprintf_dynamic(f, "[@[<hv>");
  bool first = true;
  for (const auto& e : s) {
    if (!first) fprintf_dynamic(f, ";@ ");
    first = false;
    if (e.is_atom()) {
      print_strategy_vertex(man, f, e.atom());
    } else {
      print_strategy(man, f, e.list());
    }
  }
  fprintf_dynamic(f, "@]]");
}

}  // namespace tally
