// The engine's passes over loops visit only the atoms in the working set;
// here they are checked against the engine as it was before, which looked
// at every atom of a list in every pass: same calls of the manager in the
// same order, same values, same statistics. Also the position set alone
// against an ordered set.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixpoint/fixpoint_std.hpp"
#include "fixpoint/position_set.hpp"
#include "fixpoint/strategy.hpp"
#include "fixpoint/strategy_positions.hpp"
#include "foundations/hypergraph.hpp"

namespace tally {
namespace {

TEST(PositionSet, NextAgreesWithAnOrderedSet) {
  std::mt19937 rng(99);
  // The sizes straddle 64 and 64 * 64 = 4096, where a mistake at the edge of a 64-bit word or of a
  // row of such words would show.
  for (std::size_t n : {1u, 63u, 64u, 65u, 4095u, 4096u, 4097u, 300000u}) {
    PositionSet s(n);
    std::set<std::size_t> model;
    for (int op = 0; op < 4000; ++op) {
      // Mostly clustered positions, so that words and rows empty and fill.
      std::size_t p = rng() % 4 == 0 ? rng() % n : (rng() % 200 + (n / 2)) % n;
      // A third of the steps erase, often a position that is not there, and inserts often repeat
      // one that is; both must leave the set as the model has it.
      if (rng() % 3 == 0) {
        s.erase(p);
        model.erase(p);
      } else {
        s.insert(p);
        model.insert(p);
      }
      // q can equal n, one past the last position, where next has to answer npos. The walk below
      // relies on this when the last position is a member.
      std::size_t q = rng() % (n + 1);
      auto it = model.lower_bound(q);
      ASSERT_EQ(s.next(q), it == model.end() ? PositionSet::npos : *it) << n << " " << op;
      ASSERT_EQ(s.contains(p), model.count(p) == 1);
    }
    // Walking the whole set visits every member once, in order.
    std::vector<std::size_t> walk;
    for (std::size_t p = s.next(0); p != PositionSet::npos; p = s.next(p + 1)) walk.push_back(p);
    EXPECT_EQ(walk, std::vector<std::size_t>(model.begin(), model.end())) << n;
  }
  // A set with no positions at all must still answer a query from 0.
  EXPECT_EQ(PositionSet(0).next(0), PositionSet::npos);
}

// Vertices and hyperedges are integers; every hyperedge has one successor.
using G = SHGraph<int, int, int, int, int>;
using Strat = Strategy<int, int>;
using SV = StrategyVertex<int, int>;

TEST(StrategyPositions, SegmentsCoverTheListsInOrder) {
  // [a; [b; c; [d]; []]; e; a] with a twice: positions a0 b1 c2 d3 e4 a5;
  // a run of atoms starts again after each nested list.
  auto atom = [](int v) { return Nested<SV>::atom(SV{v, {}, false}); };
  Strat inner{atom(13)};
  Strat middle{atom(11), atom(12), Nested<SV>::list(inner), Nested<SV>::list({})};
  Strat top{atom(10), Nested<SV>::list(middle), atom(14), atom(10)};
  StrategyPositions<int, int> pos(top);
  ASSERT_EQ(pos.size(), 6u);
  // Lists each segment as lo, hi, list: the atoms at positions lo up to but not including hi, then
  // the nested list with that number, or kNone when the segment ends its list.
  auto segments = [&](std::uint32_t id) {
    std::vector<std::vector<std::uint32_t>> out;
    const auto& l = pos.list(id);
    for (auto s = pos.begin_segments(l); s != pos.end_segments(l); ++s) out.push_back({s->lo, s->hi, s->list});
    return out;
  };
  const std::uint32_t none = StrategyPositions<int, int>::kNone;
  // The top list has atom 0 followed by list 1, then atoms 4 and 5 with no list after them.
  EXPECT_EQ(segments(0), (std::vector<std::vector<std::uint32_t>>{{0, 1, 1}, {4, 6, none}}));
  // After atoms 1 and 2 comes list 2, holding d. The empty list 3 follows it directly, so its
  // segment has the empty run 4 to 4, and another empty run closes the list.
  EXPECT_EQ(segments(1), (std::vector<std::vector<std::uint32_t>>{{1, 3, 2}, {4, 4, 3}, {4, 4, none}}));
  EXPECT_EQ(segments(2), (std::vector<std::vector<std::uint32_t>>{{3, 4, none}}));
  EXPECT_EQ(segments(3), (std::vector<std::vector<std::uint32_t>>{{4, 4, none}}));
  // The range of a list takes in the lists nested in it: 1 up to 4 includes position 3, the d of
  // list 2.
  EXPECT_EQ(pos.list(1).lo, 1u);
  EXPECT_EQ(pos.list(1).hi, 4u);
  EXPECT_EQ(pos.list(0).hi, 6u);
  std::vector<std::size_t> of_a, of_z;
  pos.positions(10, [&](std::size_t p) { of_a.push_back(p); });
  pos.positions(99, [&](std::size_t p) { of_z.push_back(p); });
  // Sorting first keeps the test free of the order in which positions reports the two occurrences.
  std::sort(of_a.begin(), of_a.end());
  EXPECT_EQ(of_a, (std::vector<std::size_t>{0, 5}));
  EXPECT_TRUE(of_z.empty());
  EXPECT_EQ(pos.atom(4).vertex, 14);
}

// Intervals of one counter, kept within [-kCap, kCap] so that every
// iteration ends whatever the strategy.
constexpr std::int64_t kCap = 40;
// An interval clipped to the cap, or bottom, for which lo and hi mean nothing. Clipping can empty
// a value that lies wholly outside: of(39, 45) is [39,40], but of(41, 45) has its upper end cut to
// 40 and becomes bottom.
struct Itv {
  bool bot = true;
  std::int64_t lo = 0, hi = 0;
  static Itv of(std::int64_t l, std::int64_t h) {
    l = std::max(l, -kCap);
    h = std::min(h, kCap);
    return l > h ? Itv{} : Itv{false, l, h};
  }
};
// The smallest interval that covers both, gaps included: [0,1] and [4,5] give [0,5]. Bottom is
// neutral, so a fold can start from a default Itv.
Itv join(const Itv& a, const Itv& b) {
  if (a.bot) return b;
  if (b.bot) return a;
  return Itv::of(std::min(a.lo, b.lo), std::max(a.hi, b.hi));
}
// Inclusion, with bottom below everything and nothing but bottom below bottom.
bool leq(const Itv& a, const Itv& b) { return a.bot || (!b.bot && b.lo <= a.lo && a.hi <= b.hi); }

struct NoArc {};
using Man = FixpointManager<int, int, Itv, NoArc>;

// A hyperedge's transfer: meet with [lo, hi], then add `add` (or set to
// `add` when `set`); with two predecessors, the join of both first.
struct Transfer {
  // With lo = 0, hi = 5 and add = 1, [3,9] is cut to [3,5] and moved to [4,6]. An input that
  // misses the range gives bottom, also when set is true.
  std::int64_t lo, hi, add;
  bool set;
};

// A random model: the graph, the transfers, the initial vertices.
struct Model {
  G graph{1, 0};
  std::vector<Transfer> transfer;  // by hyperedge - 100
  std::set<int> init;
};

// Builds a chain of n vertices, numbered from 10, so that every vertex can be reached along the
// graph, and adds further edges by shape: 0 jumps to random vertices, 1 steps back to the previous
// vertex, 2 goes back to an earlier vertex or to itself. Hyperedges are numbered from 100.
Model random_model(std::mt19937& rng, int n) {
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  Model m;
  m.graph = G(static_cast<std::int64_t>(1 + rng() % (2 * n)), 0);
  for (int v = 0; v < n; ++v) m.graph.add_vertex(10 + v, 0);
  std::vector<std::pair<int, int>> edges;
  const int shape = pick(3);
  for (int v = 0; v < n; ++v) {
    if (v + 1 < n) edges.emplace_back(v, v + 1);
    if (shape == 0 && rng() % 2 == 0) edges.emplace_back(v, pick(n));
    if (shape == 1 && v > 0) edges.emplace_back(v, v - 1);
    if (shape == 2 && rng() % 3 == 0) edges.emplace_back(v, pick(v + 1));
  }
  // Shuffled so that the numbers of the hyperedges do not follow the chain.
  std::shuffle(edges.begin(), edges.end(), rng);
  for (std::size_t e = 0; e < edges.size(); ++e) {
    std::vector<int> pred{10 + edges[e].first};
    if (rng() % 8 == 0) {
      int other = 10 + pick(n);
      // A predecessor equal to the first is dropped, so no hyperedge names the same vertex twice.
      if (other != pred[0]) pred.push_back(other);
    }
    // The hyperedge and its transfer are added in the same turn, which keeps transfer[h - 100] the
    // one that belongs to h.
    m.graph.add_hedge(100 + static_cast<int>(e), 0, pred, {10 + edges[e].second});
    const std::int64_t lo = rng() % 3 == 0 ? -kCap : pick(20) - 5;
    // hi is never below lo, so the range itself is never empty; lo is at most 14 and hi then at
    // most 38 unless it is the cap.
    const std::int64_t hi = rng() % 3 == 0 ? kCap : lo + pick(25);
    m.transfer.push_back(Transfer{lo, hi, pick(5) - 1, rng() % 6 == 0});
  }
  m.init.insert(10);
  if (rng() % 3 == 0) m.init.insert(10 + pick(n));
  return m;
}

// The manager, recording every transfer and widening it is asked for.
Man recording_manager(const Model& model, std::int64_t start, std::int64_t descend, bool first,
                      std::vector<std::string>& log) {
  // The functions stored below keep references to model and log, so both must outlive the manager.
  Man m;
  m.bottom = [](const int&) { return Itv{}; };
  m.canonical = [](const int&, Itv&) {};
  m.is_bottom = [](const int&, const Itv& a) { return a.bot; };
  m.is_leq = [](const int&, const Itv& a, const Itv& b) { return leq(a, b); };
  m.join_list = [](const int&, const std::vector<Itv>& l) {
    Itv r;
    for (const Itv& a : l) r = join(r, a);
    return r;
  };
  m.widening = [&log](const int& v, const Itv& a, const Itv& b) {
    // Logged before the test for bottom, so that a call which changes nothing still counts in the
    // comparison.
    log.push_back("w" + std::to_string(v));
    if (a.bot) return b;
    // A bound that moved goes straight to the cap: [0,1] widened with [0,2] gives [0,40].
    return Itv::of(b.lo < a.lo ? -kCap : a.lo, b.hi > a.hi ? kCap : a.hi);
  };
  m.abstract_init = [&model](const int& v) { return model.init.count(v) ? Itv::of(0, 0) : Itv{}; };
  m.arc_init = [](const int&) { return NoArc{}; };
  m.apply = [&model, &log](const int& h, const std::vector<Itv>& pre) {
    log.push_back("h" + std::to_string(h));
    const Transfer& t = model.transfer[static_cast<std::size_t>(h - 100)];
    Itv a;
    for (const Itv& p : pre) a = join(a, p);
    if (!a.bot) a = Itv::of(std::max(a.lo, t.lo), std::min(a.hi, t.hi));
    // Bottom is tested again because the meet above may have emptied the value; adding to its
    // meaningless bounds would make it non-empty.
    if (!a.bot) a = t.set ? Itv::of(t.add, t.add) : Itv::of(a.lo + t.add, a.hi + t.add);
    return std::pair<NoArc, Itv>{NoArc{}, a};
  };
  m.widening_start = start;
  m.widening_freq = 1;
  m.widening_descend = descend;
  m.widening_first = first;
  return m;
}

// The engine as it was, looking at every atom of a list in each pass
// (traces left out: the engine's traces are covered end to end).
class LinearScanEngine {
 public:
  using Info = WorkInfo<int, int, std::set<int>>;
  using WG = SHGraph<int, int, WorkVertexAttr<Itv>, WorkHedgeAttr<NoArc>, Info>;

