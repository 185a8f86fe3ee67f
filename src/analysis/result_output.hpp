// The result of a reachability analysis and its two printed forms: a
// listing of every control state with its value (optionally followed by the
// statistics), or a dot graph.
#pragma once

#include <string>
#include <vector>

#include "fixpoint/fixpoint_type.hpp"
#include "foundations/expr.hpp"
#include "foundations/hypergraph.hpp"
#include "foundations/program_graph.hpp"
#include "support/configuration.hpp"
#include "support/format.hpp"

namespace tally {

// The arc value of the reachability analysis: nothing.
struct NoArc {};

template <class A>
struct AbstractState {
  std::string data;
  A value;
};

// A transition in source form (its arc value is empty).
struct AbstractTransition {
  std::string data;
  Guard guard;
  std::vector<Command> commands;
};

struct AbstractInfo {
  ProgramData program;
  Stat stat;
};

// The program graph's layout with the analysis's values.
template <class A>
using AbstractGraph = LabeledTransitionSystem<AbstractState<A>, AbstractTransition, AbstractInfo>;

// "  time = %f@.  iterations = %d@.  descendings = %d@.  stable = %B@."
void print_stats(Formatter& fmt, const Stat& stat);

// One state line: "  { @[<hv 2>%a : @,%a@] }@.".
template <class A>
void print_abstract_state(const Printer<std::string>& print_state_data, const Printer<A>& print_value,
                          Formatter& fmt, const AbstractState<A>& s) {
  tally::fprintf(fmt, "  { @[<hv 2>%a : @,%a@] }@.", print_state_data, s.data, print_value, s.value);
}

template <class A>
void print_abstract_output(const Configuration& store, const Printer<std::string>& print_state_data,
                           const Printer<std::string>& /*print_transition_data*/,
                           const Printer<ProgramData>& /*print_program_data*/,
                           const Printer<A>& print_value, Formatter& fmt, const AbstractGraph<A>& g) {
  g.graph.iter_vertex([&](const Symbol&, const AbstractState<A>& s, const auto&, const auto&) {
    print_abstract_state<A>(print_state_data, print_value, fmt, s);
  });
  if (store.get_flag("stats")) print_stats(fmt, g.graph.info().stat);
}

// The same listing from the program graph and the engine's values, which is
// what the abstract graph of the two holds: the program graph's states in
// its vertex-table order, each with its value.
template <class A, class Values>
void print_abstract_output(const Configuration& store, const Printer<std::string>& print_state_data,
                           const Printer<A>& print_value, Formatter& fmt, const ProgramGraph& program,
                           const Values& values) {
  // The tokens of "  { @[<hv 2>%a : @,%a@] }@.", sent one by one: the
  // listing of a large model is mostly these lines.
  program.graph.iter_vertex([&](const Symbol& v, const std::string& s, const auto&, const auto&) {
    fmt.print_string("  { ");
    fmt.open_box(BoxKind::HV, 2);
    print_state_data(fmt, s);
    fmt.print_string(" : ");
    fmt.print_break(0, 0);
    print_value(fmt, values.attrvertex(v));
    fmt.close_box();
    fmt.print_string(" }");
    fmt.print_newline();
  });
  if (store.get_flag("stats")) print_stats(fmt, values.info());
}

// The transition label: its commands alone when the guard is `true`,
// otherwise "{guard} commands".
void print_abstract_transition(Formatter& fmt, const AbstractTransition& t);

template <class A>
void print_abstract_output_dot(const Printer<A>& print_value, Formatter& fmt, const AbstractGraph<A>& g) {
  print_dot(
      [&](Formatter& f, const AbstractState<A>& s) { tally::fprintf(f, "%a", print_value, s.value); },
      [](Formatter& f, const AbstractTransition& t) { print_abstract_transition(f, t); },
      [](Formatter&, const AbstractInfo&) {}, fmt, g);
}

}  // namespace tally
