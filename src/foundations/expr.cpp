#include "foundations/expr.hpp"

namespace tally {

namespace expr_detail {

namespace {

thread_local bool draining = false;
thread_local bool list_gone = false;

struct PendingList {
  std::vector<std::shared_ptr<const void>> nodes;
  ~PendingList() { list_gone = true; }
};
thread_local PendingList pending;

}  // namespace

void release(std::shared_ptr<const void> node) noexcept {
  // After the thread's list is gone (static destruction at exit) a node is
  // simply freed by its own destructor.
  if (list_gone) return;
  pending.nodes.push_back(std::move(node));
  if (draining) return;
  draining = true;
  // Freeing a node releases its children, which land in the list instead of
  // being freed inside this one's destructor.
  while (!pending.nodes.empty()) {
    std::shared_ptr<const void> n = std::move(pending.nodes.back());
    pending.nodes.pop_back();
  }
  draining = false;
}

}  // namespace expr_detail

namespace {
constexpr auto print_symbol = [](Formatter& f, const Symbol& s) { Symbol::print(f, s); };
}  // namespace

void StdExpression::print_value(Formatter& f, const Value& v) { print_value_with(f, print_symbol, v); }

void StdExpression::print_expression(Formatter& f, const Expression& e) { print_expression_with(f, print_symbol, e); }

void StdExpression::print_comparison(Formatter& f, const Comparison& c) { print_comparison_with(f, print_symbol, c); }

void StdExpression::print_formula(Formatter& f, const Formula& phi) { print_formula_with(f, print_symbol, phi); }

void StdExpression::print_guard(Formatter& f, const Guard& g) { print_formula(f, g); }

void StdExpression::print_command(Formatter& f, const Command& c) {
  print_command_with(f, c, &StdExpression::print_value, &StdExpression::print_formula,
                     &StdExpression::print_expression);
}

void StdExpression::print_commands(Formatter& f, const std::vector<Command>& cs) {
  print_commands_with(f, cs, &StdExpression::print_command);
}

}  // namespace tally
