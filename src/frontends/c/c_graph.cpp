/*
 * Turns a parsed program into a program graph in two passes over the same statements. The first
 * pass counts states and transitions so that the tables can be reserved; the second creates them.
 * The builder hands each statement a start and an end state that exist already, and the statement
 * puts edges and fresh states between them, while an environment passed downwards tells where
 * continue, break and case lead. Shadowed names are renamed before building, because variables are
 * told apart by name alone. The two passes must change together, or the reserved room no longer
 * fits.
 */
#include "frontends/c/c_graph.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontends/c/c_scopes.hpp"
#include "frontends/c/c_translate.hpp"
#include "support/depth_guard.hpp"
#include "support/errors.hpp"

namespace tally::c {

namespace {

// One state and one transition for a declaration that initialises.
void count_declaration(GraphSize& n, const Declaration& d) {
  // One initialiser settles the count, since all initialisers of a declaration share one edge:
  // "int a = 1, b = 2;" adds one state and one transition, "int a;" adds nothing.
  for (const InitDeclarator& id : d.declarators) {
    if (id.init) {
      ++n.states;
      ++n.transitions;
      return;
    }
  }
}

}  // namespace

// The bodies are walked with a stack of their own, so that nesting of any
// depth is counted without recursion.
GraphSize graph_size(const Program& program) {
  // Each case below mirrors what GraphBuilder creates for that kind of statement. Only sums are
  // kept, so the order in which the stack yields the statements does not matter.
  GraphSize n;
  n.states = 1;       // "init"
  n.transitions = 1;  // the edge to "main:"
  std::vector<const Stmt*> todo;
  for (const ExternalDeclaration& ext : program.declarations) {
    if (!ext.function) {
      count_declaration(n, *ext.declaration);
      continue;
    }
    n.states += 2;  // entry and exit
    todo.push_back(ext.function->body);
    while (!todo.empty()) {
      const Stmt& s = *todo.back();
      todo.pop_back();
      switch (s.kind) {
        case StmtKind::EmptyStatement: case StmtKind::ContinueStatement: case StmtKind::BreakStatement:
        case StmtKind::AssumeStatement: case StmtKind::ExpressionStatement: case StmtKind::GotoStatement:
          ++n.transitions;
          break;
        // A return creates no edge; the path stops at its start state.
        case StmtKind::ReturnStatement:
          break;
        case StmtKind::LabeledStatement:
          ++n.states;
          // A case has the edge from the switch state and the fall-through edge. A default has
          // just the latter here, because its other edge is counted with the switch.
          n.transitions += s.label.kind == Label::Kind::CaseLabel ? 2 : 1;
          todo.push_back(s.s1);
          break;
        case StmtKind::CompoundStatement:
          for (const Declaration* d : s.declarations()) count_declaration(n, *d);
          if (s.statements().empty()) {
            ++n.transitions;
          } else {
            // The last statement of a block ends in the block's own end state, so three statements
            // need two states between them.
            n.states += s.statements().size() - 1;
            todo.insert(todo.end(), s.statements().begin(), s.statements().end());
          }
          break;
        case StmtKind::IfStatement:
          // Both edges exist even when a branch is empty: the condition and its negation each need
          // a target.
          n.transitions += 2;
          // An empty branch is an edge to the end, not a statement.
          for (const Stmt* branch : {s.s1, s.s2}) {
            if (branch->kind != StmtKind::EmptyStatement) {
              ++n.states;
              todo.push_back(branch);
            }
          }
          break;
        case StmtKind::WhileStatement: case StmtKind::DoWhileStatement:
          // The extra state is the body's entry for a while and the test for a do-while; the two
          // edges are the condition and its negation.
          ++n.states;
          n.transitions += 2;
          todo.push_back(s.s1);
          break;
        case StmtKind::ForStatement:
          // Each part that is present brings its own state: "for (i = 0; i < 3; ++i)" gives three
          // states and four transitions, and "for (;;)" gives none beyond its body.
          if (s.e1) {
            ++n.states;
            ++n.transitions;
          }
          if (s.e2) {
            ++n.states;
            n.transitions += 2;
          }
          if (s.e3) {
            ++n.states;
            ++n.transitions;
          }
          todo.push_back(s.s1);
          break;
        case StmtKind::SwitchStatement:
          // The state is the body's entry and the transition is the default edge, which exists
          // with or without a default label.
          ++n.states;
          ++n.transitions;
          todo.push_back(s.s1);
          break;
      }
    }
  }
  return n;
}

namespace {

// The innermost switch: the state that tests its cases, its translated
// expression and the prefix of its case state names.
struct SwitchContext {
  Symbol state;
  Expression expression;
  std::string prefix;
};

// Where continue, break, case and default lead.
struct Environment {
  // Empty outside a loop, and for break also outside a switch; statement() then reports the error.
  std::optional<Symbol> continue_target;
  std::optional<Symbol> break_target;
  // Points into the stack frame of the switch_statement() call that compiles the body, so it must
  // not be kept longer. Loops hand it on, which lets a case label inside a loop still belong to
  // the switch around it.
  const SwitchContext* switch_context = nullptr;
};

class GraphBuilder {
 public:
  GraphBuilder(ProgramData data, Arena& arena)
      : g_{ProgramGraph::Graph(100, std::move(data)), SymbolSet()}, arena_(arena) {}