  // Initial vertices start with their own value and count as non-empty, the others start at
  // bottom, and every arc starts as empty. The engine keeps a reference to man, which must outlive
  // it.
  LinearScanEngine(const Man& man, const G& input, const std::set<int>& init)
      : man_(man),
        g_(input.map(
            [&](const int& v, const auto&) {
              if (init.count(v)) {
                Itv a = man.abstract_init(v);
                return WorkVertexAttr<Itv>{a, a, false};
              }
              Itv b = man.bottom(v);
              return WorkVertexAttr<Itv>{b, b, true};
            },
            [&](const int& h, const auto&) { return WorkHedgeAttr<NoArc>{man.arc_init(h), true}; },
            [&](const auto&) {
              Info i;
              i.iinit = init;
              return i;
            })) {
    // The initial vertices already have their values, so only their successors are put in the
    // working set. This needs the finished graph and therefore stands in the body.
    for (int v : init) update_workingsets(v);
  }

  void run(const Strat& strategy) {
    auto [growing, reducing] = process_toplevel_strategy(strategy);
    (void)growing;
    // The result counts as stable unless some descent ended with vertices still waiting.
    info().istable = !reducing;
  }
  const WG& graph() const { return g_; }

 private:
  Info& info() { return g_.info(); }
  bool in_workset(int v) const { return g_.info().iworkvertex.mem(v); }

