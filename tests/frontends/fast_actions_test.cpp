/*
 * Checks that a list of simultaneous assignments, whose reads all refer to the state before the
 * transition, is turned into commands that give the same result when run one after another. One
 * test compiles small models and compares the printed commands, which pins down the chosen order
 * and the temporaries. The other calls sequence_action on random actions, runs both forms in a
 * small interpreter over concrete states and compares the final states, so it checks meaning
 * whatever order was chosen.
 */
#include "frontends/fast/fast_actions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"

namespace tally::fast {
namespace {

std::string commands_text(const std::vector<Command>& cs) {
  Formatter f(Formatter::Sink::Buffer);
  StdExpression::print_commands(f, cs);
  // Flushed first so that the buffer taken next holds all the printed text.
  f.flush();
  return f.take_buffer();
}

// The commands the graph carries for an action written in a one-transition model.
std::string compiled(const std::string& action) {
  // The model declares the names that the actions in the table use, so a case with a new name
  // needs it added here. The state must be called init, since compilation fails without one.
  ProgramGraph g = compile_string(
      "model m { var x, y, z, i, j, C, D; array a; states init;\n"
      "transition act := { from := init; to := init; guard := true; action := " +
      action + "; }; }\nstrategy s { Region r := r; }");
  return commands_text(g.graph.attrhedge(Symbol::of_string("act")).commands);
}

TEST(FastActions, SequentialMeaningOfSimultaneousAssignments) {
  struct Case {
    std::string action, commands;
  };
  // A command that reads a variable must run before the command that overwrites it, and writes to
  // one target keep their order. In x' = 1, i' = z, z' = 2, y' = x the first command waits for the
  // last, so i, z and y go ahead of x. When such demands form a cycle, as in a swap, the old value
  // is saved first: x# takes x and y then reads x#. For arrays the single cell is saved, as a#1.
  const Case cases[] = {
      // Untouched: nothing is read after being written.
      {"x' = x + 1, y' = 0", "x <- x + 1, y <- 0"},
      {"y' = x, x' = 2", "y <- x, x <- 2"},
      {"x' = 1, x' = 2", "x <- 1, x <- 2"},
      {"a[i]' = a[i] + 1", "a[i] <- a[i] + 1"},
      // Reordered: an update that reads a variable assigned before it.
      {"C' = C + 1, D' = D + C", "D <- D + C, C <- C + 1"},
      {"x' = 2, a[x]' = 1", "a[x] <- 1, x <- 2"},
      {"x' = 1, y' = x, x' = 3", "y <- x, x <- 1, x <- 3"},
      // The earliest command whose predecessors have run comes next.
      {"z' = 1, y' = z, x' = y", "x <- y, y <- z, z <- 1"},
      {"x' = 1, y' = x, z' = 2, i' = z", "y <- x, x <- 1, i <- z, z <- 2"},
      {"x' = 1, i' = z, z' = 2, y' = x", "i <- z, z <- 2, y <- x, x <- 1"},
      // Cycles go through temporaries, which end unconstrained.
      {"x' = y, y' = x", "x# <- x, x <- y, y <- x#, x# <- ?"},
      {"x' = i, x' = j, i' = 0, j' = x",
       "x# <- x, x <- i, x <- j, i <- 0, j <- x#, x# <- ?"},
      {"x' = y, y' = z, z' = x", "x# <- x, x <- y, y <- z, z <- x#, x# <- ?"},
      {"a[i]' = a[j], a[j]' = a[i]", "a#1 <- a[i], a[i] <- a[j], a[j] <- a#1, a#1 <- ?"},
      {"i' = j, a[i]' = a[j] + i", "a[i] <- a[j] + i, i <- j"},
      {"i' = x, x' = a[i], a[x]' = i",
       "i# <- i, x# <- x, i <- x, x <- a[i#], a[x#] <- i#, i# <- ?, x# <- ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(compiled(c.action), c.commands) << c.action;
}

// Concrete states: variables and array cells, unset ones being 0.
struct State {
  std::map<Symbol, std::int64_t> vars;
  std::map<std::pair<Symbol, std::int64_t>, std::int64_t> cells;
  // Compares stored entries, so a variable stored as 0 differs from an absent one, although both
  // read as 0.
  bool operator==(const State&) const = default;
};

// Declared ahead because eval and eval_value call each other: an array value needs its subscript
// evaluated.
std::int64_t eval(const Expression& e, const State& s);

std::int64_t eval_value(const Value& v, const State& s) {
  if (const auto* c = v.get_if<Value::Const>()) return c->c.integer();
  if (const auto* x = v.get_if<Value::Variable>()) {
    auto it = s.vars.find(x->name);
    return it == s.vars.end() ? 0 : it->second;
  }
  // An unknown value matches none of the three kinds and makes std::get throw, so callers must
  // deal with it beforehand.
  const auto& a = std::get<Value::Array>(v.node());
  auto it = s.cells.find({a.name, eval(a.index, s)});
  return it == s.cells.end() ? 0 : it->second;
}

std::int64_t eval(const Expression& e, const State& s) {
  return e.visit(expr_detail::Overloaded{
      [&](const Expression::Value& v) { return eval_value(v.v, s); },
      [&](const Expression::Neg& n) { return -eval(n.e, s); },
      [&](const Expression::Plus& b) { return eval(b.left, s) + eval(b.right, s); },
      [&](const Expression::Minus& b) { return eval(b.left, s) - eval(b.right, s); },
      [&](const Expression::Mul& b) { return eval(b.left, s) * eval(b.right, s); },
      [&](const Expression::Div& b) { return eval(b.left, s) / eval(b.right, s); },
  });
}

// The subscript of the target is read in a state of its own. The simultaneous run passes the state
// before the action, the sequential run passes the state it is updating.
void assign(State& s, const Value& lhs, std::int64_t value, const State& indices) {
  if (const auto* x = lhs.get_if<Value::Variable>()) {
    s.vars[x->name] = value;
  } else {
    const auto& a = std::get<Value::Array>(lhs.node());
    s.cells[{a.name, eval(a.index, indices)}] = value;
  }
}

TEST(FastActions, RandomActionsKeepTheirSimultaneousMeaning) {
  // The fixed seed makes a failing round repeat in the same build.
  std::mt19937 rng(12345);
  // So few names make commands collide often, which is what forces reordering and temporaries.
  const std::vector<Symbol> vars{Symbol::add("x"), Symbol::add("y"), Symbol::add("z")};
  const Symbol arrays[] = {Symbol::add("a"), Symbol::add("b")};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto leaf = [&]() -> Expression {
    switch (pick(3)) {
      case 0: return Expression::integer(static_cast<std::int64_t>(pick(3)));
      case 1: return Expression::var(vars[pick(3)]);
      default: return Expression::array(arrays[pick(2)], Expression::var(vars[pick(3)]));
    }
  };
  for (int round = 0; round < 2000; ++round) {
    std::vector<Command> action;
    std::size_t n = 1 + pick(5);
    for (std::size_t k = 0; k < n; ++k) {
      Value lhs = pick(2) ? Value::var(vars[pick(3)])
                          : Value::array(arrays[pick(2)], Expression::plus(Expression::var(vars[pick(3)]), leaf()));
      action.push_back(Command::numerical(lhs, Expression::plus(leaf(), leaf())));
    }
    State before;
    for (Symbol v : vars) before.vars[v] = static_cast<std::int64_t>(pick(3));
    // Subscripts stay inside these eight cells: a variable is at most 2 and the added leaf at most
    // 4, so the largest is 6.
    for (Symbol a : arrays)
      for (std::int64_t i = 0; i < 8; ++i) before.cells[{a, i}] = static_cast<std::int64_t>(pick(5));
    // The simultaneous meaning: every side read in `before`, assignments in order.
    State simultaneous = before;
    // Later assignments to the same target overwrite earlier ones, so the last one wins.
    for (const Command& c : action) {
      const auto& a = std::get<Command::NumericalAssign>(c.node());
      assign(simultaneous, a.value, eval(a.expression, before), before);
    }
    // The rewritten commands, one after the other.
    std::vector<Command> seq = sequence_action(action);
    State sequential = before;
    for (const Command& c : seq) {
      const auto& a = std::get<Command::NumericalAssign>(c.node());
      // The generated actions contain no unknown value, so one found here ends a temporary.
      if (a.expression.get_if<Expression::Value>() &&
          a.expression.get_if<Expression::Value>()->v.is<Value::Unknown>()) {
        // Removes the entry altogether, because the simultaneous state never had this variable and
        // equality would notice a leftover.
        sequential.vars.erase(std::get<Value::Variable>(a.value.node()).name);
        continue;
      }
      assign(sequential, a.value, eval(a.expression, sequential), sequential);
    }
    EXPECT_EQ(sequential, simultaneous) << commands_text(action) << "  ->  " << commands_text(seq);
    // An action without conflicts must come back unchanged, not merely equivalent.
    if (!needs_sequencing(action)) {
      EXPECT_EQ(seq, action);
    }
  }
}

}  // namespace
}  // namespace tally::fast