  // Global initialisations form one chain in source order, whatever functions stand between them.
  // With "int a = 1;" before main and "int b = 2;" after it, the path is init, the state after a,
  // the state after b, then "main:".
  ProgramGraph build(const Program& program) {
    GraphSize size = graph_size(program);
    // One more of each for the temporary vertex and hyperedge that the
    // iteration strategy adds to the tables.
    g_.graph.reserve(size.states + 1, size.transitions + 1);
    g_.graph.add_vertex(init_symbol(), SymbolText(init_symbol()));
    Symbol chain = init_symbol();
    for (const ExternalDeclaration& ext : program.declarations) {
      if (ext.function) {
        function(*ext.function);
      } else {
        chain = declaration(chain, *ext.declaration);
      }
    }
    std::optional<Symbol> main_entry;
    // The name can be known as a symbol without being a state of this graph, so is_vertex has the
    // last word.
    if (Symbol::exists("main:")) main_entry = Symbol::of_string("main:");
    if (!main_entry || !g_.graph.is_vertex(*main_entry)) throw SemanticError("No main function");
    simple_connect(chain, *main_entry);
    g_.init_states = SymbolSet::singleton(init_symbol());
    // The graph is moved out, so a builder serves for one build.
    return std::move(g_);
  }

 private:
  ProgramGraph g_;
  Arena& arena_;
  // The body of the function being compiled, whose statements are given
  // back to the arena once compiled, and the position up to which they are.
  const Stmt* body_ = nullptr;
  std::size_t released_ = 0;
  // Both counters run on through the whole program and all prefixes share the first, so "then2"
  // can follow "state1" and no number comes twice.
  int states_ = 0;
  int transitions_ = 0;
  // The function being compiled.
  std::string function_;
  // Restarts with each function; the function's name in the prefix keeps the case states of
  // different functions apart.
  int switches_ = 0;
  // Holds the labels of the current function alone, so two functions can use the same label and a
  // goto cannot leave its function.
  std::unordered_map<Symbol, Symbol> labels_;

  // ---- graph building ----------------------------------------------------

  Symbol create_state(std::string name) {
    // Adding a vertex whose name is taken fails, and that is how a repeated case value, a second
    // default or a second function of one name comes to light.
    Symbol s = Symbol::add(name);
    g_.graph.add_vertex(s, SymbolText(s));
    return s;
  }
  Symbol new_state(const char* prefix) { return create_state(prefix + std::to_string(++states_)); }

