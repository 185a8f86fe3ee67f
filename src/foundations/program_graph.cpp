/*
 * Fixes the header's generic dot printer to the attribute types of ProgramGraph.
 */
#include "foundations/program_graph.hpp"

namespace tally {

void print_dot(const Printer<std::string>& print_state, const Printer<Transition>& print_transition,
               const Printer<ProgramData>& print_program, Formatter& fmt, const ProgramGraph& g) {
  // The explicit template arguments matter: a plain call would pick this non-template overload and
  // recurse forever.
  print_dot<SymbolText, Transition, ProgramData>(print_state, print_transition, print_program, fmt, g);
}

}  // namespace tally
