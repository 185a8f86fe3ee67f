// The standard fixpoint iteration (propagation mode).
//
// Given a manager, an equation graph (every hyperedge has exactly one
// successor vertex), the initial vertices and a strategy, `analysis_std`
// computes a value for every vertex by chaotic iteration: each top-level loop
// of the strategy is iterated until stable, widening at its head, and then
// improved by a bounded number of descending passes. Abstract values are only
// touched through the manager.
#pragma once

#include <sys/resource.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "fixpoint/fixpoint_type.hpp"
#include "fixpoint/position_set.hpp"
#include "fixpoint/strategy_positions.hpp"
#include "foundations/hypergraph.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

// Processor time of the process so far (user plus system), in seconds.
inline double process_time() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return secs(u.ru_utime) + secs(u.ru_stime);
}

// Membership in an ordered set of vertices (`mem`, or `count` for standard sets).
template <class S, class T>
bool set_contains(const S& s, const T& x) {
  if constexpr (requires { s.mem(x); }) {
    return s.mem(x);
  } else {
    return s.count(x) > 0;
  }
}

// The engine's result: the value of every vertex, the arc value of every
// hyperedge, and the statistics. It keeps the engine's working attributes
// (the graph's sets are the input's). A vertex that the iteration never
// reached (outside the strategy, not initial) has the manager's bottom, and
// a hyperedge it never took (not into a vertex of the strategy) the
// manager's initial arc value, made when they are asked for: the manager
// (and what its functions refer to) must outlive the result.
template <class V, class H, class A, class Arc>
class FixpointOutput {
 public:
  FixpointOutput(IdentTable<V, WorkVertexAttr<A>> vertices, IdentTable<H, WorkHedgeAttr<Arc>> hedges, Stat stat,
                 std::function<A(const V&)> bottom, std::function<Arc(const H&)> arc_init)
      : vertices_(std::move(vertices)),
        hedges_(std::move(hedges)),
        stat_(stat),
        bottom_(std::move(bottom)),
        arc_init_(std::move(arc_init)) {}

  A attrvertex(const V& v) const {
    if (const WorkVertexAttr<A>* a = vertices_.find_ptr(v)) return a->reach;
    return bottom_(v);
  }
  Arc attrhedge(const H& h) const {
    if (const WorkHedgeAttr<Arc>* a = hedges_.find_ptr(h)) return a->arc;
    return arc_init_(h);
  }
  const Stat& info() const { return stat_; }

 private:
  IdentTable<V, WorkVertexAttr<A>> vertices_;
  IdentTable<H, WorkHedgeAttr<Arc>> hedges_;
  Stat stat_;
  std::function<A(const V&)> bottom_;
  std::function<Arc(const H&)> arc_init_;
};

// Widening passes of one loop after which a head that still grows is given
// the manager's `top` (when set). Terminating iterations stay far below it:
// a handful of passes on every model tried.
inline constexpr std::int64_t kMaxWideningPasses = 1000;

// The iteration over `Graph`, which it reads but does not copy: the working
// attributes live in tables keyed like the input's, the vertices' for the
// vertices of the strategy and the initial ones only, the hyperedges' for
// the hyperedges into vertices of the strategy (no other vertex or
// hyperedge is ever read or changed by the iteration).
template <class V, class H, class A, class Arc, class VSet, class Graph>
class FixpointStd {
 public:
  using Manager = FixpointManager<V, H, A, Arc>;
  using Strat = Strategy<V, H>;
  using SVertex = StrategyVertex<V, H>;
  using Info = WorkInfo<V, H, VSet>;

  static FixpointOutput<V, H, A, Arc> analysis(const Manager& man, const Graph& input, const VSet& init,
                                               const Strat& strategy) {
    if (man.print_analysis) tally::fprintf(*man.print_fmt, "*** Analysis...@.");
    FixpointStd engine(man, input, init, strategy);
    double start = process_time();
    try {
      engine.run(strategy);
    } catch (...) {
      engine.info().itime += process_time() - start;
      throw;
    }
    engine.info().itime += process_time() - start;
    return engine.output();
  }

