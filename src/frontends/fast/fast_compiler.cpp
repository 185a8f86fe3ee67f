#include "frontends/fast/fast_compiler.hpp"

#include "frontends/fast/fast_actions.hpp"
#include "frontends/fast/fast_parser.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally::fast {

ProgramGraph create_graph(const Program& program, ProgramData data) {
  const Model& model = program.model;
  const auto size = static_cast<std::int64_t>(2 * (model.states.size() + model.transitions.size()));
  ProgramGraph g{ProgramGraph::Graph(size, std::move(data)), SymbolSet()};
  for (Symbol s : model.states) g.graph.add_vertex(s, Symbol::to_string(s));
  for (const Transition& t : model.transitions) {
    tally::Transition attr{Symbol::to_string(t.name), t.guard, sequence_action(t.action)};
    try {
      g.graph.add_hedge(t.name, std::move(attr), {t.fromid}, {t.toid});
    } catch (const Failure&) {
      throw SemanticError(sprintf("states '%s' or '%s' not declared", Symbol::to_string(t.fromid),
                                  Symbol::to_string(t.toid)));
    }
  }
  if (!g.graph.is_vertex(init_symbol())) throw SemanticError("no init state");
  g.init_states = SymbolSet::singleton(init_symbol());
  return g;
}

ProgramGraph compile_file(const std::string& path) {
  return create_graph(FastRunner::parse_file(path), ProgramFile{path});
}

ProgramGraph compile_string(const std::string& text) {
  return create_graph(FastRunner::parse_string(text), Nothing{});
}

void print_state_data(Formatter& f, const std::string& data) { fprintf(f, "%s", data); }

void print_transition_data(Formatter& f, const std::string& data) { fprintf(f, "%s", data); }

void print_program_data(Formatter& f, const ProgramData& data) {
  const auto* file = std::get_if<ProgramFile>(&data);
  if (!file) return;
  std::string name = file->path.substr(file->path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  fprintf(f, "%s", name);
}

void print_transition(Formatter& f, const tally::Transition& t) {
  auto data = [](Formatter& g, const std::string& s) { print_transition_data(g, s); };
  auto guard = [](Formatter& g, const Guard& x) { StdExpression::print_guard(g, x); };
  auto commands = [](Formatter& g, const std::vector<Command>& cs) { StdExpression::print_commands(g, cs); };
  fprintf(f, "%a {%a} %a", data, t.data, guard, t.guard, commands, t.commands);
}

void print_program(Formatter& f, const ProgramGraph& g) {
  print_dot(Printer<std::string>(print_state_data), Printer<tally::Transition>(print_transition),
            Printer<ProgramData>(print_program_data), f, g);
}

std::unique_ptr<CompilerBase> make_fast_compiler() { return std::make_unique<FastCompiler>(); }

}  // namespace tally::fast