  void connect(Symbol from, Symbol to, Guard guard, std::vector<Command> commands) {
    Symbol h = Symbol::add("t" + std::to_string(++transitions_));
    g_.graph.add_hedge(h, Transition{SymbolText(), std::move(guard), std::move(commands)}, {from}, {to});
  }
  void simple_connect(Symbol from, Symbol to) { connect(from, to, Guard::make_true(), {}); }

  Symbol commands_if_necessary(Symbol s, std::vector<Command> commands) {
    // Without commands the chain stays at s, so a declaration that initialises nothing leaves no
    // trace in the graph. graph_size relies on this.
    if (commands.empty()) return s;
    Symbol next = new_state("state");
    connect(s, next, Guard::make_true(), std::move(commands));
    return next;
  }

  void condition(Symbol s, std::optional<Symbol> then_target, std::optional<Symbol> else_target, const Expr& e) {
    // The expression is translated once and used for both edges, plain and negated. An assume
    // passes no else target, so where its condition fails there is no way on.
    Guard g = create_guard(e);
    if (then_target) connect(s, *then_target, g, {});
    if (else_target) connect(s, *else_target, Guard::make_not(g), {});
  }

  // ---- declarations and functions ----------------------------------------

  Symbol declaration(Symbol s, const Declaration& d) {
    // Gathers the initialisers in source order into the commands of a single edge. A declarator
    // without one gives no command, so the graph says nothing of its first value.
    std::vector<Command> commands;
    for (const InitDeclarator& id : d.declarators) {
      if (!id.init) continue;
      if (id.init->is_list) throw NotImplemented("Array init");
      commands.push_back(Command::numerical(Value::var(id.name), create_expression(*id.init->expression)));
    }
    return commands_if_necessary(s, std::move(commands));
  }

  void function(const FunctionDefinition& f) {
    function_ = Symbol::to_string(f.name);
    switches_ = 0;
    labels_.clear();
    Symbol entry = create_state(function_ + ":");
    Symbol exit = create_state(function_ + ".end");
    // All labels need their states before the first statement is compiled, since a goto can jump
    // forward.
    find_labels(*f.body);
    // Marks the outermost block for compound(), the one whose statements can be given back.
    body_ = f.body;
    statement(entry, exit, Environment{}, *f.body);
    body_ = nullptr;
  }

  // Creates the state of every named label, depth first in source order.
  void find_labels(const Stmt& s) {
    DepthGuard guard;
    switch (s.kind) {
      case StmtKind::LabeledStatement:
        if (s.label.kind == Label::Kind::NamedLabel) {
          const std::string& name = Symbol::to_string(s.label.name);
          if (labels_.count(s.label.name)) throw SemanticError("Duplicate label: " + name);
          labels_.emplace(s.label.name, create_state(function_ + "." + name + ":"));
        }
        // The labelled statement is searched too, as in "a: b: x = 1;". Case and default labels
        // get no state here but can have named labels below them.
        find_labels(*s.s1);
        return;
      case StmtKind::CompoundStatement:
        for (const Stmt* t : s.statements()) find_labels(*t);
        return;
      case StmtKind::IfStatement:
        find_labels(*s.s1);
        // The else branch is read without a test: an if without else must carry an empty statement
        // there.
        find_labels(*s.s2);
        return;
      case StmtKind::SwitchStatement: case StmtKind::WhileStatement: case StmtKind::DoWhileStatement:
      case StmtKind::ForStatement:
        find_labels(*s.s1);
        return;
      default:
        return;
    }
  }

  Symbol label_state(Symbol label) {
    auto it = labels_.find(label);
    if (it == labels_.end()) throw SemanticError("No label named: " + Symbol::to_string(label));
    return it->second;
  }

  // ---- statements --------------------------------------------------------

