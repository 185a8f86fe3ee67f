/*
 * Turns parsed FAST models into program graphs and prints such graphs. The strict path parses
 * through FastRunner and builds in graph_of; the published path drives its own lexer state through
 * parse_published, then published_graph, and hands the tree back with the graph. Both enter the
 * states before the transitions, because a transition's ends must already be vertices, and both
 * pass each action through sequence_action. The strict path lets the graph detect bad transitions,
 * whereas the published path checks before inserting so that it can report a place.
 */
#include "frontends/fast/fast_compiler.hpp"

#include <cctype>

#include "frontends/fast/fast_actions.hpp"
#include "frontends/fast/fast_parser.hpp"
#include "frontends/fast/fast_regions.hpp"
#include "support/read_file.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally::fast {

namespace {

// The graph of a model; a transition's guard and action are moved out of the
// tree when `Take` says so, copied otherwise.
template <bool Take, class M>
ProgramGraph graph_of(M& model, ProgramData data) {
  const auto size = static_cast<std::int64_t>(2 * (model.states.size() + model.transitions.size()));
  ProgramGraph g{ProgramGraph::Graph(size, std::move(data)), SymbolSet()};
  // One more of each for the temporary entries of the iteration strategy,
  // so that they do not move the tables.
  g.graph.reserve(model.states.size() + 1, model.transitions.size() + 1);
  for (Symbol s : model.states) g.graph.add_vertex(s, SymbolText(s));
  // The attribute is built by the caller before the try begins, so a failure inside
  // sequence_action keeps its own type; just a Failure raised while adding the edge becomes a
  // SemanticError.
  auto add = [&](const Transition& t, tally::Transition attr) {
    try {
      g.graph.add_hedge(t.name, std::move(attr), {t.fromid}, {t.toid});
    } catch (const Failure&) {
      throw SemanticError(sprintf("states '%s' or '%s' not declared", Symbol::to_string(t.fromid),
                                  Symbol::to_string(t.toid)));
    }
  };
  if constexpr (Take) {
    // Each transition leaves the tree as it enters the graph, so that the
    // two are not both held whole.
    while (!model.transitions.empty()) {
      // The reference stays valid until pop_front, so the pop must come last. Moving the guard and
      // action leaves the name and both state ids intact for add to read.
      Transition& t = model.transitions.front();
      add(t, tally::Transition{SymbolText(t.name), std::move(t.guard), sequence_action(std::move(t.action))});
      model.transitions.pop_front();
    }
  } else {
    for (const Transition& t : model.transitions)
      add(t, tally::Transition{SymbolText(t.name), t.guard, sequence_action(t.action)});
  }
  // Tested after the transitions, so a model with both faults reports the undeclared state first.
  if (!g.graph.is_vertex(init_symbol())) throw SemanticError("no init state");
  g.init_states = SymbolSet::singleton(init_symbol());
  return g;
}

}  // namespace

ProgramGraph create_graph(const Program& program, ProgramData data) {
  return graph_of<false>(program.model, std::move(data));
}

// Inside the function `program` is an lvalue, so the template flag, not the argument's type, is
// what permits moving from the model.
ProgramGraph create_graph(Program&& program, ProgramData data) {
  return graph_of<true>(program.model, std::move(data));
}

ProgramGraph compile_file(const std::string& path) {
  return create_graph(FastRunner::parse_file(path), ProgramFile{path});
}

ProgramGraph compile_string(const std::string& text) {
  return create_graph(FastRunner::parse_string(text), Nothing{});
}