 private:
  // The initial attributes: the hyperedges into the strategy's vertices,
  // then the vertices of the strategy in its order and the initial
  // vertices.
  FixpointStd(const Manager& man, const Graph& input, const VSet& init, const Strat& strategy)
      : man_(man), input_(input) {
    iter_atoms(strategy, [&](const SVertex& sv) {
      for (const H& h : sv.hedges)
        if (!hedges_.mem(h)) hedges_.add(h, WorkHedgeAttr<Arc>{man.arc_init(h), true});
    });
    auto start = [&](const V& v) {
      if (!input.is_vertex(v) || vertices_.mem(v)) return;
      if (set_contains(init, v)) {
        A a = man.abstract_init(v);
        vertices_.add(v, WorkVertexAttr<A>{a, a, false});
      } else {
        A b = man.bottom(v);
        vertices_.add(v, WorkVertexAttr<A>{b, b, true});
      }
    };
    iter_atoms(strategy, [&](const SVertex& sv) { start(sv.vertex); });
    for (const V& v : init) start(v);
    info_.iinit = init;
    for (const V& v : init_list()) update_workingsets(v);
  }

  Info& info() { return info_; }

  WorkVertexAttr<A>& attrvertex(const V& v) { return vertices_.find(v); }
  WorkHedgeAttr<Arc>& attrhedge(const H& h) { return hedges_.find(h); }

  std::vector<V> init_list() const { return std::vector<V>(info_.iinit.begin(), info_.iinit.end()); }

  void run(const Strat& strategy) {
    positions_.emplace(strategy);
    pending_ = PositionSet(positions_->size());
    for (std::size_t p = 0; p < positions_->size(); ++p)
      if (in_workset(positions_->atom(p).vertex)) pending_.insert(p);
    tracking_ = true;
    const bool reducing = process_toplevel_strategy();
    info().istable = !reducing;
    if (man_.print_analysis)
      tally::fprintf(*man_.print_fmt, ".. in %i,%i iterations %s stabilization ***@.",
                     info().iiterations, info().idescendings,
                     std::string(reducing ? "without" : "with"));
  }

  bool in_workset(const V& v) const { return info_.iworkvertex.mem(v); }

  void update_workingsets(const V& v) {
    for (const H& h : input_.succhedge(v)) {
      if (man_.accumulate) info().iworkhedge.replace(h, Unit{});
      const auto& succ = input_.succvertex(h);
      if (succ.size() != 1)
        throw Failure("fixpoint: a hyperedge must have exactly one successor vertex");
      info().iworkvertex.replace(succ[0], Unit{});
      if (tracking_) positions_->positions(succ[0], [&](std::size_t p) { pending_.insert(p); });
    }
  }

  void leave_workset(const V& v) {
    info().iworkvertex.remove(v);
    if (tracking_) positions_->positions(v, [&](std::size_t p) { pending_.erase(p); });
  }

  // Calls f(sv) for every atom of the run of positions [lo, hi) whose
  // vertex is in the working set when the pass reaches it.
  template <class F>
  void for_pending(std::uint32_t lo, std::uint32_t hi, F&& f) {
    for (std::size_t p = pending_.next(lo); p < hi; p = pending_.next(p + 1)) f(positions_->atom(p));
  }

  // A pass over a list visits its atoms in order, those in the working set
  // only, and its nested lists, each as a loop one level deeper. The top
  // level is not a loop: whether it grew matters to nobody. Gives whether a
  // descending pass still reduced a value when its passes ran out.
  bool process_toplevel_strategy() {
    bool reducing = false;
    const auto& top = positions_->list(0);
    for (auto seg = positions_->begin_segments(top); seg != positions_->end_segments(top); ++seg) {
      for_pending(seg->lo, seg->hi, [&](const SVertex& sv) { process_vertex(sv, false); });
      if (seg->list == Positions::kNone) continue;
      if (process_strategy(seg->list, 2)) reducing = descend(*positions_->list(seg->list).elements) || reducing;
    }
    return reducing;
  }

  void print_sum_up(const Strat& l) {
    iter_atoms(l, [&](const SVertex& sv) {
      tally::fprintf(*man_.print_fmt, "    acc(%a)=%a@.", man_.print_vertex, sv.vertex,
                     man_.print_abstract, attrvertex(sv.vertex).reach);
    });
  }

  auto strategy_printer() const {
    return [this](Formatter& f, const Strat& s) { print_strategy(man_, f, s); };
  }