  void statement(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    // Connects start to end according to s; both states exist before the call. The order of
    // new_state() and connect() calls below decides the numbers in the names, so moving a line
    // renames states and transitions.
    DepthGuard guard;
    switch (s.kind) {
      case StmtKind::EmptyStatement:
        simple_connect(start, end);
        return;
      case StmtKind::ContinueStatement:
        if (!env.continue_target) throw SemanticError("Continue outside a loop");
        simple_connect(start, *env.continue_target);
        return;
      case StmtKind::BreakStatement:
        if (!env.break_target) throw SemanticError("Break outside a loop/switch");
        simple_connect(start, *env.break_target);
        return;
      case StmtKind::AssumeStatement:
        condition(start, end, std::nullopt, *s.e1);
        return;
      case StmtKind::ExpressionStatement:
        connect(start, end, Guard::make_true(), create_commands(*s.e1));
        return;
      case StmtKind::LabeledStatement:
        labeled(start, end, env, s);
        return;
      case StmtKind::CompoundStatement:
        compound(start, end, env, s);
        return;
      case StmtKind::IfStatement: {
        // An empty branch keeps end as its entry, so in "if (x > 0) ; else y = 1;" the edge for x
        // > 0 goes straight to end.
        Symbol then_entry = end;
        if (s.s1->kind != StmtKind::EmptyStatement) {
          then_entry = new_state("then");
          statement(then_entry, end, env, *s.s1);
        }
        Symbol else_entry = end;
        if (s.s2->kind != StmtKind::EmptyStatement) {
          else_entry = new_state("else");
          statement(else_entry, end, env, *s.s2);
        }
        condition(start, then_entry, else_entry, *s.e1);
        return;
      }
      case StmtKind::WhileStatement: {
        // The start state doubles as the loop head: the body ends there, and continue leads there,
        // to the next test.
        Symbol body = new_state("state");
        condition(start, body, end, *s.e1);
        statement(body, start, Environment{start, end, env.switch_context}, *s.s1);
        return;
      }
      case StmtKind::DoWhileStatement: {
        // The body runs first, from start, so the true edge leads back to start. A continue goes
        // to the test, not to the top of the body.
        Symbol test = new_state("state");
        condition(test, start, end, *s.e1);
        statement(start, test, Environment{test, end, env.switch_context}, *s.s1);
        return;
      }
      case StmtKind::ForStatement: {
        // A missing part falls together with the state before it. With all three parts and no
        // state created so far, the test is "state1", the body "state2" and the step "state3";
        // with none, the body runs from start to start and needs a break, goto or return to leave.
        Symbol test = start;
        if (s.e1) {
          test = new_state("state");
          connect(start, test, Guard::make_true(), create_commands(*s.e1));
        }
        Symbol body = test;
        if (s.e2) {
          body = new_state("state");
          condition(test, body, end, *s.e2);
        }
        Symbol step = test;
        if (s.e3) {
          step = new_state("state");
          connect(step, test, Guard::make_true(), create_commands(*s.e3));
        }
        statement(body, step, Environment{step, end, env.switch_context}, *s.s1);
        return;
      }
      case StmtKind::SwitchStatement:
        switch_statement(start, end, env, s);
        return;
      case StmtKind::GotoStatement:
        simple_connect(start, label_state(s.name));
        return;
      case StmtKind::ReturnStatement:
        return;
    }
  }

  void labeled(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    switch (s.label.kind) {
      case Label::Kind::NamedLabel: {
        Symbol target = label_state(s.label.name);
        simple_connect(start, target);
        statement(target, end, env, *s.s1);
        return;
      }
      case Label::Kind::CaseLabel: {
        if (!env.switch_context) throw SemanticError("Case outside switch instruction");
        const SwitchContext& sw = *env.switch_context;
        // The state is named after the computed value, not the spelling, so "case 2:" and "case 1
        // + 1:" in one switch clash.
        std::int64_t v = constant_expression(*s.label.value);
        Symbol target = create_state(sw.prefix + "case" + std::to_string(v));
        connect(sw.state, target, Guard::comparison(Comparison::eq(sw.expression, Expression::integer(v))), {});
        simple_connect(start, target);
        statement(target, end, env, *s.s1);
        return;
      }
      case Label::Kind::DefaultLabel: {
        if (!env.switch_context) throw SemanticError("Case outside switch instruction");
        // The edge from the switch state is left to switch_statement(), which adds it after the
        // body.
        Symbol target = create_state(env.switch_context->prefix + "default");
        simple_connect(start, target);
        statement(target, end, env, *s.s1);
        return;
      }
    }
  }