namespace {

Program parse_published(LexerState& state) {
  // Reads the state when called, so it gives the start of the token being matched when the parser
  // stopped.
  auto here = [&state] { return Place{state.start.line, state.start.column()}; };
  try {
    return PublishedFastParsing::the_parser(state);
  } catch (const SyntaxError&) {
    // An empty lexeme means no bytes were matched, which is how the end of the input shows here.
    if (state.lexeme().empty()) throw SourceError(here(), "syntax error at the end of the input");
    throw SourceError(here(), "syntax error at '" + std::string(state.lexeme()) + "'");
  } catch (const LexError& e) {
    std::string reason = e.reason();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    throw SourceError(Place{e.start().line, e.start().column()}, reason + " '" + e.lexeme() + "'");
  } catch (const IntConversionFailure&) {
    throw SourceError(here(), "number out of range '" + std::string(state.lexeme()) + "'");
  } catch (const StackOverflow&) {
    throw SourceError(here(), "input nested too deeply");
  }
}

ProgramGraph published_graph(const Program& program, ProgramData data) {
  const Model& model = program.model;
  const auto size = static_cast<std::int64_t>(2 * (model.states.size() + model.transitions.size()));
  ProgramGraph g{ProgramGraph::Graph(size, std::move(data)), SymbolSet()};
  for (Symbol s : model.states) {
    // The states share one place, so a duplicate is reported there and the message has to name the
    // state.
    if (g.graph.is_vertex(s)) throw SourceError(model.states_place, "state '" + Symbol::to_string(s) + "' declared twice");
    g.graph.add_vertex(s, SymbolText(s));
  }
  for (const Transition& t : model.transitions) {
    // The source is checked before the target, so when both are undeclared the source is the one
    // reported.
    for (Symbol end : {t.fromid, t.toid}) {
      if (!g.graph.is_vertex(end))
        throw SourceError(t.place, "state '" + Symbol::to_string(end) + "' not declared");
    }
    if (g.graph.is_hedge(t.name))
      throw SourceError(t.place, "transition '" + Symbol::to_string(t.name) + "' declared twice");
    // The guard and action are copied, since the caller still returns the tree, which keeps its
    // disequalities as written.
    tally::Transition attr{SymbolText(t.name), expand_disequalities(t.guard), sequence_action(t.action)};
    g.graph.add_hedge(t.name, std::move(attr), {t.fromid}, {t.toid});
  }
  // Finds the first region definition named by init_symbol; the break below makes later ones
  // irrelevant. If it is not a plain guard, the initial set stays empty.
  for (const Instruction& ins : program.strategy.instructions) {
    if (ins.kind != Instruction::Kind::Define || ins.definition.kind != Definition::Kind::DefRegion ||
        ins.definition.name != init_symbol())
      continue;
    if (ins.definition.region->kind == Region::Kind::Guard) {
      // Only the state of each pair is used: whatever the region demands of the variables is not
      // recorded in the graph, and callers needing it must read the returned tree.
      for (const auto& [q, guard] : split_by_state(ins.definition.region->guard, model.states, model.variables))
        g.init_states.insert(q);
    }
    break;
  }
  return g;
}

}  // namespace

PublishedModel compile_published(std::string text, const std::string& file_name) {
  LexerState state(std::move(text), file_name);
  Program program = parse_published(state);
  // The graph must be built before the next line moves the program away.
  ProgramGraph graph = published_graph(program, ProgramFile{file_name});
  return PublishedModel{std::move(program), std::move(graph)};
}

PublishedModel compile_published_file(const std::string& path) { return compile_published(read_file(path), path); }

// One text token, as "%s" prints it.
void print_state_data(Formatter& f, const std::string& data) { f.print_string(data); }

void print_transition_data(Formatter& f, const std::string& data) { f.print_string(data); }

void print_program_data(Formatter& f, const ProgramData& data) {
  const auto* file = std::get_if<ProgramFile>(&data);
  if (!file) return;
  // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole path.
  // Only the last extension is then cut: "dir/net.v2.fst" prints as "net.v2".
  std::string name = file->path.substr(file->path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  fprintf(f, "%s", name);
}

void print_transition(Formatter& f, const tally::Transition& t) {
  auto data = [](Formatter& g, const std::string& s) { print_transition_data(g, s); };
  auto guard = [](Formatter& g, const Guard& x) { StdExpression::print_guard(g, x); };
  auto commands = [](Formatter& g, const std::vector<Command>& cs) { StdExpression::print_commands(g, cs); };
  // Each %a takes two arguments, a printer and the value it prints, so the pairs must stay in the
  // order of the format.
  fprintf(f, "%a {%a} %a", data, t.data, guard, t.guard, commands, t.commands);
}

void print_program(Formatter& f, const ProgramGraph& g) {
  print_dot(Printer<std::string>(print_state_data), Printer<tally::Transition>(print_transition),
            Printer<ProgramData>(print_program_data), f, g);
}

std::unique_ptr<CompilerBase> make_fast_compiler() { return std::make_unique<FastCompiler>(); }

}  // namespace tally::fast
