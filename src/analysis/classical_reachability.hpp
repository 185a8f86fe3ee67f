// Forward reachability over a program graph, generic over a managed lattice.
//
// Every control state gets the abstract set of valuations that reach it:
// top at the initial states, bottom elsewhere, and each transition applies
// its guard and then its commands in list order. The fixpoint engine does
// the iteration; this component converts the transitions into the domain's
// form as the iteration needs them, fills the engine's manager and prints
// the result.
//
// Callers other than `tally`'s driver use the parts: `analyse` gives the
// engine's output (a value per state) from initial values of their choice,
// `abstract_graph` pairs it with the program graph, and `print_listing`
// prints that as `run_and_print` does.
#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/reachability.hpp"
#include "analysis/result_output.hpp"
#include "domains/lattice.hpp"
#include "fixpoint/fixpoint_std.hpp"
#include "fixpoint/fixpoint_type.hpp"
#include "fixpoint/strategy.hpp"
#include "foundations/expr.hpp"
#include "foundations/ident_table.hpp"
#include "foundations/program_graph.hpp"
#include "foundations/symbol.hpp"
#include "support/configuration.hpp"
#include "support/format.hpp"

namespace tally {

template <ManagedLattice L>
class ClassicalReachability final : public ReachabilityAnalysis {
 public:
  using abstract = typename L::t;
  using Manager = FixpointManager<Symbol, Symbol, abstract, NoArc>;

  // A transition in the domain's form.
  struct ConvertedTransition {
    std::string data;
    typename L::Guard::t guard;
    std::vector<typename L::Command::t> commands;
  };

  // The transitions of a program graph in the domain's form, each converted
  // when the iteration first applies it: a transition that the analysis never
  // reaches costs nothing. A domain whose compilers do not tell that they
  // cannot fail on a transition (`cannot_fail`) has it converted up front,
  // transitions in the order of the hyperedge table's `map` and for each its
  // commands in list order, then its guard: the conversion order of a whole
  // converted copy, so a failing conversion ends the run where it would.
  class Conversions {
   public:
    Conversions(const ProgramGraph::Graph& g, const typename L::manager& m) : g_(g), m_(m) {
      g.hedge_table().iter_mapping_order([&](const Symbol& h, const auto& node) {
        if (!deferrable(node.attr)) done_.add(h, convert(node.attr));
      });
    }
    const ConvertedTransition& operator()(const Symbol& h) {
      if (const ConvertedTransition* t = done_.find_ptr(h)) return *t;
      done_.add(h, convert(g_.attrhedge(h)));
      return done_.find(h);
    }

   private:
    static constexpr bool kMayDefer = requires(const typename L::manager& m, const typename L::Guard::source& g,
                                               const typename L::Command::source& c) {
      { L::Guard::cannot_fail(m, g) } -> std::convertible_to<bool>;
      { L::Command::cannot_fail(m, c) } -> std::convertible_to<bool>;
    };
    bool deferrable(const Transition& t) const {
      if constexpr (kMayDefer) {
        for (const Command& c : t.commands)
          if (!L::Command::cannot_fail(m_, c)) return false;
        return L::Guard::cannot_fail(m_, t.guard);
      } else {
        return false;
      }
    }
    ConvertedTransition convert(const Transition& t) const {
      std::vector<typename L::Command::t> cs;
      cs.reserve(t.commands.size());
      for (const Command& c : t.commands) cs.push_back(L::Command::from_command(m_, c));
      auto guard = L::Guard::from_guard(m_, t.guard);
      return ConvertedTransition{t.data, std::move(guard), std::move(cs)};
    }

    const ProgramGraph::Graph& g_;
    const typename L::manager& m_;
    IdentTable<Symbol, ConvertedTransition> done_;
  };

  using Output = FixpointOutput<Symbol, Symbol, abstract, NoArc>;

  // The initial value of a state.
  using InitialValue = std::function<abstract(const Symbol&)>;

  void run_and_print(Configuration& store, ProgramGraph& program,
                     const Printer<std::string>& print_state_data,
                     const Printer<std::string>& /*print_transition_data*/,
                     const Printer<ProgramData>& /*print_program_data*/, Formatter& fmt) override {
    typename L::manager m{};
    Output output = analyse(store, program, m);
    auto print_value = [&m](Formatter& f, const abstract& a) { L::print(m, f, a); };
    if (store.get_flag("dot_output")) {
      print_abstract_output_dot<abstract>(print_value, fmt, abstract_graph(program, output));
    } else {
      // The listing reads the states in the abstract graph's order, which is
      // the program graph's: it is printed from the program graph and the
      // values without building the abstract graph.
      print_abstract_output<abstract>(store, print_state_data, print_value, fmt, program, output);
    }
  }