  void compound(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    Symbol current = start;
    for (const Declaration* d : s.declarations()) current = declaration(current, *d);
    const std::vector<const Stmt*>& list = s.statements();
    if (list.empty()) {
      simple_connect(current, end);
      return;
    }
    // Nothing reads a statement of a function's body once it is compiled
    // (the labels were found before), so its nodes are given back.
    const std::vector<std::size_t>* marks = nullptr;
    // One mark stands before the first statement and one after each. Nested blocks are left alone
    // because the statement around them may still be read: a switch goes over its body again for
    // the default guard.
    if (&s == body_ && s.block->marks.size() == list.size() + 1) {
      marks = &s.block->marks;
      released_ = marks->front();
    }
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      Symbol next = new_state("state");
      statement(current, next, env, *list[i]);
      if (marks) release((*marks)[i + 1], false);
      current = next;
    }
    statement(current, end, env, *list.back());
    if (marks) release(marks->back(), true);
  }

  // Gives back the nodes up to `to`, in runs of at least a megabyte.
  void release(std::size_t to, bool last) {
    constexpr std::size_t kRun = std::size_t{1} << 20;
    // A short run is left for a later call, as released_ stays put. From 0, a call with 600000
    // does nothing and one with 1200000 gives back the whole stretch; the last call gives back
    // whatever remains.
    if (to < released_ + kRun && !last) return;
    arena_.release(released_, to);
    released_ = to;
  }

  void switch_statement(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    SwitchContext sw{start, create_expression(*s.e1), std::string()};
    // The number is taken before the body is compiled, so an outer switch has a lower one than
    // those inside it.
    sw.prefix = function_ + ".switch" + std::to_string(++switches_) + ".";
    Symbol body = new_state("state");
    // No edge joins start to the body state: the body is entered through its labels. Break leads
    // to end, while continue still belongs to the loop around the switch.
    statement(body, end, Environment{env.continue_target, end, &sw}, *s.s1);
    Guard d = default_condition(sw.expression, *s.s1);
    std::string default_name = sw.prefix + "default";
    // Looking the default state up must not intern its name.
    if (Symbol::exists(default_name) && g_.graph.is_vertex(Symbol::of_string(default_name))) {
      connect(start, Symbol::of_string(default_name), std::move(d), {});
    } else {
      connect(start, end, std::move(d), {});
    }
  }

  // The values of the top-level cases of a switch body, excluded.
  static Guard default_condition(const Expression& x, const Stmt& body) {
    auto differs = [&](const Stmt& s) {
      return Guard::comparison(Comparison::neq(x, Expression::integer(constant_expression(*s.label.value))));
    };
    auto is_case = [](const Stmt& s) {
      return s.kind == StmtKind::LabeledStatement && s.label.kind == Label::Kind::CaseLabel;
    };
    if (body.kind == StmtKind::CompoundStatement) {
      // Cases 1 and 2 give x != 1 and x != 2. A body without cases leaves the guard true, so the
      // default edge is open to every value.
      Guard c = Guard::make_true();
      for (const Stmt* t : body.statements()) {
        if (is_case(*t)) c = Guard::make_and(std::move(c), differs(*t));
      }
      return c;
    }
    if (is_case(body)) return differs(body);
    return Guard::make_true();
  }
};

}  // namespace

ProgramGraph create_graph(Program program, ProgramData data) {
  // Commands and guards name a variable by its symbol alone, so an inner "x" would be merged with
  // an outer one if this came after the build. The program is held by value here because building
  // gives back its statements.
  rename_shadowed_declarations(program);
  return GraphBuilder(std::move(data), *program.arena).build(program);
}

}  // namespace tally::c
