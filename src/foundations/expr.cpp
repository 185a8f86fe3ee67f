/*
 * Binds the header's generic printers to Symbol names, each shape's printer reusing those of its
 * parts, and defines the non-recursive release of tree nodes.
 */
#include "foundations/expr.hpp"

namespace tally {

namespace expr_detail {

// Moved, not copied: a copy would keep a second reference here, and the node could not be freed
// inside the call.
void release(std::shared_ptr<const void> node) noexcept { tree_detail::release_shared(std::move(node)); }

}  // namespace expr_detail

namespace {
constexpr auto print_symbol = [](Formatter& f, const Symbol& s) { Symbol::print(f, s); };
}  // namespace

void StdExpression::print_value(Formatter& f, const Value& v) { print_value_with(f, print_symbol, v); }

// Array subscripts still switch to the compact formats.
void StdExpression::print_expression(Formatter& f, const Expression& e) { print_expression_with(f, print_symbol, e); }

void StdExpression::print_comparison(Formatter& f, const Comparison& c) { print_comparison_with(f, print_symbol, c); }

void StdExpression::print_formula(Formatter& f, const Formula& phi) { print_formula_with(f, print_symbol, phi); }

void StdExpression::print_guard(Formatter& f, const Guard& g) { print_formula(f, g); }

void StdExpression::print_command(Formatter& f, const Command& c) {
  // Only one of the last two printers runs, chosen by the kind of assignment.
  print_command_with(f, c, &StdExpression::print_value, &StdExpression::print_formula,
                     &StdExpression::print_expression);
}

void StdExpression::print_commands(Formatter& f, const std::vector<Command>& cs) {
  // Two numerical assignments print as "x <- 1, y <- 2".
  print_commands_with(f, cs, &StdExpression::print_command);
}

}  // namespace tally