  void update_workingsets(int v) {
    for (int h : g_.succhedge(v)) {
      if (man_.accumulate) info().iworkhedge.replace(h, Unit{});
      // Taking the first successor is enough because each hyperedge of these models has exactly
      // one.
      info().iworkvertex.replace(g_.succvertex(h)[0], Unit{});
    }
  }

  // Goes through the top level once, without repeating it: an atom is processed if it is waiting,
  // a nested list is iterated until it settles and then descended, but only if it grew. The calls
  // stand to the left of || so that they run even when the flag is already true.
  std::pair<bool, bool> process_toplevel_strategy(const Strat& strategy) {
    bool growing = false, reducing = false;
    for (const auto& e : strategy) {
      if (e.is_atom()) {
        if (in_workset(e.atom().vertex)) growing = process_vertex(e.atom(), false) || growing;
      } else {
        bool g = process_strategy(e.list(), 2);
        growing = growing || g;
        if (g) reducing = descend(e.list()) || reducing;
      }
    }
    return {growing, reducing};
  }

  // Repeats passes over the list until one brings no growth, counting every pass, and returns
  // whether anything grew. A nested list is iterated to its own end within each pass of the outer
  // one.
  bool process_strategy(const Strat& l, std::int64_t depth) {
    bool growing = false, loop = true;
    std::int64_t n = 0, c = 0;
    const std::int64_t f = man_.widening_freq, s = man_.widening_start;
    while (loop) {
      loop = false;
      ++info().iiterations;
      ++n;
      // Widening begins at pass s and then comes every f passes. With s = 2 and f = 3, c runs
      // through INT64_MAX, 3, 1, 2, 3, so passes 2 and 5 widen. The large value is replaced by f
      // at pass s before anything is added to it. With s = 0 and f = 1 every pass widens.
      if (n < s) {
        c = INT64_MAX;
      } else if (n == s) {
        c = f;
      } else {
        c = (c == f) ? 1 : c + 1;
      }
      const bool widening = (c == f);
      for (const auto& e : l) {
        bool r = false;
        if (e.is_atom()) {
          if (in_workset(e.atom().vertex)) r = process_vertex(e.atom(), widening);
        } else {
          r = process_strategy(e.list(), depth + 1);
        }
        growing = growing || r;
        loop = loop || r;
      }
      // From depth 3 on, a list also takes another pass while one of its atoms, nested ones
      // included, is still waiting, even though nothing grew. A list directly under the top level,
      // at depth 2, does not.
      if (!loop && depth >= 3) {
        iter_atoms(l, [&](const SV& sv) {
          if (!loop && in_workset(sv.vertex)) loop = true;
        });
      }
    }
    return growing;
  }