  bool process_strategy(std::uint32_t id, std::int64_t depth) {
    DepthGuard guard;
    const auto& list = positions_->list(id);
    const Strat& l = *list.elements;
    if (depth < 2) throw Failure("fixpoint: strategy processed at a depth below 2");
    bool growing = false, loop = true;
    std::int64_t n = 0, c = 0;
    if (man_.print_component)
      tally::fprintf(*man_.print_fmt, "* Processing strategy at depth=%i@.    %a@.", depth,
                     strategy_printer(), l);
    const std::int64_t f = man_.widening_freq, s = man_.widening_start;
    std::int64_t widening_passes = 0;
    while (loop) {
      loop = false;
      ++info().iiterations;
      ++n;
      if (n < s) {
        c = INT64_MAX;
      } else if (n == s) {
        c = f;
      } else {
        c = (c == f) ? 1 : c + 1;
      }
      const bool widening = (c == f);
      if (widening) ++widening_passes;
      const bool give_up = widening && man_.top && widening_passes > kMaxWideningPasses;
      for (auto seg = positions_->begin_segments(list); seg != positions_->end_segments(list); ++seg) {
        for_pending(seg->lo, seg->hi, [&](const SVertex& sv) {
          bool r = process_vertex(sv, widening, give_up);
          growing = growing || r;
          loop = loop || r;
        });
        if (seg->list == Positions::kNone) continue;
        bool r = process_strategy(seg->list, depth + 1);
        growing = growing || r;
        loop = loop || r;
      }
      // An inner loop goes on while one of its vertices has work left.
      if (!loop && depth >= 3) loop = pending_.next(list.lo) < list.hi;
      if (loop && man_.print_step) {
        tally::fprintf(*man_.print_fmt, "  Sum up of the looping step (%i iterations) (growing=%b)@.",
                       n, loop);
        print_sum_up(l);
      }
    }
    return growing;
  }

  bool process_vertex(const SVertex& sv, bool widening, bool give_up = false) {
    const V& v = sv.vertex;
    WorkVertexAttr<A>& a = attrvertex(v);
    A oldreach = a.reach;
    bool oldempty = a.empty;
    auto [first, growing] = propagate_vertex(sv, a, false);
    if (growing) update_workingsets(v);
    if (growing && sv.widen) {
      if (oldempty) a.first = a.reach;
      if (widening && !oldempty) {
        const A& left = (man_.widening_first && first) ? a.first : oldreach;
        a.reach = give_up ? man_.top(v) : man_.widening(v, left, a.reach);
        man_.canonical(v, a.reach);
        if (man_.print_state)
          tally::fprintf(*man_.print_fmt, "    widening = %a@.", man_.print_abstract, a.reach);
        // Without widening the value is unchanged since the growing test.
        if (man_.is_leq(v, a.reach, oldreach))
          throw Failure("fixpoint: widening did not make the value grow");
      }
    }
    return growing;
  }

  bool usable(const H& h) const {
    for (const V& p : input_.predvertex(h)) {
      const WorkVertexAttr<A>* a = vertices_.find_ptr(p);
      if (!a || a->empty) return false;
    }
    return true;
  }

  std::vector<A> predecessor_values(const H& h) const {
    std::vector<A> vals;
    for (const V& p : input_.predvertex(h)) vals.push_back(vertices_.find(p).reach);
    return vals;
  }

