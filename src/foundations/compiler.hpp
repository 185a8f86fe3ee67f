// The interface of a front end, as the driver uses it: compile a file or a
// text into a program graph, and print the graph's state, transition and
// program data. `Compiler` is the requirement; `CompilerBase` is an
// abstract class that satisfies it, for front ends chosen at run time.
#pragma once

#include <concepts>
#include <string>

#include "foundations/program_graph.hpp"
#include "support/formatter.hpp"

namespace tally {

template <class C>
concept Compiler = requires(C& c, const C& cc, const std::string& s, Formatter& f, const ProgramData& p,
                            const ProgramGraph& g) {
  // Reads and compiles a source file (program data: ProgramFile of the path).
  { c.compile_file(s) } -> std::same_as<ProgramGraph>;
  // Compiles a source text held in memory (program data: Nothing).
  { c.compile_string(s) } -> std::same_as<ProgramGraph>;
  cc.print_state_data(f, s);
  cc.print_transition_data(f, s);
  cc.print_program_data(f, p);
  // The whole program graph as dot (not called by the driver).
  cc.print_program(f, g);
};

class CompilerBase {
 public:
  virtual ~CompilerBase() = default;
  virtual ProgramGraph compile_file(const std::string& path) = 0;
  virtual ProgramGraph compile_string(const std::string& text) = 0;
  virtual void print_state_data(Formatter& f, const std::string& data) const = 0;
  virtual void print_transition_data(Formatter& f, const std::string& data) const = 0;
  virtual void print_program_data(Formatter& f, const ProgramData& data) const = 0;
  virtual void print_program(Formatter& f, const ProgramGraph& g) const = 0;
};

static_assert(Compiler<CompilerBase>);

}  // namespace tally
