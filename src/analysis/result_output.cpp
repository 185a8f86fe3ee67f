/*
 * Formats the statistics that close a listing and the transition labels of the dot graph, both
 * through the formatter's own directives.
 */
#include "analysis/result_output.hpp"

namespace tally {

void print_stats(Formatter& fmt, const Stat& stat) {
  tally::fprintf(fmt, "  time = %f@.  iterations = %d@.  descendings = %d@.  stable = %B@.", stat.time,
                 stat.iterations, stat.descendings, stat.stable);
}

void print_abstract_transition(Formatter& fmt, const AbstractTransition& t) {
  auto commands = [](Formatter& f, const std::vector<Command>& cs) { StdExpression::print_commands(f, cs); };
  // Tests the guard's form, not its meaning: a condition that merely happens to hold always is
  // still printed in braces.
  if (t.guard.is<Guard::True>()) {
    tally::fprintf(fmt, "%a", commands, t.commands);
  } else {
    auto guard = [](Formatter& f, const Guard& g) { StdExpression::print_guard(f, g); };
    tally::fprintf(fmt, "{%a} %a", guard, t.guard, commands, t.commands);
  }
}

}  // namespace tally
