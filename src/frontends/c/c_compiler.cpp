/*
 * Turns C source, from a file or a string, into a program graph and prints such graphs in dot
 * form. Parsing yields a tree that create_graph converts, together with a record of where the text
 * came from; the printers later read that record for the program's name. The free functions do the
 * work, and a stateless class forwards to them behind the CompilerBase interface.
 */
#include "frontends/c/c_compiler.hpp"

#include <variant>

#include "frontends/c/c_graph.hpp"
#include "frontends/c/c_parser.hpp"
#include "support/format.hpp"

namespace tally::c {

ProgramGraph compile_file(const std::string& path) {
  return create_graph(CRunner::parse_file(path), ProgramFile{path});
}

// Nothing marks a program without a file, so print_program_data writes no name for it.
ProgramGraph compile_string(const std::string& text) { return create_graph(CRunner::parse_string(text), Nothing{}); }

void print_state_data(Formatter& f, const std::string& data) { fprintf(f, "%s", data); }

void print_transition_data(Formatter&, const std::string&) {}

void print_program_data(Formatter& f, const ProgramData& data) {
  const auto* file = std::get_if<ProgramFile>(&data);
  if (!file) return;
  // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole path.
  std::string name = file->path.substr(file->path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  // Only the last suffix goes: "src/a.b.c" gives "a.b.c", then "a.b".
  if (dot != std::string::npos) name.erase(dot);
  fprintf(f, "%s", name);
}

void print_transition(Formatter& f, const Transition& t) {
  auto guard = [](Formatter& g, const Guard& x) { StdExpression::print_guard(g, x); };
  auto commands = [](Formatter& g, const std::vector<Command>& cs) { StdExpression::print_commands(g, cs); };
  // Each %a takes two arguments, a printer and its value.
  fprintf(f, "{%a} %a", guard, t.guard, commands, t.commands);
}

void print_program(Formatter& f, const ProgramGraph& g) {
  print_dot(Printer<std::string>(print_state_data), Printer<Transition>(print_transition),
            Printer<ProgramData>(print_program_data), f, g);
}

namespace {

class CCompiler final : public CompilerBase {
 public:
  // The c:: is needed: unqualified, the name would find this member and recurse forever.
  ProgramGraph compile_file(const std::string& path) override { return c::compile_file(path); }
  ProgramGraph compile_string(const std::string& text) override { return c::compile_string(text); }
  void print_state_data(Formatter& f, const std::string& data) const override { c::print_state_data(f, data); }
  void print_transition_data(Formatter& f, const std::string& data) const override {
    c::print_transition_data(f, data);
  }
  void print_program_data(Formatter& f, const ProgramData& data) const override {
    c::print_program_data(f, data);
  }
  void print_program(Formatter& f, const ProgramGraph& g) const override { c::print_program(f, g); }
};

static_assert(Compiler<CCompiler>);

}  // namespace

}  // namespace tally::c

namespace tally {

std::unique_ptr<CompilerBase> make_c_compiler() { return std::make_unique<c::CCompiler>(); }

}  // namespace tally