  // The analysis from top at the program's initial states, bottom elsewhere.
  static Output analyse(Configuration& store, ProgramGraph& program, const typename L::manager& m) {
    const SymbolSet& init = program.init_states;
    return analyse(store, program, m, init,
                   [&m, &init](const Symbol& s) { return init.mem(s) ? L::top(m) : L::bottom(m); });
  }

  // The analysis from `initial`'s values, iterating from `roots` (the states
  // whose initial value may be other than bottom). Reads "verbose",
  // "widening" and "descendings" from `store`. The program graph's tables
  // may grow while the iteration strategy is computed.
  static Output analyse(Configuration& store, ProgramGraph& program, const typename L::manager& m,
                        const SymbolSet& roots, const InitialValue& initial) {
    Conversions converted(program.graph, m);
    Manager man = init_fixpoint_manager(store, converted, initial, m);
    auto strategy = make_strategy_default(TSymbol::vertex_dummy, TSymbol::hedge_dummy, program.graph, roots);
    // The engine takes its own copy of the graph's layout and sets; the
    // temporary entries of the strategy are gone from the tables by now.
    return analysis_std(man, program.graph, roots, strategy);
  }

  // The program graph with the value of every state.
  static AbstractGraph<abstract> abstract_graph(const ProgramGraph& program, const Output& out) {
    return create_abstract_graph(program, out);
  }

  // The listing of `run_and_print` without the dot form.
  static void print_listing(const Configuration& store, const Printer<std::string>& print_state_data,
                            const typename L::manager& m, Formatter& fmt, const AbstractGraph<abstract>& abs) {
    auto print_value = [&m](Formatter& f, const abstract& a) { L::print(m, f, a); };
    print_abstract_output<abstract>(store, print_state_data, Printer<std::string>(), Printer<ProgramData>(),
                                    print_value, fmt, abs);
  }

 private:

  static Manager init_fixpoint_manager(Configuration& store, Conversions& converted,
                                       const InitialValue& initial,
                                       const typename L::manager& m) {
    const std::int64_t v = store.get_int("verbose");
    Manager man;
    man.bottom = [&m](const Symbol&) { return L::bottom(m); };
    man.canonical = [&m](const Symbol&, abstract& a) { L::canonical(m, a); };
    man.is_bottom = [&m](const Symbol&, const abstract& a) { return L::is_bottom(m, a); };
    man.is_leq = [&m](const Symbol&, const abstract& a, const abstract& b) { return L::is_leq(m, a, b); };
    man.join_list = [&m](const Symbol&, const std::vector<abstract>& l) { return L::join_list(m, l); };
    man.widening = [&m](const Symbol&, const abstract& a, const abstract& b) {
      return L::widening(m, a, b);
    };
    man.abstract_init = initial;
    // The value a loop head that never stabilises gives up to; a domain whose
    // top is not its greatest value has none, and its widening must end.
    if constexpr (top_is_greatest<L>) man.top = [&m](const Symbol&) { return L::top(m); };
    man.arc_init = [](const Symbol&) { return NoArc{}; };
    man.apply = [&m, &converted](const Symbol& h, const std::vector<abstract>& pre) {
      const ConvertedTransition& t = converted(h);
      abstract a = L::apply_guard(m, pre.front(), t.guard).value;
      for (const auto& c : t.commands) a = L::apply_command(m, a, c).value;
      return std::pair<NoArc, abstract>{NoArc{}, std::move(a)};
    };
    man.print_vertex = [](Formatter& f, const Symbol& s) { Symbol::print(f, s); };
    man.print_hedge = man.print_vertex;
    man.print_abstract = [&m](Formatter& f, const abstract& a) { L::print(m, f, a); };
    man.accumulate = false;
    man.widening_first = true;
    man.widening_start = store.get_int("widening");
    man.widening_freq = 1;
    man.widening_descend = store.get_int("descendings");
    man.print_fmt = &err_formatter();
    man.print_analysis = man.print_component = man.print_step = v > 0;
    man.print_state = v > 1;
    man.print_postpre = v > 2;
    return man;
  }

  static AbstractGraph<abstract> create_abstract_graph(const ProgramGraph& program, const Output& out) {
    AbstractGraph<abstract> abs{
        program.graph.map(
            [&out](const Symbol& v, const std::string& s) {
              return AbstractState<abstract>{s, out.attrvertex(v)};
            },
            [](const Symbol&, const Transition& t) {
              return AbstractTransition{t.data, t.guard, t.commands};
            },
            [&out](const ProgramData& p) { return AbstractInfo{p, out.info()}; }),
        program.init_states};
    return abs;
  }
};

}  // namespace tally
