#include "fixpoint/fixpoint_std.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>

#include "fixpoint/strategy.hpp"
#include "foundations/hypergraph.hpp"
#include "foundations/program_graph.hpp"
#include "foundations/symbol.hpp"

namespace tally {
namespace {

// Intervals of one counter x, enough to watch the engine widen and descend.
struct Itv {
  bool bot = true;
  std::int64_t lo = 0, hi = 0;
  static Itv of(std::int64_t l, std::int64_t h) { return l > h ? Itv{} : Itv{false, l, h}; }
};
constexpr std::int64_t kInf = INT64_MAX;

Itv join(const Itv& a, const Itv& b) {
  if (a.bot) return b;
  if (b.bot) return a;
  return Itv::of(std::min(a.lo, b.lo), std::max(a.hi, b.hi));
}
bool leq(const Itv& a, const Itv& b) { return a.bot || (!b.bot && b.lo <= a.lo && a.hi <= b.hi); }

struct NoArcT {};
using Man = FixpointManager<Symbol, Symbol, Itv, NoArcT>;
using G = SHGraph<Symbol, Symbol, std::string, std::string, int>;

std::string text(const Itv& a) {
  if (a.bot) return "_|_";
  return "[" + std::to_string(a.lo) + "," + (a.hi == kInf ? std::string("oo") : std::to_string(a.hi)) + "]";
}

// init -start-> loop, loop -step (x < 10: x := x + 1)-> loop, loop -stop (x >= 10)-> done.
struct CounterModel {
  Symbol init = Symbol::add("init"), loop = Symbol::add("fx_loop"), done = Symbol::add("fx_done");
  Symbol start = Symbol::add("fx_start"), step = Symbol::add("fx_step"), stop = Symbol::add("fx_stop");
  G graph{12, 0};
  std::set<Symbol> roots{init};

  CounterModel() {
    graph.add_vertex(init, "init");
    graph.add_vertex(loop, "loop");
    graph.add_vertex(done, "done");
    graph.add_hedge(start, "start", {init}, {loop});
    graph.add_hedge(step, "step", {loop}, {loop});
    graph.add_hedge(stop, "stop", {loop}, {done});
  }

