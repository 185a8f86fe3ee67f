// The program graph: the labelled transition system that the front ends
// build and the analyses read.
//
// Vertices are control states and hyperedges transitions, both symbols.
// Every transition has exactly one source (its predecessor array) and one
// target (its successor array). The graph's vertex table decides the order
// in which states are printed, so the front ends create it with a size hint
// and add states in a fixed order.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "foundations/expr.hpp"
#include "foundations/hypergraph.hpp"
#include "foundations/identificator.hpp"
#include "foundations/ident_table.hpp"
#include "foundations/symbol.hpp"
#include "foundations/symbol_text.hpp"
#include "support/format.hpp"
#include "support/formatter.hpp"

namespace tally {

// The symbol identifiers of program graphs. Symbols hash to their own
// number (their std::hash), so tables keyed by symbols have the fixed
// layout of ident_table.hpp.
struct TSymbol {
  using vertex = Symbol;
  using hedge = Symbol;
  static constexpr Symbol vertex_dummy = Symbol(0);  // "vertex dummy"
  static constexpr Symbol hedge_dummy = Symbol(1);   // "hedge dummy"
  using SetV = SymbolSet;
  using SetH = SymbolSet;
  template <class V>
  using HashV = IdentTable<Symbol, V>;
  template <class V>
  using HashH = IdentTable<Symbol, V>;
};

// A transition's attribute: its data (the FAST transition name, held as
// its symbol; empty for C), its guard, and the commands run in list order
// after the guard.
struct Transition {
  SymbolText data;
  Guard guard;
  std::vector<Command> commands;
};

// Where the program came from.
struct ProgramFile {
  std::string path;
};
struct Nothing {};
using ProgramData = std::variant<ProgramFile, Nothing>;

// A graph over symbols with the given attributes, and its initial states.
template <class StateData, class TransitionData, class Info>
struct LabeledTransitionSystem {
  using Graph = SHGraph<Symbol, Symbol, StateData, TransitionData, Info>;
  Graph graph;
  SymbolSet init_states;
};

// The program graph of both front ends. A state's data is its name, held as
// its symbol.
using ProgramGraph = LabeledTransitionSystem<SymbolText, Transition, ProgramData>;
using ProgramGraphType = ProgramGraph::Graph;

// Dot output of a transition system: the title is the info printed by
// `print_program` (no title node when it prints nothing), nodes are named by
// their symbols, states are labelled by `print_state` and transitions by
// `print_transition` applied to their attributes. The initial states are
// not shown. A transition named like a state would share its node, so its
// node is then named "<name> (transition)", which no identifier can be.
template <class SD, class TD, class I, class PS, class PT, class PP>
void print_dot(const PS& print_state, const PT& print_transition, const PP& print_program, Formatter& fmt,
               const LabeledTransitionSystem<SD, TD, I>& lts) {
  DotOptions<Symbol, Symbol> opt;
  opt.title = tally::sprintf("%a", print_program, lts.graph.info());
  auto print_hedge = [&](Formatter& f, const Symbol& h) {
    if (lts.graph.is_vertex(h)) {
      tally::fprintf(f, "%s (transition)", Symbol::to_string(h));
    } else {
      Symbol::print(f, h);
    }
  };
  lts.graph.print_dot(
      fmt, opt, Symbol::print, print_hedge,
      [&](Formatter& f, const Symbol&, const SD& s) { print_state(f, s); },
      [&](Formatter& f, const Symbol&, const TD& t) { print_transition(f, t); });
}

// The same for the program graph itself, with Printers.
void print_dot(const Printer<std::string>& print_state, const Printer<Transition>& print_transition,
               const Printer<ProgramData>& print_program, Formatter& fmt, const ProgramGraph& g);

}  // namespace tally