  // Recomputes the vertex and, if it grew, wakes its successors; a vertex marked widen may then
  // have its new value widened. The successors read the widened value, since they are only
  // processed later.
  bool process_vertex(const SV& sv, bool widening) {
    WorkVertexAttr<Itv>& a = g_.attrvertex(sv.vertex);
    // Copied because propagate_vertex overwrites both fields, and the widening needs the value
    // from before.
    Itv oldreach = a.reach;
    bool oldempty = a.empty;
    auto [first, growing] = propagate_vertex(sv, a, false);
    if (growing) update_workingsets(sv.vertex);
    if (growing && sv.widen) {
      // The first non-empty value is kept as a possible left operand for later and is not itself
      // widened.
      if (oldempty) a.first = a.reach;
      if (widening && !oldempty) {
        // When a hyperedge has just begun to contribute and widening_first is set, widening starts
        // from the first value instead of the previous one, so growth due to the new path is
        // measured from there.
        const Itv& left = (man_.widening_first && first) ? a.first : oldreach;
        a.reach = man_.widening(sv.vertex, left, a.reach);
        man_.canonical(sv.vertex, a.reach);
      }
    }
    return growing;
  }

  // A hyperedge can be applied only when all its predecessors are vertices of the graph with a
  // non-empty value; one empty predecessor is enough to block it.
  bool usable(int h) const {
    for (int p : g_.predvertex(h))
      if (!g_.is_vertex(p) || g_.attrvertex(p).empty) return false;
    return true;
  }