  Man manager(std::int64_t widening_start, std::int64_t descend) const {
    Man m;
    m.bottom = [](const Symbol&) { return Itv{}; };
    m.canonical = [](const Symbol&, Itv&) {};
    m.is_bottom = [](const Symbol&, const Itv& a) { return a.bot; };
    m.is_leq = [](const Symbol&, const Itv& a, const Itv& b) { return leq(a, b); };
    m.join_list = [](const Symbol&, const std::vector<Itv>& l) {
      Itv r;
      for (const Itv& a : l) r = join(r, a);
      return r;
    };
    m.widening = [](const Symbol&, const Itv& a, const Itv& b) {
      if (a.bot) return b;
      return Itv::of(b.lo < a.lo ? INT64_MIN : a.lo, b.hi > a.hi ? kInf : a.hi);
    };
    m.abstract_init = [this](const Symbol& v) {
      return v == init ? Itv::of(INT64_MIN, kInf) : Itv{};
    };
    m.arc_init = [](const Symbol&) { return NoArcT{}; };
    m.apply = [this](const Symbol& h, const std::vector<Itv>& pre) {
      Itv a = pre.at(0);
      if (h == start) return std::pair{NoArcT{}, Itv::of(0, 0)};
      if (h == step) {
        Itv g = a.bot ? a : Itv::of(a.lo, std::min<std::int64_t>(a.hi, 9));
        return std::pair{NoArcT{}, g.bot ? g : Itv::of(g.lo + 1, g.hi + 1)};
      }
      Itv g = a.bot ? a : Itv::of(std::max<std::int64_t>(a.lo, 10), a.hi);
      return std::pair{NoArcT{}, g};
    };
    m.print_vertex = [](Formatter& f, const Symbol& s) { Symbol::print(f, s); };
    m.print_hedge = m.print_vertex;
    m.print_abstract = [](Formatter& f, const Itv& a) { tally::fprintf(f, "%s", text(a)); };
    m.widening_first = true;
    m.widening_start = widening_start;
    m.widening_freq = 1;
    m.widening_descend = descend;
    return m;
  }
};

TEST(FixpointStd, WidensAtTheLoopHeadAndDescendsBackToTheBound) {
  struct Case {
    std::int64_t widening_start, descend;
    std::string loop, done;
    std::int64_t iterations, descendings;
    bool stable;
  };
  const Case cases[] = {
      // Widening from the first pass: the head grows to [0,1], widens to [0,oo].
      {1, 0, "[0,oo]", "[10,oo]", 3, 0, true},
      // One descending pass brings the head back to [0,10] and leaves its
      // successors to recompute: the loop is not stable. The state after the
      // loop is computed from the descended head.
      {1, 1, "[0,10]", "[10,10]", 3, 1, false},
      // The second pass changes nothing, but the exit state the first pass
      // put in the working set is still there.
      {1, 3, "[0,10]", "[10,10]", 3, 2, false},
      // Widening late: eleven passes reach [0,10] exactly, the twelfth is stable.
      {20, 0, "[0,10]", "[10,10]", 12, 0, true},
  };
  for (const Case& c : cases) {
    CounterModel model;
    Man man = model.manager(c.widening_start, c.descend);
    auto strategy = make_strategy_default(TSymbol::vertex_dummy, TSymbol::hedge_dummy, model.graph, model.roots);
    auto out = analysis_std(man, model.graph, model.roots, strategy);
    SCOPED_TRACE("widening " + std::to_string(c.widening_start) + ", descend " + std::to_string(c.descend));
    EXPECT_EQ(text(out.attrvertex(model.loop)), c.loop);
    EXPECT_EQ(text(out.attrvertex(model.done)), c.done);
    EXPECT_EQ(text(out.attrvertex(model.init)), "[" + std::to_string(INT64_MIN) + ",oo]");
    EXPECT_EQ(out.info().iterations, c.iterations);
    EXPECT_EQ(out.info().descendings, c.descendings);
    EXPECT_EQ(out.info().stable, c.stable);
  }
}

// Vertices and hyperedges the strategy does not reach take no part in the
// iteration: the result gives them bottom and the initial arc value, and the
// reachable part comes out as without them.
TEST(FixpointStd, PartsOutsideTheStrategyAreBottom) {
  CounterModel plain, model;
  const Symbol island = Symbol::add("fx_island"), far = Symbol::add("fx_far");
  const Symbol back = Symbol::add("fx_back"), away = Symbol::add("fx_away");
  model.graph.add_vertex(island, "island");
  model.graph.add_vertex(far, "far");
  model.graph.add_hedge(back, "back", {island}, {model.loop});  // into the loop, never usable
  model.graph.add_hedge(away, "away", {island}, {far});
  for (std::int64_t descend : {0, 2}) {
    Man man = model.manager(1, descend);
    Man plain_man = plain.manager(1, descend);
    auto strategy = make_strategy_default(TSymbol::vertex_dummy, TSymbol::hedge_dummy, model.graph, model.roots);
    auto plain_strategy =
        make_strategy_default(TSymbol::vertex_dummy, TSymbol::hedge_dummy, plain.graph, plain.roots);
    auto out = analysis_std(man, model.graph, model.roots, strategy);
    auto expected = analysis_std(plain_man, plain.graph, plain.roots, plain_strategy);
    SCOPED_TRACE("descend " + std::to_string(descend));
    EXPECT_EQ(text(out.attrvertex(island)), "_|_");
    EXPECT_EQ(text(out.attrvertex(far)), "_|_");
    EXPECT_NO_THROW(out.attrhedge(away));
    EXPECT_NO_THROW(out.attrhedge(back));
    for (Symbol v : {model.init, model.loop, model.done})
      EXPECT_EQ(text(out.attrvertex(v)), text(expected.attrvertex(v)));
    EXPECT_EQ(out.info().iterations, expected.info().iterations);
    EXPECT_EQ(out.info().descendings, expected.info().descendings);
    EXPECT_EQ(out.info().stable, expected.info().stable);
  }
}

TEST(FixpointStd, TracesEveryLevelOnThePrintFormatter) {
  CounterModel model;
  Man man = model.manager(1, 1);
  Formatter trace(Formatter::Sink::Buffer);
  man.print_fmt = &trace;
  man.print_analysis = man.print_component = man.print_step = man.print_state = man.print_postpre = true;
  auto strategy = make_strategy_default(TSymbol::vertex_dummy, TSymbol::hedge_dummy, model.graph, model.roots);
  analysis_std(man, model.graph, model.roots, strategy);
  trace.flush();
  const std::string out = trace.take_buffer();
  const char* expected_lines[] = {
      "*** Analysis...\n",
      "* Processing strategy at depth=2\n",
      "  processing (prop) vertex fx_loop:\n",
      "    contrib of hedge fx_start = [0,0]\n",
      "    reach=[0,0]\n",
      "  Sum up of the looping step (1 iterations) (growing=true)\n",
      "    acc(fx_loop)=[0,0]\n",
      "    widening = [0,oo]\n",
      "    no change\n",
      "  Descending (linearized) strategy ",
      "  Sum up of the descending step",
      ".. in 3,1 iterations without stabilization ***\n",
  };
  std::size_t pos = 0;
  for (const char* line : expected_lines) {
    std::size_t at = out.find(line, pos);
    ASSERT_NE(at, std::string::npos) << "missing, in order: " << line << "\nin:\n" << out;
    pos = at;
  }
}

TEST(FixpointStd, HeadThatKeepsGrowingUnderWideningEndsAtTop) {
  CounterModel model;
  Man man = model.manager(1, 0);
  // A widening that gives up one unit at a time never stabilises the loop
  // x := x + 1 without a bound.
  man.apply = [&model](const Symbol& h, const std::vector<Itv>& pre) {
    Itv a = pre.at(0);
    if (h == model.start) return std::pair{NoArcT{}, Itv::of(0, 0)};
    if (a.bot) return std::pair{NoArcT{}, a};
    if (h == model.step) return std::pair{NoArcT{}, Itv::of(a.lo + 1, a.hi == kInf ? kInf : a.hi + 1)};
    return std::pair{NoArcT{}, Itv{}};
  };
  man.widening = [](const Symbol&, const Itv& a, const Itv& b) { return join(a, b); };
  man.top = [](const Symbol&) { return Itv::of(INT64_MIN, kInf); };
  auto strategy = make_strategy_default(TSymbol::vertex_dummy, TSymbol::hedge_dummy, model.graph, model.roots);
  auto out = analysis_std(man, model.graph, model.roots, strategy);
  EXPECT_EQ(text(out.attrvertex(model.loop)), "[" + std::to_string(INT64_MIN) + ",oo]");
  // kMaxWideningPasses widening passes (the first finds the head empty), one
  // more gives the head its top value, and the last finds the loop stable.
  EXPECT_EQ(out.info().iterations, kMaxWideningPasses + 2);
}

TEST(FixpointStd, StrategyOfSingleVerticesCountsNoIteration) {
  CounterModel model;
  Man man = model.manager(1, 0);
  // Only the initial vertex: nothing is ever recomputed.
  Strategy<Symbol, Symbol> strategy;
  strategy.push_back(Nested<StrategyVertex<Symbol, Symbol>>::atom({model.init, {}, false}));
  auto out = analysis_std(man, model.graph, model.roots, strategy);
  EXPECT_EQ(out.info().iterations, 0);
  EXPECT_TRUE(out.info().stable);
  EXPECT_EQ(text(out.attrvertex(model.loop)), "_|_");
}

}  // namespace
}  // namespace tally
