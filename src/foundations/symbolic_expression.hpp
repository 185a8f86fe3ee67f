// The expression shapes over the identifiers of an Identificator component:
// conversion from the shapes over symbols, total orders and printers.
#pragma once

#include "foundations/constants.hpp"
#include "foundations/expr.hpp"
#include "foundations/identificator.hpp"
#include "support/depth_guard.hpp"

namespace tally {

template <Identificator I>
struct SymbolicExpression {
  using symbol = typename I::t;
  using value = PValue<symbol>;
  using expression = PExpression<symbol>;
  using comparison = PComparison<symbol>;
  using formula = PFormula<symbol>;
  using guard = formula;
  using command = PCommand<symbol>;

  // Orders (negative, zero or positive; the first difference decides).
  // Values: Array < Variable < Const < Unknown; arrays by name then
  // subscript, variables by I::compare, constants by compare_const.
  static int compare_value(const value& a, const value& b) {
    static constexpr int rank[] = {2, 0, 1, 3};  // Const, Array, Variable, Unknown
    int ra = rank[a.node().index()], rb = rank[b.node().index()];
    if (ra != rb) return ra < rb ? -1 : 1;
    if (auto x = a.template get_if<typename value::Array>()) {
      auto y = b.template get_if<typename value::Array>();
      int r = I::compare(x->name, y->name);
      return r != 0 ? r : compare_expression(x->index, y->index);
    }
    if (auto x = a.template get_if<typename value::Variable>())
      return I::compare(x->name, b.template get_if<typename value::Variable>()->name);
    if (auto x = a.template get_if<typename value::Const>())
      return compare_const(x->c, b.template get_if<typename value::Const>()->c);
    return 0;
  }

  // Expressions: Mul < Div < Plus < Minus < Neg < Value; the same
  // constructor by its operands left to right.
  static int compare_expression(const expression& a, const expression& b) {
    if (a.same(b)) return 0;
    DepthGuard guard;
    static constexpr int rank[] = {5, 4, 2, 3, 0, 1};  // Value, Neg, Plus, Minus, Mul, Div
    int ra = rank[a.node().index()], rb = rank[b.node().index()];
    if (ra != rb) return ra < rb ? -1 : 1;
    if (auto x = a.template get_if<typename expression::Value>())
      return compare_value(x->v, b.template get_if<typename expression::Value>()->v);
    if (auto x = a.template get_if<typename expression::Neg>())
      return compare_expression(x->e, b.template get_if<typename expression::Neg>()->e);
    auto pair = [&](const auto* x, const auto* y) {
      int r = compare_expression(x->left, y->left);
      return r != 0 ? r : compare_expression(x->right, y->right);
    };
    if (auto x = a.template get_if<typename expression::Plus>())
      return pair(x, b.template get_if<typename expression::Plus>());
    if (auto x = a.template get_if<typename expression::Minus>())
      return pair(x, b.template get_if<typename expression::Minus>());
    if (auto x = a.template get_if<typename expression::Mul>())
      return pair(x, b.template get_if<typename expression::Mul>());
    return pair(a.template get_if<typename expression::Div>(), b.template get_if<typename expression::Div>());
  }

  // Comparisons: Eq < Neq < GreaterEq < Greater; then left sides, then right.
  static int compare_comparison(const comparison& a, const comparison& b) {
    auto ia = a.node().index(), ib = b.node().index();
    if (ia != ib) return ia < ib ? -1 : 1;
    int r = compare_expression(a.left(), b.left());
    return r != 0 ? r : compare_expression(a.right(), b.right());
  }

  // Formulas: Not < Or < And < Imply < Comparison < Predicate < True < False;
  // the same constructor by its operands left to right.
  static int compare_formula(const formula& a, const formula& b) {
    if (a.same(b)) return 0;
    DepthGuard guard;
    static constexpr int rank[] = {0, 1, 2, 3, 6, 7, 5, 4};  // Not Or And Imply True False Predicate Comparison
    int ra = rank[a.node().index()], rb = rank[b.node().index()];
    if (ra != rb) return ra < rb ? -1 : 1;
    auto pair = [&](const auto* x, const auto* y) {
      int r = compare_formula(x->left, y->left);
      return r != 0 ? r : compare_formula(x->right, y->right);
    };
    if (auto x = a.template get_if<typename formula::Not>())
      return compare_formula(x->f, b.template get_if<typename formula::Not>()->f);
    if (auto x = a.template get_if<typename formula::Or>()) return pair(x, b.template get_if<typename formula::Or>());
    if (auto x = a.template get_if<typename formula::And>()) return pair(x, b.template get_if<typename formula::And>());
    if (auto x = a.template get_if<typename formula::Imply>())
      return pair(x, b.template get_if<typename formula::Imply>());
    if (auto x = a.template get_if<typename formula::Predicate>())
      return I::compare(x->name, b.template get_if<typename formula::Predicate>()->name);
    if (auto x = a.template get_if<typename formula::Comparison>())
      return compare_comparison(x->c, b.template get_if<typename formula::Comparison>()->c);
    return 0;  // True, False
  }

  // Renaming of the shapes over symbols by I::from_symbol.
  static value from_value(const Value& v) { return StdExpression::value_map(from_symbol, v); }
  static expression from_expression(const Expression& e) { return StdExpression::expression_map(from_symbol, e); }
  static comparison from_comparison(const Comparison& c) { return StdExpression::comparison_map(from_symbol, c); }
  static formula from_formula(const Formula& f) { return StdExpression::formula_map(from_symbol, f); }

  // The printers of StdExpression, names by I::print.
  static void print_value(Formatter& f, const value& v) { print_value_with(f, print_id, v); }
  static void print_expression(Formatter& f, const expression& e) { print_expression_with(f, print_id, e); }
  static void print_comparison(Formatter& f, const comparison& c) { print_comparison_with(f, print_id, c); }
  static void print_formula(Formatter& f, const formula& phi) { print_formula_with(f, print_id, phi); }

  struct Guard {
    static formula from_guard(const tally::Guard& g) { return from_formula(g); }
  };
  struct Command {
    static command from_command(const tally::Command& c) { return StdExpression::command_map(from_symbol, c); }
  };

 private:
  static symbol from_symbol(const Symbol& s) { return I::from_symbol(s); }
  static void print_id(Formatter& f, const symbol& s) { I::print(f, s); }
};

}  // namespace tally