  // Recomputes the value of a vertex from its initial value and its incoming hyperedges, for both
  // directions of the iteration. Returns whether some arc went from empty to contributing, and
  // whether the value changed in the direction asked for: grew when ascending, shrank when
  // descending.
  std::pair<bool, bool> propagate_vertex(const SV& sv, WorkVertexAttr<Itv>& a, bool descend) {
    const int v = sv.vertex;
    // Taken out before the update, so that a vertex that is its own successor can be put back
    // afterwards by update_workingsets.
    info().iworkvertex.remove(v);
    Itv oldreach = a.reach;
    bool first = false;
    std::vector<Itv> rev;
    if (g_.info().iinit.count(v)) rev.push_back(man_.abstract_init(v));
    // While ascending, a widening vertex keeps its old value in the join and so cannot shrink.
    // Descending leaves it out, as otherwise the value could never come down.
    if (!descend && sv.widen && !a.empty) rev.push_back(oldreach);
    for (int h : sv.hedges) {
      WorkHedgeAttr<NoArc>& ha = g_.attrhedge(h);
      // Descending uses only arcs that still contribute: once an arc is marked empty there, later
      // descending passes do not apply it again.
      if ((descend ? !ha.aempty : true) && usable(h)) {
        info().iworkhedge.remove(h);
        std::vector<Itv> pre;
        for (int p : g_.predvertex(h)) pre.push_back(g_.attrvertex(p).reach);
        auto [arc, post] = man_.apply(h, pre);
        ha.arc = arc;
        if (!man_.is_bottom(v, post)) {
          rev.push_back(post);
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
      // The contributions are passed with the last one collected first; the interval join gives
      // the same result in either order.
      a.reach = man_.join_list(v, std::vector<Itv>(rev.rbegin(), rev.rend()));
    }
    man_.canonical(v, a.reach);
    a.empty = man_.is_bottom(v, a.reach);
    // Going down from [0,40] to [0,5] is a change because the old value is not within the new one;
    // going up, the test is the other way round.
    bool update = descend ? !man_.is_leq(v, oldreach, a.reach) : !man_.is_leq(v, a.reach, oldreach);
    return {first, update};
  }

  // Runs at most widening_descend passes over all atoms of the list, nested ones flattened, on a
  // working set of its own. Returns whether vertices were still waiting at the end, which makes
  // the whole result unstable. With a limit of 0 it does nothing and reports no leftover work.
  bool descend(const Strat& l) {
    if (man_.widening_descend <= 0) return false;
    auto saved_v = info().iworkvertex;
    auto saved_h = info().iworkhedge;
    info().iworkvertex.clear();
    info().iworkhedge.clear();
    // Starts with every non-empty vertex of the list, whether or not it was waiting before.
    iter_atoms(l, [&](const SV& sv) {
      if (!g_.attrvertex(sv.vertex).empty) info().iworkvertex.replace(sv.vertex, Unit{});
    });
    bool reducing = true;
    std::int64_t counter = 0;
    while (reducing && counter < man_.widening_descend) {
      reducing = false;
      ++counter;
      ++info().idescendings;
      iter_atoms(l, [&](const SV& sv) {
        bool r = false;
        if (in_workset(sv.vertex)) {
          r = propagate_vertex(sv, g_.attrvertex(sv.vertex), true).second;
          if (r) update_workingsets(sv.vertex);
        }
        reducing = reducing || r;
      });
      // A pass that shrank something but left nobody waiting ends the descent early.
      reducing = reducing && !info().iworkvertex.empty();
    }
    // Read before the ascending working set is put back, since the answer concerns the descending
    // one.
    bool result = !info().iworkvertex.empty();
    info().iworkvertex = std::move(saved_v);
    info().iworkhedge = std::move(saved_h);
    return result;
  }

  const Man& man_;
  WG g_;
};

std::string text(const Itv& a) {
  return a.bot ? "_" : "[" + std::to_string(a.lo) + "," + std::to_string(a.hi) + "]";
}

// A strategy that no decomposition gives: the vertices (some twice, some
// left out) in random order, cut into randomly nested lists, some empty.
Strat random_strategy(std::mt19937& rng, int n, const G& g) {
  std::vector<int> vs;
  for (int v = 0; v < n; ++v)
    if (rng() % 8 != 0) vs.push_back(10 + v);
  // These extra draws repeat vertices already chosen or bring back one that was left out above.
  for (int k = 0; k < n / 6; ++k) vs.push_back(10 + static_cast<int>(rng() % static_cast<unsigned>(n)));
  std::shuffle(vs.begin(), vs.end(), rng);
  // A stack of the lists being built: open[0] is the top level and the last entry is the innermost
  // list.
  std::vector<Strat> open(1);
  for (int v : vs) {
    if (rng() % 4 == 0) open.emplace_back();
    // The first atom of a nested list is its widening vertex; atoms at the top level never are.
    const bool head = open.size() > 1 && open.back().empty();
    open.back().push_back(Nested<SV>::atom(SV{v, g.predhedge(v), head}));
    while (open.size() > 1 && rng() % 5 == 0) {
      // Moved out before pop_back destroys the entry, then appended to the list that encloses it.
      Strat done = std::move(open.back());
      open.pop_back();
      open.back().push_back(Nested<SV>::list(std::move(done)));
    }
  }
  // Closes the lists still open, so that open[0] holds the complete strategy.
  while (open.size() > 1) {
    Strat done = std::move(open.back());
    open.pop_back();
    open.back().push_back(Nested<SV>::list(std::move(done)));
  }
  return std::move(open[0]);
}

// The loop [a; b] descends after it is stable: a and b shrink and b puts a
// and c back into the descending pass's working set. Afterwards only the
// ascending iteration's working set counts, which holds c but not a: the
// second occurrence of a, after c, has nothing to do.
TEST(PassOrder, DescendingLeavesTheAscendingWorkAsItWas) {
  Model model;
  model.graph = G(7, 0);
  for (int v : {10, 11, 12}) model.graph.add_vertex(v, 0);
  model.graph.add_hedge(100, 0, {10}, {11});
  model.graph.add_hedge(101, 0, {11}, {10});
  model.graph.add_hedge(102, 0, {11}, {12});
  // Given in the order of hyperedges 100 to 102. The way back from 11 to 10 lets through at most
  // 5, which is the bound the descent recovers.
  model.transfer = {{-kCap, kCap, 1, false}, {-kCap, 5, 0, false}, {-kCap, kCap, 0, false}};
  model.init = {10};
  auto atom = [&](int v, bool widen) { return Nested<SV>::atom(SV{v, model.graph.predhedge(v), widen}); };
  Strat loop{atom(10, true), atom(11, false)};
  Strat s{Nested<SV>::list(loop), atom(12, false), atom(10, false)};
  std::vector<std::string> log, reference_log;
  Man man = recording_manager(model, 0, 1, false, log);
  auto out = analysis_std(man, model.graph, model.init, s);
  Man reference_man = recording_manager(model, 0, 1, false, reference_log);
  LinearScanEngine reference(reference_man, model.graph, model.init);
  reference.run(s);
  EXPECT_EQ(log, reference_log);
  // The first five entries are the ascending passes: 10 is widened to [0,40], and the last h101
  // finds nothing new. The next h101 and h100 are the descending pass, which cuts 10 to [0,5] and
  // 11 to [1,6]. h102 then updates 12; if the descent's working set had been kept, one more h101
  // would follow for the second 10.
  EXPECT_EQ(log, (std::vector<std::string>{"h100", "h101", "w10", "h100", "h101", "h101", "h100", "h102"}));
  EXPECT_EQ(text(out.attrvertex(10)), "[0,5]");
  EXPECT_EQ(text(out.attrvertex(12)), "[1,6]");
}

TEST(PassOrder, SameCallsAsTheEngineThatScansEveryAtom) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 400; ++round) {
    // The first 300 rounds use 2 to 31 vertices, the last 100 up to 401.
    const int n = 2 + static_cast<int>(rng() % (round < 300 ? 30 : 400));
    Model model = random_model(rng, n);
    const std::int64_t start = static_cast<std::int64_t>(rng() % 4);
    const std::int64_t descend = rng() % 2 == 0 ? 0 : static_cast<std::int64_t>(1 + rng() % 3);
    const bool first = rng() % 2 == 0;
    // One round in four takes a random strategy. Otherwise 0 and 1 serve as the dummy vertex and
    // hyperedge, outside the numbers the model uses.
    Strat s = rng() % 4 == 0 ? random_strategy(rng, n, model.graph)
                             : make_strategy_default(0, 1, model.graph, model.init,
                                                     static_cast<int>(1 + rng() % 12));
    std::vector<std::string> log, reference_log;
    Man man = recording_manager(model, start, descend, first, log);
    auto out = analysis_std(man, model.graph, model.init, s);
    // A second manager with the same settings but its own log, so that the two call sequences stay
    // separate.
    Man reference_man = recording_manager(model, start, descend, first, reference_log);
    LinearScanEngine reference(reference_man, model.graph, model.init);
    reference.run(s);
    const std::string what = "round " + std::to_string(round);
    // The logs come first and end the test at the first round that differs, as the later values
    // would then say little.
    ASSERT_EQ(log, reference_log) << what;
    EXPECT_EQ(out.info().iterations, reference.graph().info().iiterations) << what;
    EXPECT_EQ(out.info().descendings, reference.graph().info().idescendings) << what;
    EXPECT_EQ(out.info().stable, reference.graph().info().istable) << what;
    // Goes over every vertex of the graph, including those that a random strategy leaves out.
    reference.graph().iter_vertex([&](int v, const auto& a, auto&&...) {
      EXPECT_EQ(text(out.attrvertex(v)), text(a.reach)) << what << " vertex " << v;
    });
  }
}

}  // namespace
}  // namespace tally