  std::pair<bool, bool> propagate_vertex(const SVertex& sv, WorkVertexAttr<A>& a, bool descend) {
    const V& v = sv.vertex;
    if (man_.print_state)
      tally::fprintf(*man_.print_fmt, "  processing (prop) vertex %a:@.", man_.print_vertex, v);
    leave_workset(v);
    A oldreach = a.reach;
    bool first = false;
    // The list is built front first: contributions in reverse hyperedge
    // order, then the old value, then the initial value.
    std::vector<A> rev;
    if (set_contains(info_.iinit, v)) rev.push_back(man_.abstract_init(v));
    if (!descend && sv.widen && !a.empty) rev.push_back(oldreach);
    for (const H& h : sv.hedges) {
      WorkHedgeAttr<Arc>& ha = attrhedge(h);
      bool takeit = (descend ? !ha.aempty : true) && usable(h);
      if (takeit) {
        info().iworkhedge.remove(h);
        auto [arc, post] = man_.apply(h, predecessor_values(h));
        ha.arc = std::move(arc);
        if (man_.print_postpre)
          tally::fprintf(*man_.print_fmt, "    contrib of hedge %a = %a@.", man_.print_hedge, h,
                         man_.print_abstract, post);
        if (!man_.is_bottom(v, post)) {
          rev.push_back(std::move(post));
          if (ha.aempty) {
            first = true;
            ha.aempty = false;
          }
        } else {
          ha.aempty = true;
        }
      } else {
        ha.aempty = true;
      }
    }
    if (rev.empty()) {
      a.reach = man_.bottom(v);
    } else {
      std::vector<A> values(rev.rbegin(), rev.rend());
      a.reach = man_.join_list(v, values);
    }
    man_.canonical(v, a.reach);
    a.empty = man_.is_bottom(v, a.reach);
    bool update = descend ? !man_.is_leq(v, oldreach, a.reach) : !man_.is_leq(v, a.reach, oldreach);
    if (man_.print_state) {
      tally::fprintf(*man_.print_fmt, "    reach=%a@.", man_.print_abstract, a.reach);
      if (!update) tally::fprintf(*man_.print_fmt, "    no change@.");
    }
    return {first, update};
  }

  // The descending passes work on working sets of their own; those of the
  // ascending iteration, which `pending_` follows, are put back afterwards.
  bool descend(const Strat& l) {
    if (man_.widening_descend <= 0) return false;
    auto saved_v = std::exchange(info().iworkvertex, IdentTable<V, Unit>(7));
    auto saved_h = std::exchange(info().iworkhedge, IdentTable<H, Unit>(7));
    tracking_ = false;
    iter_atoms(l, [&](const SVertex& sv) {
      if (!attrvertex(sv.vertex).empty) info().iworkvertex.replace(sv.vertex, Unit{});
    });
    descend_strategy(l);
    bool reducing = !info().iworkvertex.empty();
    info().iworkvertex = std::move(saved_v);
    info().iworkhedge = std::move(saved_h);
    tracking_ = true;
    return reducing;
  }

  bool descend_strategy(const Strat& l) {
    if (man_.print_component)
      tally::fprintf(*man_.print_fmt, "  Descending (linearized) strategy %a@.", strategy_printer(), l);
    bool reducing = true;
    std::int64_t counter = 0;
    while (reducing && counter < man_.widening_descend) {
      reducing = false;
      ++counter;
      ++info().idescendings;
      iter_atoms(l, [&](const SVertex& sv) {
        bool r = false;
        if (in_workset(sv.vertex)) {
          r = propagate_vertex(sv, attrvertex(sv.vertex), true).second;
          if (r) update_workingsets(sv.vertex);
        }
        reducing = reducing || r;
      });
      reducing = reducing && !info().iworkvertex.empty();
      if (reducing && man_.print_step) {
        tally::fprintf(*man_.print_fmt, "  Sum up of the descending step (%i iterations)@.", counter);
        print_sum_up(l);
      }
    }
    return reducing;
  }

  // The result takes the working attributes.
  FixpointOutput<V, H, A, Arc> output() {
    return FixpointOutput<V, H, A, Arc>(std::move(vertices_), std::move(hedges_),
                                        Stat{info_.itime, info_.iiterations, info_.idescendings, info_.istable},
                                        man_.bottom, man_.arc_init);
  }

  using Positions = StrategyPositions<V, H>;

  const Manager& man_;
  const Graph& input_;
  IdentTable<H, WorkHedgeAttr<Arc>> hedges_{7};
  IdentTable<V, WorkVertexAttr<A>> vertices_{7};
  Info info_;
  // The strategy's atoms, those whose vertex is in the working set, and
  // whether that set follows the working set (not while descending).
  std::optional<Positions> positions_;
  PositionSet pending_;
  bool tracking_ = false;
};

// The engine over a graph whose initial vertices form the ordered set VSet.
template <class V, class H, class A, class Arc, class Graph, class VSet>
FixpointOutput<V, H, A, Arc> analysis_std(const FixpointManager<V, H, A, Arc>& man, const Graph& input,
                                          const VSet& init, const Strategy<V, H>& strategy) {
  return FixpointStd<V, H, A, Arc, VSet, Graph>::analysis(man, input, init, strategy);
}

}  // namespace tally
