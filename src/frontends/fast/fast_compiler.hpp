// The FAST front end: compiles a model into a program graph whose single
// initial state is "init".
//
// Every state is a vertex carrying its name; every transition a hyperedge
// named by the transition, from its source state to its target state,
// carrying its name, its guard and its action (in the order that performs
// the simultaneous assignment, see fast_actions.hpp). The graph is created
// with the size hint 2 x (states + transitions), which fixes the order in
// which states are later listed. Variable and array declarations and the
// strategy section play no part in the graph.
#pragma once

#include <memory>
#include <string>

#include "foundations/compiler.hpp"
#include "foundations/program_graph.hpp"
#include "support/errors.hpp"
#include "frontends/fast/fast_model.hpp"
#include "support/formatter.hpp"

namespace tally::fast {

// Builds the graph of a parsed model. A transition whose source or target is
// not a declared state, or whose name is already taken, fails with
// SemanticError "states 'FROM' or 'TO' not declared"; a model without a
// state "init" with SemanticError "no init state"; a state declared twice
// with the graph's own failure.
ProgramGraph create_graph(const Program& program, ProgramData data);
// The same, moving the guards and actions out of `program`.
ProgramGraph create_graph(Program&& program, ProgramData data);

ProgramGraph compile_file(const std::string& path);
ProgramGraph compile_string(const std::string& text);

// A failure of the published front end at a place of its input.
class SourceError : public Error {
 public:
  SourceError(Place place, std::string message)
      : Error("SourceError", {quoted(message)}), place_(place), message_(std::move(message)) {}
  const Place& place() const noexcept { return place_; }
  const std::string& message() const noexcept { return message_; }

 private:
  Place place_;
  std::string message_;
};

// A model read in the published dialect: its tree, strategy included, and
// its program graph. The graph needs no state named "init": its initial
// states are those of the strategy's region "init" when that region is a
// guard, and none otherwise. Guards read a <> b as a < b || a > b. Every
// failure is a SourceError: lexing, syntax ("syntax error at 'LEXEME'"),
// an undeclared state, a transition or state declared twice.
struct PublishedModel {
  Program program;
  ProgramGraph graph;
};
PublishedModel compile_published(std::string text, const std::string& file_name);
PublishedModel compile_published_file(const std::string& path);

// The state's and the transition's name, unchanged.
void print_state_data(Formatter& f, const std::string& data);
void print_transition_data(Formatter& f, const std::string& data);
// The file name without directories and extension; nothing for a string.
void print_program_data(Formatter& f, const ProgramData& data);
// A transition's attribute as "NAME {GUARD} COMMANDS".
void print_transition(Formatter& f, const tally::Transition& t);
// The whole program graph as a dot graph.
void print_program(Formatter& f, const ProgramGraph& g);

class FastCompiler final : public CompilerBase {
 public:
  ProgramGraph compile_file(const std::string& path) override { return fast::compile_file(path); }
  ProgramGraph compile_string(const std::string& text) override { return fast::compile_string(text); }
  void print_state_data(Formatter& f, const std::string& data) const override {
    fast::print_state_data(f, data);
  }
  void print_transition_data(Formatter& f, const std::string& data) const override {
    fast::print_transition_data(f, data);
  }
  void print_program_data(Formatter& f, const ProgramData& data) const override {
    fast::print_program_data(f, data);
  }
  void print_program(Formatter& f, const ProgramGraph& g) const override { fast::print_program(f, g); }
};

static_assert(Compiler<FastCompiler>);

// The FAST front end behind the driver's interface.
std::unique_ptr<CompilerBase> make_fast_compiler();

}  // namespace tally::fast
