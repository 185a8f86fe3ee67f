// The C front end: the compiler interface over the C subset.
//
// States carry their names; transitions carry no data of their own, only a
// guard and commands; the program data is the source file's path, or
// nothing for a text compiled from memory.
#pragma once

#include <memory>
#include <string>

#include "foundations/compiler.hpp"
#include "foundations/program_graph.hpp"
#include "support/formatter.hpp"

namespace tally::c {

ProgramGraph compile_file(const std::string& path);
ProgramGraph compile_string(const std::string& text);

// The state's name, unchanged.
void print_state_data(Formatter& f, const std::string& data);
// Nothing: C transitions have no data.
void print_transition_data(Formatter& f, const std::string& data);
// The file name without directories and extension; nothing for a string.
void print_program_data(Formatter& f, const ProgramData& data);
// A transition's attribute as "{GUARD} COMMANDS".
void print_transition(Formatter& f, const Transition& t);
// The whole program graph as a dot graph.
void print_program(Formatter& f, const ProgramGraph& g);

}  // namespace tally::c

namespace tally {

// The C front end, for the driver's ".c" files.
std::unique_ptr<CompilerBase> make_c_compiler();

}  // namespace tally
