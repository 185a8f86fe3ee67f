// How the canonical linear forms are built, compared, printed and solved.
// Included by linear_expression.hpp; not meant to be included alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "foundations/linear_expression.hpp"
#include "support/depth_guard.hpp"
#include "support/errors.hpp"

namespace tally {

namespace linear_detail {

// A sum prints at priority 1, so it is parenthesised inside a product or a
// quotient; a coefficient binds its term at the priority of a product.
inline constexpr int kSumPriority = 1;
inline constexpr int kProductPriority = 2;

}  // namespace linear_detail

// ---------------------------------------------------------------------------
// Nodes and accessors

template <Identificator I>
struct LinearExpression<I>::Expression::Node {
  // Alternatives in the order of ExpressionKind: value, sum, product, quotient.
  std::variant<Value, Sum, std::pair<Expression, Expression>, std::pair<Expression, Expression>> body;
  // Computed once when the node is built, from the flags of its children. Nodes are held as const,
  // so the flag can't go stale, and mentions_unknown() answers without walking the tree.
  bool unknown = false;
};

// The kind decides which of the optionals are filled; the others stay empty. The accessors below
// dereference them without a test, so a caller must look at kind() first.
template <Identificator I>
struct LinearExpression<I>::Formula::Node {
  // Tells which of the optional fields may be read. True and False fill none of them.
  FormulaKind kind;
  std::optional<Formula> left, right;  // Not: left only; Or, And: both
  std::optional<symbol> name;          // Predicate
  std::optional<Comparison> cmp;       // Comparison
};

// Every default-constructed Expression points to one zero node, created on first use. Such an
// expression is therefore a real constant 0 with a node behind it, and two of them are equal by
// the pointer test alone.
template <Identificator I>
LinearExpression<I>::Expression::Expression() {
  static const std::shared_ptr<const Node> zero = std::make_shared<const Node>(
      Node{decltype(Node::body)(std::in_place_index<0>, Value::constant(Constants::zero())), false});
  node_ = zero;
}

template <Identificator I>
auto LinearExpression<I>::Expression::value(Value v) -> Expression {
  // An array element counts as unknown when its subscript does, so t[?] is treated like "?"
  // itself. The flag must be read before v is moved into the node on the next line.
  bool unknown = v.is_unknown() || (v.is_array() && v.index().mentions_unknown());
  return Expression(std::make_shared<const Node>(Node{decltype(Node::body)(std::in_place_index<0>, std::move(v)), unknown}));
}

// Stores the terms as they are given, without sorting, merging or dropping any. Canonical input is
// the caller's duty; build_expression() is the route that establishes it.
template <Identificator I>
auto LinearExpression<I>::Expression::sum(Terms terms, Const constant) -> Expression {
  bool unknown = std::any_of(terms.begin(), terms.end(), [](const Term& t) { return t.term.mentions_unknown(); });
  return Expression(std::make_shared<const Node>(
      Node{decltype(Node::body)(std::in_place_index<1>, Sum(std::move(terms), std::move(constant))), unknown}));
}

// Builds the product node directly: no constants are folded and no operand is distributed.
// FromTree::product() does that work before it calls this.
template <Identificator I>
auto LinearExpression<I>::Expression::mul(Expression left, Expression right) -> Expression {
  // Both flags have to be read before the operands are moved away below.
  bool unknown = left.mentions_unknown() || right.mentions_unknown();
  return Expression(std::make_shared<const Node>(
      Node{decltype(Node::body)(std::in_place_index<2>, std::move(left), std::move(right)), unknown}));
}

// A quotient stays as written, even with two constant operands: 6/2 remains a Div node and isn't
// turned into 3.
template <Identificator I>
auto LinearExpression<I>::Expression::div(Expression left, Expression right) -> Expression {
  bool unknown = left.mentions_unknown() || right.mentions_unknown();
  return Expression(std::make_shared<const Node>(
      Node{decltype(Node::body)(std::in_place_index<3>, std::move(left), std::move(right)), unknown}));
}

template <Identificator I>
auto LinearExpression<I>::Expression::constant(Const c) -> Expression {
  return value(Value::constant(std::move(c)));
}

template <Identificator I>
auto LinearExpression<I>::Expression::integer(std::int64_t n) -> Expression {
  return constant(Const::integer(n));
}

template <Identificator I>
auto LinearExpression<I>::Expression::variable(symbol s) -> Expression {
  return value(Value::variable(std::move(s)));
}

template <Identificator I>
auto LinearExpression<I>::Expression::array(symbol s, Expression index) -> Expression {
  return value(Value::array(std::move(s), std::move(index)));
}

template <Identificator I>
auto LinearExpression<I>::Expression::unknown() -> Expression {
  return value(Value::unknown());
}

template <Identificator I>
auto LinearExpression<I>::Expression::kind() const -> ExpressionKind {
  // The cast is valid only while the alternatives of Node::body keep the order of the
  // ExpressionKind enumerators. Adding or moving one means changing both together.
  return static_cast<ExpressionKind>(node_->body.index());
}

template <Identificator I>
auto LinearExpression<I>::Expression::as_value() const -> const Value* {
  return std::get_if<0>(&node_->body);
}

template <Identificator I>
auto LinearExpression<I>::Expression::as_sum() const -> const Sum* {
  return std::get_if<1>(&node_->body);
}

// Serves products and quotients alike. On a value or a sum, std::get throws
// std::bad_variant_access, so check kind() first.
template <Identificator I>
auto LinearExpression<I>::Expression::left() const -> const Expression& {
  if (auto* m = std::get_if<2>(&node_->body)) return m->first;
  return std::get<3>(node_->body).first;
}

template <Identificator I>
auto LinearExpression<I>::Expression::right() const -> const Expression& {
  if (auto* m = std::get_if<2>(&node_->body)) return m->second;
  return std::get<3>(node_->body).second;
}

template <Identificator I>
bool LinearExpression<I>::Expression::mentions_unknown() const {
  return node_->unknown;
}

template <Identificator I>
auto LinearExpression<I>::Formula::make_not(Formula f) -> Formula {
  return Formula(std::make_shared<const Node>(Node{FormulaKind::Not, std::move(f), std::nullopt, std::nullopt, std::nullopt}));
}

template <Identificator I>
auto LinearExpression<I>::Formula::make_or(Formula f, Formula g) -> Formula {
  return Formula(std::make_shared<const Node>(Node{FormulaKind::Or, std::move(f), std::move(g), std::nullopt, std::nullopt}));
}

template <Identificator I>
auto LinearExpression<I>::Formula::make_and(Formula f, Formula g) -> Formula {
  return Formula(std::make_shared<const Node>(Node{FormulaKind::And, std::move(f), std::move(g), std::nullopt, std::nullopt}));
}

// All true formulas made here share one node, so comparing two of them ends at the pointer test.
// make_false() works the same way.
template <Identificator I>
auto LinearExpression<I>::Formula::make_true() -> Formula {
  static const std::shared_ptr<const Node> node =
      std::make_shared<const Node>(Node{FormulaKind::True, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  return Formula(node);
}

template <Identificator I>
auto LinearExpression<I>::Formula::make_false() -> Formula {
  static const std::shared_ptr<const Node> node =
      std::make_shared<const Node>(Node{FormulaKind::False, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  return Formula(node);
}

template <Identificator I>
auto LinearExpression<I>::Formula::make_predicate(symbol s) -> Formula {
  return Formula(std::make_shared<const Node>(Node{FormulaKind::Predicate, std::nullopt, std::nullopt, std::move(s), std::nullopt}));
}

template <Identificator I>
auto LinearExpression<I>::Formula::make_comparison(Comparison c) -> Formula {
  return Formula(std::make_shared<const Node>(Node{FormulaKind::Comparison, std::nullopt, std::nullopt, std::nullopt, std::move(c)}));
}

template <Identificator I>
auto LinearExpression<I>::Formula::kind() const -> FormulaKind {
  return node_->kind;
}

// Reads the same field as left(), under the name that suits a Not, whose second field is empty.
// Calling it on a formula without a left operand dereferences an empty optional, which is
// undefined.
template <Identificator I>
auto LinearExpression<I>::Formula::operand() const -> const Formula& {
  return *node_->left;
}

template <Identificator I>
auto LinearExpression<I>::Formula::left() const -> const Formula& {
  return *node_->left;
}

template <Identificator I>
auto LinearExpression<I>::Formula::right() const -> const Formula& {
  return *node_->right;
}

template <Identificator I>
auto LinearExpression<I>::Formula::predicate() const -> const symbol& {
  return *node_->name;
}

// Valid only when kind() is Comparison, because no other factory fills this field.
template <Identificator I>
auto LinearExpression<I>::Formula::comparison() const -> const Comparison& {
  return *node_->cmp;
}

// ---------------------------------------------------------------------------
// Structural equality

template <Identificator I>
bool LinearExpression<I>::equal_value(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ValueKind::Const:
      return compare_const(*a.as_const(), *b.as_const()) == 0;
    // Subscripts were put in canonical form during conversion, so t[i+1] and t[1+i] reach this
    // point with equal index expressions.
    case ValueKind::Array:
      return I::compare(a.name(), b.name()) == 0 && equal_expression(a.index(), b.index());
    case ValueKind::Variable:
      return I::compare(a.name(), b.name()) == 0;
    // Two unknowns are equal as structure. That they stand for different values is respected
    // elsewhere, by simplify_sum_list(), which refuses to merge them.
    case ValueKind::Unknown:
      return true;
  }
  return false;
}

template <Identificator I>
bool LinearExpression<I>::equal_expression(const Expression& a, const Expression& b) {
  // Copies of an expression share their node, so identical subtrees are settled here without being
  // walked and before a guard is taken.
  if (a.node_ == b.node_) return true;
  DepthGuard guard;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ExpressionKind::Value:
      return equal_value(*a.as_value(), *b.as_value());
    case ExpressionKind::Sum: {
      const Sum& x = *a.as_sum();
      const Sum& y = *b.as_sum();
      // The terms are compared position by position. This finds x+y equal to y+x only because both
      // were sorted into the same order when they were built; a sum made by hand in another order
      // would differ.
      return x.terms() == y.terms() && compare_const(x.constant(), y.constant()) == 0;
    }
    case ExpressionKind::Mul:
    case ExpressionKind::Div:
      return equal_expression(a.left(), b.left()) && equal_expression(a.right(), b.right());
  }
  return false;
}

// Compares shape, not logical meaning: "a or b" and "b or a" are different formulas here.
template <Identificator I>
bool LinearExpression<I>::equal_formula(const Formula& a, const Formula& b) {
  if (a.node_ == b.node_) return true;
  DepthGuard guard;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case FormulaKind::Not:
      return equal_formula(a.operand(), b.operand());
    case FormulaKind::Or:
    case FormulaKind::And:
      return equal_formula(a.left(), b.left()) && equal_formula(a.right(), b.right());
    case FormulaKind::True:
    case FormulaKind::False:
      return true;
    case FormulaKind::Predicate:
      return I::compare(a.predicate(), b.predicate()) == 0;
    case FormulaKind::Comparison:
      return a.comparison() == b.comparison();
  }
  return false;
}

// ---------------------------------------------------------------------------
// Orders

template <Identificator I>
int LinearExpression<I>::compare_value(const Value& a, const Value& b) {
  // Array < Variable < Const < Unknown.
  auto rank = [](ValueKind k) {
    switch (k) {
      case ValueKind::Array: return 0;
      case ValueKind::Variable: return 1;
      case ValueKind::Const: return 2;
      case ValueKind::Unknown: return 3;
    }
    return 3;
  };
  // The ranks also fix how sums read, since terms are sorted by this order: array elements come
  // before plain variables. Changing a rank changes the printed form of expressions.
  int ra = rank(a.kind()), rb = rank(b.kind());
  if (ra != rb) return ra - rb;
  switch (a.kind()) {
    case ValueKind::Array: {
      int c = I::compare(a.name(), b.name());
      if (c != 0) return c;
      return compare_expression(a.index(), b.index());
    }
    case ValueKind::Variable:
      return I::compare(a.name(), b.name());
    case ValueKind::Const:
      return compare_const(*a.as_const(), *b.as_const());
    case ValueKind::Unknown:
      return 0;
  }
  return 0;
}

// Gives the order by which the terms of a sum are sorted. The sign of the result is what counts,
// and 0 has to mean structurally equal, because simplify_sum_list() adds up the coefficients of
// terms that compare as 0.
template <Identificator I>
int LinearExpression<I>::compare_expression(const Expression& a, const Expression& b) {
  if (a.node_ == b.node_) return 0;
  // Two values other than array elements (the terms of most sums) compare
  // without a guarded frame.
  if (a.is_value() && b.is_value() && !a.as_value()->is_array() && !b.as_value()->is_array()) {
    // Array elements are kept out of this shortcut because comparing their subscripts comes back
    // into this function, and that recursion needs the guard below.
    return compare_value(*a.as_value(), *b.as_value());
  }
  DepthGuard guard;
  // Mul < Div < Sum < Value.
  auto rank = [](ExpressionKind k) {
    switch (k) {
      case ExpressionKind::Mul: return 0;
      case ExpressionKind::Div: return 1;
      case ExpressionKind::Sum: return 2;
      case ExpressionKind::Value: return 3;
    }
    return 3;
  };
  int ra = rank(a.kind()), rb = rank(b.kind());
  // Compound terms sort ahead of simple ones: x + y*z is stored, and printed, as y*z+x, since a
  // product has rank 0 and a value rank 3.
  if (ra != rb) return ra - rb;
  switch (a.kind()) {
    case ExpressionKind::Value:
      return compare_value(*a.as_value(), *b.as_value());
    case ExpressionKind::Mul:
    case ExpressionKind::Div: {
      int c = compare_expression(a.left(), b.left());
      if (c != 0) return c;
      return compare_expression(a.right(), b.right());
    }
    case ExpressionKind::Sum: {
      const Terms& x = a.as_sum()->terms();
      const Terms& y = b.as_sum()->terms();
      std::size_t n = std::min(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i) {
        // At each position the coefficient decides before the term: sums starting with 2*x and 3*a
        // are ordered by 2 and 3, and the names aren't looked at.
        int c = compare_const(x[i].coefficient, y[i].coefficient);
        if (c != 0) return c;
        c = compare_expression(x[i].term, y[i].term);
        if (c != 0) return c;
      }
      // With a common prefix the shorter sum comes first. The constants are the last thing to
      // decide, so x+5 comes before x+y whatever the constants are.
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return compare_const(a.as_sum()->constant(), b.as_sum()->constant());
    }
  }
  return 0;
}

template <Identificator I>
int LinearExpression<I>::compare_comparison(const Comparison& a, const Comparison& b) {
  // Comparisons are grouped by relation first, in the order in which ComparisonKind declares its
  // enumerators.
  if (a.kind() != b.kind()) return static_cast<int>(a.kind()) - static_cast<int>(b.kind());
  return compare_expression(a.expression(), b.expression());
}

// Orders formulas by kind, then operands from left to right. Like equal_formula() it works on
// structure, so logically equivalent formulas can compare as different.
template <Identificator I>
int LinearExpression<I>::compare_formula(const Formula& a, const Formula& b) {
  if (a.node_ == b.node_) return 0;
  DepthGuard guard;
  // Not < Or < And < Comparison < Predicate < True < False.
  auto rank = [](FormulaKind k) {
    switch (k) {
      case FormulaKind::Not: return 0;
      case FormulaKind::Or: return 1;
      case FormulaKind::And: return 2;
      case FormulaKind::Comparison: return 3;
      case FormulaKind::Predicate: return 4;
      case FormulaKind::True: return 5;
      case FormulaKind::False: return 6;
    }
    return 6;
  };
  int ra = rank(a.kind()), rb = rank(b.kind());
  if (ra != rb) return ra - rb;
  switch (a.kind()) {
    case FormulaKind::Not:
      return compare_formula(a.operand(), b.operand());
    case FormulaKind::Or:
    case FormulaKind::And: {
      int c = compare_formula(a.left(), b.left());
      if (c != 0) return c;
      return compare_formula(a.right(), b.right());
    }
    case FormulaKind::Comparison:
      return compare_comparison(a.comparison(), b.comparison());
    case FormulaKind::Predicate:
      return I::compare(a.predicate(), b.predicate());
    case FormulaKind::True:
    case FormulaKind::False:
      return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Canonical sums

template <Identificator I>
auto LinearExpression<I>::simplify_sum_list(Terms terms) -> Terms {
  // Coefficients are left out of the order on purpose: 2*x and -5*x must count as equivalent so
  // that they end up next to each other and can be merged below.
  auto less = [](const Term& a, const Term& b) { return compare_expression(a.term, b.term) < 0; };
  // Sums already in order (the common case for sums of canonical forms)
  // skip the sort; stability makes the two paths agree.
  if (!std::is_sorted(terms.begin(), terms.end(), less)) {
    // Stability keeps equal terms in the order they arrived, so their coefficients are always
    // added in that order, and terms that mention "?" keep their relative places.
    std::stable_sort(terms.begin(), terms.end(), less);
  }
  Terms out;
  out.reserve(terms.size());
  std::size_t i = 0;
  const std::size_t n = terms.size();
  // Each round handles the run [i, j) of equal terms. For 2*x + y - 2*x the sorted list is x:2,
  // x:-2, y:1; the first run adds up to 0 and disappears, and only y remains.
  while (i < n) {
    std::size_t j = i + 1;
    // A term mentioning "?" stands for a fresh value each time: it never
    // merges with another one.
    if (!terms[i].term.mentions_unknown()) {
      while (j < n && compare_expression(terms[i].term, terms[j].term) == 0) ++j;
    }
    if (j == i + 1) {
      // A term that stands alone is passed on without a test for zero. Callers must therefore not
      // hand in zero coefficients; FromTree::product() returns early on a zero factor for that
      // reason.
      out.push_back(std::move(terms[i]));
    } else {
      Const c = terms[i].coefficient;
      for (std::size_t k = i + 1; k < j; ++k) c = Constants::add(c, terms[k].coefficient);
      // Dropping a cancelled term here is what lets build_expression() recognise that a sum has
      // collapsed to a constant or to a single term.
      if (!Constants::is_zero(c)) out.push_back(Term{std::move(c), std::move(terms[i].term)});
    }
    i = j;
  }
  return out;
}

// Gives each linear form one shape, the simplest that fits: no terms left gives a plain constant,
// x with coefficient 1 and constant 0 gives x itself, and anything else, such as 2*x or x+1, a
// Sum. Structural equality relies on this, since x and a Sum holding just x would otherwise be
// different.
template <Identificator I>
auto LinearExpression<I>::build_expression(Terms terms, Const c) -> Expression {
  Terms merged = simplify_sum_list(std::move(terms));
  if (merged.empty()) return Expression::constant(std::move(c));
  if (merged.size() == 1 && Constants::is_one(merged.front().coefficient) && Constants::is_zero(c)) {
    return merged.front().term;
  }
  return Expression::sum(std::move(merged), std::move(c));
}

// ---------------------------------------------------------------------------
// Conversions from expression trees

namespace linear_detail {

// The conversion of the front ends' trees, over an identifier type Id whose
// identifiers are turned into I's by `rename`.
template <class LE, class Id, class Rename>
struct FromTree {
  using Value = typename LE::Value;
  using Expression = typename LE::Expression;
  using Comparison = typename LE::Comparison;
  using Formula = typename LE::Formula;
  using Term = typename LE::Term;
  using Terms = typename LE::Terms;

  // Only a reference is held, so the callable must outlive the converter. The entry points below
  // keep it in a local variable for the length of the call.
  const Rename& rename;

  // A subscript goes through expression() and so becomes canonical in its turn, at any nesting
  // depth.
  Value value(const PValue<Id>& v) const {
    using V = PValue<Id>;
    return v.visit(expr_detail::Overloaded{
        [&](const typename V::Const& c) { return Value::constant(c.c); },
        [&](const typename V::Array& a) { return Value::array(rename(a.name), expression(a.index)); },
        [&](const typename V::Variable& x) { return Value::variable(rename(x.name)); },
        [&](const typename V::Unknown&) { return Value::unknown(); },
    });
  }

  // Appends the pairs of factor·t to `out` and returns its constant part.
  Const term(const Const& factor, const PExpression<Id>& t, Terms& out) const {
    // The factor carries the sign and scale collected on the way down, so nested minus signs cost
    // no extra pass: in a - (b - c), c is reached with factor 1 after two negations.
    DepthGuard guard;
    using E = PExpression<Id>;
    return t.visit(expr_detail::Overloaded{
        [&](const typename E::Value& v) -> Const {
          // Constants travel in the return value and don't enter `out`. That is why an empty list
          // means "this side is a constant" in product().
          if (const auto* c = v.v.template get_if<typename PValue<Id>::Const>()) return Constants::mul(factor, c->c);
          out.push_back(Term{factor, Expression::value(value(v.v))});
          return Constants::zero();
        },
        [&](const typename E::Neg& n) -> Const { return term(Constants::neg(factor), n.e, out); },
        [&](const typename E::Plus& b) -> Const {
          // The two calls are separate statements so that the left terms reach `out` before the
          // right ones. As arguments of one call their order of evaluation would be unspecified.
          Const c1 = term(factor, b.left, out);
          Const c2 = term(factor, b.right, out);
          return Constants::add(c1, c2);
        },
        [&](const typename E::Minus& b) -> Const {
          Const c1 = term(factor, b.left, out);
          Const c2 = term(Constants::neg(factor), b.right, out);
          return Constants::add(c1, c2);
        },
        [&](const typename E::Mul& b) -> Const { return product(factor, b.left, b.right, out); },
        [&](const typename E::Div& b) -> Const {
          // A quotient is one opaque term: both operands are made canonical on their own, and the
          // division isn't carried out or spread over the numerator. (x+x)/2 becomes the term
          // (2*x)/2 with coefficient `factor`.
          out.push_back(Term{factor, Expression::div(expression(b.left), expression(b.right))});
          return Constants::zero();
        },
    });
  }

  // factor·(a·b).
  Const product(const Const& factor, const PExpression<Id>& a, const PExpression<Id>& b, Terms& out) const {
    // The sides are collected in lists of their own, with factor one. The outer factor is then
    // applied exactly once, when the result is known to be a distributed or an unexpanded product.
    Terms l1, l2;
    Const c1 = term(Constants::one(), a, l1);
    Const c2 = term(Constants::one(), b, l2);
    // A side without terms is a constant d: the product distributes.
    if (l1.empty() || l2.empty()) {
      // For 2*(x - 3) the left list is empty: d is 2, l holds x:1 and c is -3. With factor 1, x:2
      // is appended and -6 returned, which gives 2*x-6. For 2*3 both lists are empty, the loop
      // does nothing and 6 is returned.
      const Const& d = l1.empty() ? c1 : c2;
      Terms& l = l1.empty() ? l2 : l1;
      const Const& c = l1.empty() ? c2 : c1;
      // Nothing is appended, so the terms of the other side vanish, those mentioning "?" included,
      // and no term with coefficient zero is created.
      if (Constants::is_zero(d)) return d;
      for (Term& p : l) {
        out.push_back(Term{Constants::mul(Constants::mul(p.coefficient, d), factor), std::move(p.term)});
      }
      return Constants::mul(Constants::mul(c, d), factor);
    }
    // Both sides have terms: one product term, not expanded. A side that is
    // a single term without constant lends its coefficient to the product.
    auto side = [](Terms l, const Const& c, const Const& k, Expression& factor_out) -> Const {
      // Merging comes first so that a side such as x+x counts as the single term x with
      // coefficient 2.
      Terms merged = LE::simplify_sum_list(std::move(l));
      if (merged.size() == 1 && Constants::is_zero(c)) {
        factor_out = merged.front().term;
        return Constants::mul(merged.front().coefficient, k);
      }
      factor_out = LE::build_expression(std::move(merged), c);
      return k;
    };
    // For (2*x)*(3*y) with factor 1, the left side gives x and k1 = 2, the right side gives y and
    // k2 = 3*2 = 6, so the term x*y is stored with coefficient 6. For (x+1)*y the left side stays
    // whole and lends nothing.
    Expression left, right;
    Const k1 = side(std::move(l1), c1, factor, left);
    // k1 is passed on as the starting coefficient, so the outer factor and what both sides lend
    // are gathered into one number.
    Const k2 = side(std::move(l2), c2, k1, right);
    out.push_back(Term{std::move(k2), Expression::mul(std::move(left), std::move(right))});
    return Constants::zero();
  }

  Expression expression(const PExpression<Id>& t) const {
    Terms out;
    Const c = term(Constants::one(), t, out);
    return LE::build_expression(std::move(out), std::move(c));
  }

  // The canonical a - b.
  Expression difference(const PExpression<Id>& a, const PExpression<Id>& b) const {
    // Both sides go into one list so that common terms cancel in a single merge: for x+3 and x+1
    // the two x terms add up to 0 and the constants to 3-1 = 2, so the result is the constant 2.
    Terms out;
    Const c1 = term(Constants::one(), a, out);
    Const c2 = term(Constants::neg(Constants::one()), b, out);
    return LE::build_expression(std::move(out), Constants::add(c1, c2));
  }

  // Without negation a1 op a2 becomes (a1 - a2) op' 0; with it, the negated
  // relation on a2 - a1 (so not (a >= b) is b - a > 0).
  Comparison comparison(const PComparison<Id>& c, bool negated) const {
    using C = PComparison<Id>;
    using K = typename LE::ComparisonKind;
    // Swapping the operands lets a negated inequality be stated with > or >=, so no "less than"
    // kinds are needed. x >= 3 is stored as x-3 >= 0, and its negation as -x+3 > 0.
    Expression d = negated ? difference(c.right(), c.left()) : difference(c.left(), c.right());
    K kind = c.visit(expr_detail::Overloaded{
        [&](const typename C::Eq&) { return negated ? K::NotNul : K::Nul; },
        [&](const typename C::Neq&) { return negated ? K::Nul : K::NotNul; },
        [&](const typename C::GreaterEq&) { return negated ? K::Positive : K::PositiveNul; },
        [&](const typename C::Greater&) { return negated ? K::PositiveNul : K::Positive; },
    });
    return Comparison(kind, std::move(d));
  }

  // Implications are removed and negations pushed down to the comparisons
  // and predicates.
  Formula formula(const PFormula<Id>& g, bool negated) const {
    DepthGuard guard;
    using F = PFormula<Id>;
    // Chooses the connective after De Morgan's laws have been applied by the caller: true gives
    // Or, false gives And.
    auto junction = [&](bool disjunction, Formula a, Formula b) {
      return disjunction ? Formula::make_or(std::move(a), std::move(b)) : Formula::make_and(std::move(a), std::move(b));
    };
    return g.visit(expr_detail::Overloaded{
        [&](const typename F::Not& n) { return formula(n.f, !negated); },
        [&](const typename F::Or& b) {
          // The left operand is converted in a statement of its own because the order in which
          // function arguments are evaluated is unspecified.
          Formula l = formula(b.left, negated);
          return junction(!negated, std::move(l), formula(b.right, negated));
        },
        [&](const typename F::And& b) {
          Formula l = formula(b.left, negated);
          return junction(negated, std::move(l), formula(b.right, negated));
        },
        [&](const typename F::Imply& b) {
          // a -> b is read as (not a) or b, so the left side gets the opposite polarity. When the
          // implication itself is negated, the left side is converted plainly, the right side
          // negated and And is chosen, which gives a and (not b).
          Formula l = formula(b.left, !negated);
          return junction(!negated, std::move(l), formula(b.right, negated));
        },
        [&](const typename F::True&) { return negated ? Formula::make_false() : Formula::make_true(); },
        [&](const typename F::False&) { return negated ? Formula::make_true() : Formula::make_false(); },
        [&](const typename F::Predicate& p) {
          Formula f = Formula::make_predicate(rename(p.name));
          // A predicate has no opposite to switch to, so this is the one place in the conversion
          // that creates a Not node; comparisons absorb the negation into their relation.
          return negated ? Formula::make_not(std::move(f)) : f;
        },
        [&](const typename F::Comparison& c) { return Formula::make_comparison(comparison(c.c, negated)); },
    });
  }
};

}  // namespace linear_detail

// The symbolic trees already use this class's identifiers, so the renaming is the identity. The
// from_value() family below shares the same conversion and differs only in mapping each name
// through I::from_symbol.
template <Identificator I>
auto LinearExpression<I>::from_symbolic_value(const symbolic_value& v) -> Value {
  auto id = [](const symbol& s) { return s; };
  return linear_detail::FromTree<LinearExpression, symbol, decltype(id)>{id}.value(v);
}

template <Identificator I>
auto LinearExpression<I>::from_symbolic_expression(const symbolic_expression& e) -> Expression {
  auto id = [](const symbol& s) { return s; };
  return linear_detail::FromTree<LinearExpression, symbol, decltype(id)>{id}.expression(e);
}

template <Identificator I>
auto LinearExpression<I>::from_symbolic_comparison(const symbolic_comparison& c) -> Comparison {
  auto id = [](const symbol& s) { return s; };
  return linear_detail::FromTree<LinearExpression, symbol, decltype(id)>{id}.comparison(c, false);
}

template <Identificator I>
auto LinearExpression<I>::from_symbolic_formula(const symbolic_formula& g) -> Formula {
  auto id = [](const symbol& s) { return s; };
  // Starts with positive polarity; FromTree::formula() flips it as it passes negations and the
  // left sides of implications.
  return linear_detail::FromTree<LinearExpression, symbol, decltype(id)>{id}.formula(g, false);
}

template <Identificator I>
auto LinearExpression<I>::from_value(const std_value& v) -> Value {
  auto rename = [](const Symbol& s) { return I::from_symbol(s); };
  return linear_detail::FromTree<LinearExpression, Symbol, decltype(rename)>{rename}.value(v);
}

template <Identificator I>
auto LinearExpression<I>::from_expression(const std_expression& e) -> Expression {
  auto rename = [](const Symbol& s) { return I::from_symbol(s); };
  return linear_detail::FromTree<LinearExpression, Symbol, decltype(rename)>{rename}.expression(e);
}

template <Identificator I>
auto LinearExpression<I>::from_comparison(const std_comparison& c) -> Comparison {
  auto rename = [](const Symbol& s) { return I::from_symbol(s); };
  return linear_detail::FromTree<LinearExpression, Symbol, decltype(rename)>{rename}.comparison(c, false);
}

template <Identificator I>
auto LinearExpression<I>::from_formula(const std_formula& g) -> Formula {
  auto rename = [](const Symbol& s) { return I::from_symbol(s); };
  return linear_detail::FromTree<LinearExpression, Symbol, decltype(rename)>{rename}.formula(g, false);
}

template <Identificator I>
auto LinearExpression<I>::Command::from_command(const std_command& c) -> command {
  if (const auto* b = c.template get_if<typename std_command::BooleanAssign>()) {
    // The assigned value is converted before the right-hand side, in a separate statement. This
    // fixes the order in which names are handed to I::from_symbol.
    Value v = from_value(b->value);
    return command::boolean(std::move(v), from_formula(b->formula));
  }
  // Whatever isn't a boolean assignment is taken to be a numerical one; if the node held some
  // other alternative, std::get would throw.
  const auto& n = std::get<typename std_command::NumericalAssign>(c.node());
  Value v = from_value(n.value);
  return command::numerical(std::move(v), from_expression(n.expression));
}

template <Identificator I>
auto LinearExpression<I>::Command::from_symbolic_command(const symbolic_command& c) -> command {
  if (const auto* b = c.template get_if<typename symbolic_command::BooleanAssign>()) {
    Value v = from_symbolic_value(b->value);
    return command::boolean(std::move(v), from_symbolic_formula(b->formula));
  }
  const auto& n = std::get<typename symbolic_command::NumericalAssign>(c.node());
  Value v = from_symbolic_value(n.value);
  return command::numerical(std::move(v), from_symbolic_expression(n.expression));
}

// ---------------------------------------------------------------------------
// Arithmetic on canonical forms

namespace linear_detail {

// The pairs and the constant of an expression seen as a sum.
template <class LE>
std::pair<typename LE::Terms, Const> to_sum_list(const typename LE::Expression& e) {
  // The inverse of build_expression(): 5 gives no terms and constant 5, x+1 gives x:1 and constant
  // 1, and x*y gives one term with coefficient 1 and constant 0. A constant must be caught first,
  // or it would come out as a term by the last line.
  if (const auto* v = e.as_value(); v && v->is_const()) return {{}, *v->as_const()};
  if (const auto* s = e.as_sum()) return {s->terms(), s->constant()};
  return {{typename LE::Term{Constants::one(), e}}, Constants::zero()};
}

}  // namespace linear_detail

// Negates the coefficients and the constant: x-3 becomes -x+3. The terms themselves don't change,
// so their order is kept and build_expression() can skip the sort.
template <Identificator I>
auto LinearExpression<I>::invers(const Expression& e) -> Expression {
  auto [terms, c] = linear_detail::to_sum_list<LinearExpression>(e);
  for (Term& t : terms) t.coefficient = Constants::neg(t.coefficient);
  return build_expression(std::move(terms), Constants::neg(c));
}

template <Identificator I>
auto LinearExpression<I>::plus(const Expression& e1, const Expression& e2) -> Expression {
  auto [l1, c1] = linear_detail::to_sum_list<LinearExpression>(e1);
  auto [l2, c2] = linear_detail::to_sum_list<LinearExpression>(e2);
  auto less = [](const Term& a, const Term& b) { return compare_expression(a.term, b.term) < 0; };
  // Remembers where the second run starts, because l1 grows on insertion. The sortedness test must
  // also come before the insertion, while l2 still holds its terms.
  std::size_t mid = l1.size();
  bool sorted = std::is_sorted(l1.begin(), l1.end(), less) && std::is_sorted(l2.begin(), l2.end(), less);
  l1.insert(l1.end(), std::make_move_iterator(l2.begin()), std::make_move_iterator(l2.end()));
  // Two sorted runs: a stable merge gives what the stable sort would, in
  // linear time.
  if (sorted) std::inplace_merge(l1.begin(), l1.begin() + static_cast<std::ptrdiff_t>(mid), l1.end(), less);
  return build_expression(std::move(l1), Constants::add(c1, c2));
}

// Common terms cancel in the merge, except those that mention "?": subtracting such an expression
// from itself leaves both occurrences, since each may stand for a different value.
template <Identificator I>
auto LinearExpression<I>::minus(const Expression& e1, const Expression& e2) -> Expression {
  return plus(e1, invers(e2));
}

// ---------------------------------------------------------------------------
// Symbols, substitution, solving

template <Identificator I>
auto LinearExpression<I>::get_symbols_from_numerical_expression(const Expression& e) -> std::vector<symbol> {
  // Repetitions are kept: x*x yields x twice. A caller that wants a set has to remove duplicates
  // itself.
  std::vector<symbol> walk;
  std::function<void(const Expression&)> visit = [&](const Expression& x) {
    DepthGuard guard;
    switch (x.kind()) {
      case ExpressionKind::Value: {
        const Value& v = *x.as_value();
        if (v.is_array()) {
          // The array's name is recorded before the names in its subscript. After the final
          // reversal the order is the opposite: t[i]+x is walked as t, i, x and returned as x, i,
          // t.
          walk.push_back(v.name());
          visit(v.index());
        } else if (v.is_variable()) {
          walk.push_back(v.name());
        }
        break;
      }
      case ExpressionKind::Sum:
        for (const Term& t : x.as_sum()->terms()) visit(t.term);
        break;
      case ExpressionKind::Mul:
      case ExpressionKind::Div:
        visit(x.left());
        visit(x.right());
        break;
    }
  };
  visit(e);
  // Each identifier met goes to the front of the result.
  std::reverse(walk.begin(), walk.end());
  return walk;
}

template <Identificator I>
auto LinearExpression<I>::substitute_term(const Expression& e, const Expression& find, const Expression& replace)
    -> Expression {
  DepthGuard guard;
  // The whole expression is tested before its parts, and the replacement isn't searched again.
  // Replacing x by x+1 therefore ends after one step.
  if (e == find) return replace;
  switch (e.kind()) {
    case ExpressionKind::Value: {
      const Value& v = *e.as_value();
      if (v.is_array()) return Expression::array(v.name(), substitute_term(v.index(), find, replace));
      return e;
    }
    case ExpressionKind::Mul:
      // Operands are replaced in place and the product is rebuilt as a product: constants that
      // arrive this way aren't folded into a coefficient, nor are sums distributed.
      return Expression::mul(substitute_term(e.left(), find, replace), substitute_term(e.right(), find, replace));
    case ExpressionKind::Div:
      return Expression::div(substitute_term(e.left(), find, replace), substitute_term(e.right(), find, replace));
    case ExpressionKind::Sum: {
      const Sum& s = *e.as_sum();
      // Non-null when the replacement is itself a sum. Its terms must then be spliced into the
      // enclosing sum, because keeping it as one term would nest a sum inside a sum and miss
      // merges.
      const Sum* spread = replace.as_sum();
      Terms out;
      out.reserve(s.terms().size());
      Const c = s.constant();
      for (const Term& t : s.terms()) {
        if (spread && t.term == find) {
          // Replacing x by z+1 in 2*x+y appends z:2 here and adds 2*1 to the constant, giving
          // y+2*z+2 once build_expression() has sorted the terms.
          for (const Term& r : spread->terms()) out.push_back(Term{Constants::mul(t.coefficient, r.coefficient), r.term});
          c = Constants::add(c, Constants::mul(t.coefficient, spread->constant()));
        } else {
          out.push_back(Term{t.coefficient, substitute_term(t.term, find, replace)});
        }
      }
      // A replacement may equal or cancel a term already present, or upset the order, so the sum
      // has to be made canonical again.
      return build_expression(std::move(out), std::move(c));
    }
  }
  return e;
}

namespace linear_detail {

// Solves x1 = x2 for v. The right-hand side x2 is built only along the path
// that leads to v, so a sum is solved in the time of one rebuild.
template <class LE>
struct Solver {
  using Value = typename LE::Value;
  using Expression = typename LE::Expression;
  using Term = typename LE::Term;
  using Rhs = std::function<Expression()>;

  // Held by reference; solve() keeps the value alive while the solver runs.
  const Value& v;

  // Returns the solution if v is found in x1; throws ExitError if it is
  // found in two places.
  std::optional<Expression> solve(const Expression& x1, const Rhs& x2) const {
    DepthGuard guard;
    switch (x1.kind()) {
      case LE::ExpressionKind::Value:
        // The target has been isolated, so the pending right-hand side is built now. The match is
        // on the whole value: with v = i, the element t[i] isn't opened and doesn't count as an
        // occurrence.
        if (*x1.as_value() == v) return x2();
        return std::nullopt;
      case LE::ExpressionKind::Sum: {
        std::optional<Expression> found;
        for (const Term& p : x1.as_sum()->terms()) {
          const Const& f = p.coefficient;
          const Expression& t = p.term;
          // Captures by reference the current term, its coefficient and x2. That holds because
          // solve(t, r) uses it within this same iteration; it must not be stored for later.
          Rhs r = [&]() -> Expression {
            // Moves everything but t to the other side. For x+y-3 = 0 and t = x this is (0 + x) -
            // (x+y-3), in which x cancels and -y+3 remains.
            if (Constants::is_one(f)) return LE::minus(LE::plus(x2(), t), x1);
            // With coefficient -1 the subtraction is turned round, which avoids a division by -1:
            // for -x+y = 0 it gives (-x+y + x) - 0 = y.
            if (Constants::is_minusone(f)) return LE::minus(LE::plus(x1, t), x2());
            // For other coefficients the term is added with its coefficient so that it cancels in
            // x1, and the rest is divided. 2*x+y = 0 gives (2*x - (2*x+y)) / 2, that is -y divided
            // by 2, kept as a Div node.
            Expression ft = Expression::sum({Term{f, t}}, Constants::zero());
            return Expression::div(LE::minus(LE::plus(x2(), ft), x1), Expression::constant(f));
          };
          // The loop goes on after a hit, because a second occurrence in a later term must be
          // noticed and rejected by combine().
          found = combine(std::move(found), solve(t, r));
        }
        return found;
      }
      case LE::ExpressionKind::Mul: {
        const Expression& a = x1.left();
        const Expression& b = x1.right();
        // From a*b = x2 follows a = x2/b, for b other than zero. For y*x+z = 0 solved for x, the
        // enclosing sum supplies -z as x2 and the result is (-z)/y.
        Rhs ra = [&]() { return Expression::div(x2(), b); };
        Rhs rb = [&]() { return Expression::div(x2(), a); };
        std::optional<Expression> sa = solve(a, ra);
        return combine(std::move(sa), solve(b, rb));
      }
      case LE::ExpressionKind::Div:
        // Quotients aren't searched. A value that occurs only inside one is reported as not found,
        // and the outer solve() then throws ExitError.
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Keeps whichever result exists. Two results mean that v occurs in two places, as in x*x, where
  // isolating one occurrence would leave the other on the right-hand side.
  static std::optional<Expression> combine(std::optional<Expression> a, std::optional<Expression> b) {
    if (a && b) throw ExitError();
    return a ? std::move(a) : std::move(b);
  }
};

}  // namespace linear_detail

// Solves e = 0 for v. ExitError is thrown both when v isn't found and when it is found more than
// once, so a caller can't tell the two cases apart.
template <Identificator I>
auto LinearExpression<I>::solve(const Expression& e, const Value& v) -> Expression {
  linear_detail::Solver<LinearExpression> solver{v};
  std::optional<Expression> r = solver.solve(e, [] { return Expression::constant(Constants::zero()); });
  if (!r) throw ExitError();
  return *r;
}

// ---------------------------------------------------------------------------
// Printing

namespace linear_detail {

// Prints the text of -c. The negation of the least integer does not fit in
// an integer, but its text is known.
inline void print_negated(Formatter& f, const Const& c) {
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  const Rational& r = c.as_rational();
  // Only the numerator needs this test, since it carries the sign. Its magnitude is one more than
  // the largest 64-bit integer, so it must be written as text and can't pass through
  // Constants::neg().
  if (r.num == least) {
    f.print_string("9223372036854775808");
    // The denominator is written only when it differs from 1, so an integral value prints as bare
    // digits.
    if (c.is_rational() && r.den != 1) {
      f.print_string("/");
      f.print_string(std::to_string(r.den));
    }
    return;
  }
  Constants::print(f, Constants::neg(c));
}

template <class LE>
struct Printer {
  using Value = typename LE::Value;
  using Expression = typename LE::Expression;
  using Sum = typename LE::Sum;

  // The layout of binary operators for this printer. Subscripts don't use it: value() creates a
  // second printer with the compact format for them.
  const BinopFormat& binop;

  void value(Formatter& f, const Value& v) const {
    switch (v.kind()) {
      case LE::ValueKind::Const:
        Constants::print(f, *v.as_const());
        break;
      case LE::ValueKind::Array: {
        // The subscript is printed without blanks, at any depth.
        auto subscript = [](Formatter& g, const Expression& i) {
          // The brackets already delimit the subscript, so it starts again at the lowest priority
          // and needs no parentheses of its own, as in t[i+1]. Arrays nested inside inherit the
          // compact format.
          Printer{compact_binop_format}.expression(g, i, lowest_priority);
        };
        auto name = [](Formatter& g, const typename LE::symbol& s) { LE::identificator::print(g, s); };
        fprintf(f, "%a[%a]", name, v.name(), subscript, v.index());
        break;
      }
      case LE::ValueKind::Variable:
        LE::identificator::print(f, v.name());
        break;
      case LE::ValueKind::Unknown:
        f.print_string("?");
        break;
    }
  }

  // `outer` is the priority of the surrounding context, by which the helpers decide on
  // parentheses. Values ignore it, being indivisible in print.
  void expression(Formatter& f, const Expression& e, int outer) const {
    DepthGuard guard;
    auto rec = [this](Formatter& g, const Expression& x, int p) { expression(g, x, p); };
    switch (e.kind()) {
      case LE::ExpressionKind::Value:
        value(f, *e.as_value());
        break;
      case LE::ExpressionKind::Mul:
        print_binop(f, binop, rec, "*", e.left(), e.right(), outer, Associativity::both(2));
        break;
      case LE::ExpressionKind::Div:
        print_binop(f, binop, rec, "/", e.left(), e.right(), outer, Associativity::left(2));
        break;
      case LE::ExpressionKind::Sum: {
        auto body = [&](Formatter& g) { sum(g, *e.as_sum()); };
        print_priority(f, body, outer, kSumPriority);
        break;
      }
    }
  }

  // The first pair, then each further pair after "+" or, with its
  // coefficient negated, after "-"; then the constant unless it is zero.
  // No blanks stand around the signs.
  void sum(Formatter& f, const Sum& s) const {
    const auto& terms = s.terms();
    // build_expression() doesn't produce a sum without terms, but Expression::sum() accepts one,
    // and terms.front() below would be undefined for it.
    if (terms.empty()) {
      Constants::print(f, s.constant());
      return;
    }
    // The first pair has no operator before it, so it prints its own sign: -x+y comes out as
    // "-x+y".
    pair(f, terms.front().coefficient, false, terms.front().term);
    for (std::size_t i = 1; i < terms.size(); ++i) {
      const Const& c = terms[i].coefficient;
      // The sign is written as the operator and the pair then prints without it: a second pair
      // y:-2 after x gives "x-2*y" and not "x+-2*y".
      bool positive = Constants::is_positive(c);
      f.print_string(positive ? "+" : "-");
      pair(f, c, !positive, terms[i].term);
    }
    const Const& c = s.constant();
    if (Constants::is_positive(c)) {
      f.print_string("+");
      Constants::print(f, c);
    } else if (!Constants::is_zero(c)) {
      // The sign has been written, so the negated constant follows: -3 prints as "-" and "3".
      f.print_string("-");
      print_negated(f, c);
    }
  }

  // The pair (c, t), or (-c, t) when `negated`: t alone for a coefficient
  // one, "-t" for minus one, otherwise "c*t".
  void pair(Formatter& f, const Const& c, bool negated, const Expression& t) const {
    // When the caller has already written "-", the tests change places: a coefficient of -1 is
    // then the one that leaves the term bare, so x:1, y:-1 prints "x-y" and not "x-1*y".
    bool one = negated ? Constants::is_minusone(c) : Constants::is_one(c);
    bool minus_one = negated ? Constants::is_one(c) : Constants::is_minusone(c);
    if (one) {
      expression(f, t, kSumPriority);
    } else if (minus_one) {
      f.print_string("-");
      // The highest priority is passed so that a compound term after the sign is enclosed in
      // parentheses instead of letting the minus attach to its first factor.
      expression(f, t, greatest_priority);
    } else {
      if (negated) {
        print_negated(f, c);
      } else {
        Constants::print(f, c);
      }
      f.print_string("*");
      expression(f, t, kProductPriority);
    }
  }
};

}  // namespace linear_detail

template <Identificator I>
void LinearExpression<I>::print_value(Formatter& f, const Value& v) {
  linear_detail::Printer<LinearExpression>{std_binop_format}.value(f, v);
}

template <Identificator I>
void LinearExpression<I>::print_expression(Formatter& f, const Expression& e) {
  linear_detail::Printer<LinearExpression>{std_binop_format}.expression(f, e, lowest_priority);
}

template <Identificator I>
void LinearExpression<I>::print_comparison(Formatter& f, const Comparison& c) {
  // Indexed by the numeric value of ComparisonKind, so the strings must stay in the order of its
  // enumerators: Nul, NotNul, PositiveNul, Positive. Reordering the enum alone would print wrong
  // relations without any compile error.
  static constexpr std::string_view relations[] = {"= 0", "<> 0", ">= 0", "> 0"};
  auto expression = [](Formatter& g, const Expression& e) { print_expression(g, e); };
  fprintf(f, "%a %s", expression, c.expression(), relations[static_cast<int>(c.kind())]);
}

namespace linear_detail {

// Walks the formula with the priority of its context in `outer`. It is a free template so that
// `rec` can be handed to the generic operator printers, which call back into it for each operand.
template <class LE>
void print_formula_at(Formatter& f, const typename LE::Formula& g, int outer) {
  DepthGuard guard;
  using K = typename LE::FormulaKind;
  auto rec = [](Formatter& h, const typename LE::Formula& x, int p) { print_formula_at<LE>(h, x, p); };
  switch (g.kind()) {
    case K::True:
      f.print_string("true");
      break;
    case K::False:
      f.print_string("false");
      break;
    case K::Not:
      print_unop(f, not_unop_format, rec, "not ", g.operand());
      break;
    case K::Or:
      // "or" has priority 1 and "and" priority 2, so a disjunction inside a conjunction needs
      // parentheses while a conjunction inside a disjunction doesn't.
      print_binop(f, std_binop_format, rec, "or", g.left(), g.right(), outer, Associativity::not_associative(1));
      break;
    case K::And:
      print_binop(f, std_binop_format, rec, "and", g.left(), g.right(), outer, Associativity::both(2));
      break;
    case K::Predicate:
      LE::identificator::print(f, g.predicate());
      break;
    case K::Comparison:
      // The context's priority isn't passed on: a comparison is printed as a unit, without
      // parentheses around it, even under "and" or "or".
      LE::print_comparison(f, g.comparison());
      break;
  }
}

}  // namespace linear_detail

template <Identificator I>
void LinearExpression<I>::print_formula(Formatter& f, const Formula& g) {
  linear_detail::print_formula_at<LinearExpression>(f, g, lowest_priority);
}

}  // namespace tally
