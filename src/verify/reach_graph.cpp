/*
 * Builds new graphs for the analyses by copying a model's vertices and the selected transitions,
 * without changing the model. Vertices go in before the transitions that connect them, and the
 * start state with its transitions comes last.
 */
#include "verify/reach_graph.hpp"

namespace tally::verify {

Symbol start_state() { return Symbol::add("#start"); }

namespace {

ProgramGraph copy_graph(const ProgramGraph& program, const TransitionSet& transitions, std::size_t extra) {
  const auto& g = program.graph;
  // `extra` counts what the caller adds afterwards: 3 states, 4 transitions and 2 start guards
  // give 2 * (3 + 4 + 3) = 20.
  const auto size = static_cast<std::int64_t>(2 * (g.size_vertex() + g.size_hedge() + extra));
  ProgramGraph out{ProgramGraph::Graph(size, g.info()), SymbolSet()};
  g.iter_vertex([&](const Symbol& v, const SymbolText& data, const auto&, const auto&) { out.graph.add_vertex(v, data); });
  g.iter_hedge([&](const Symbol& h, const Transition& t, const auto& pred, const auto& succ) {
    // An unset selection keeps every transition, while a set that is empty keeps none.
    if (transitions && !transitions->count(h)) return;
    out.graph.add_hedge(h, t, pred, succ);
  });
  return out;
}

}  // namespace

ProgramGraph restricted_graph(const ProgramGraph& program, const TransitionSet& transitions) {
  return copy_graph(program, transitions, 0);
}

ProgramGraph start_graph(const ProgramGraph& program, const TransitionSet& transitions,
                         const std::map<Symbol, Guard>& start) {
  ProgramGraph out = copy_graph(program, transitions, 1 + start.size());
  const Symbol s = start_state();
  out.graph.add_vertex(s, SymbolText(s));
  // An empty `start` leaves the start state without transitions.
  for (const auto& [q, guard] : start) {
    Symbol h = Symbol::add("#start " + Symbol::to_string(q));
    out.graph.add_hedge(h, Transition{SymbolText(h), guard, {}}, {s}, {q});
  }
  out.init_states = SymbolSet::singleton(s);
  return out;
}

}  // namespace tally::verify
