// Canonical linear forms of expressions, comparisons and formulas, over an
// identifier component I.
//
// An arithmetic expression becomes a sum of (coefficient, term) pairs plus a
// constant, with its terms sorted by `compare_expression` and like terms
// merged; a comparison becomes one expression compared with zero; a formula
// has no implication and negations only directly around predicates. The
// domains compile every guard and command of the program graph into these
// shapes and pattern-match on them.
//
// Canonical shapes built by the conversions, `invers`, `plus`, `minus` and
// the sums rebuilt by `substitute_term`:
//   - a sum without terms is the constant alone (`Value` of a `Const`);
//   - a sum of one term with coefficient one and constant zero is the term;
//   - otherwise a `Sum` whose terms are sorted, pairwise different and with
//     non-zero coefficients (except that terms mentioning `Unknown` never
//     merge: every "?" is a fresh value, so ? - ? is not 0);
//   - a term is a non-constant `Value`, a `Mul` or a `Div`, never a `Sum`.
//     Products are not expanded nor reordered; quotients never evaluated.
//
// Every value is immutable and shared, so copies cost one reference count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "foundations/constants.hpp"
#include "foundations/expr.hpp"
#include "foundations/identificator.hpp"
#include "foundations/priority.hpp"
#include "foundations/symbol.hpp"
#include "support/format.hpp"
#include "support/formatter.hpp"

namespace tally {

namespace linear_detail {

// Whether the conversion of a guard (a command) into the canonical form
// cannot fail, for any identifier component. The conversion fails only when
// a coefficient or constant leaves the 64-bit range or a walk passes the
// depth limit. Every number it computes from one comparison or expression is
// a signed sum of products of distinct constants of that tree, so over the
// common denominator its numerator and denominator are at most the product
// of (|numerator| + denominator) over those constants: when that product
// stays below 2^62 and the trees are shallow, the conversion succeeds. False
// means that it may fail, not that it does (a guard of forty comparisons
// with the constant 1000 each is still true; one comparison with forty such
// constants is not).
bool conversion_cannot_fail(const PFormula<Symbol>& g);
bool conversion_cannot_fail(const PCommand<Symbol>& c);

}  // namespace linear_detail

template <Identificator I>
class LinearExpression {
 public:
  using identificator = I;
  using symbol = typename I::t;

  enum class ValueKind { Const, Array, Variable, Unknown };
  enum class ExpressionKind { Value, Sum, Mul, Div };
  enum class ComparisonKind { Nul, NotNul, PositiveNul, Positive };
  enum class FormulaKind { Not, Or, And, True, False, Predicate, Comparison };

  class Value;
  class Expression;
  struct Term;
  class Sum;
  class Comparison;
  class Formula;

  // An expression: a value, a sum of terms plus a constant, or a product or
  // quotient of two expressions. A shared pointer to an immutable node.
  class Expression {
   public:
    // The constant Integer 0.
    Expression();
    Expression(const Expression&) = default;
    Expression(Expression&&) noexcept = default;
    Expression& operator=(Expression o) noexcept {
      node_.swap(o.node_);
      return *this;
    }
    // Dropping the last handle of a deep tree frees it without recursion.
    ~Expression() {
      if (node_ && node_.use_count() == 1) expr_detail::release(std::move(node_));
    }

    // The constructors build exactly the given shape; canonical forms come
    // from `build_expression` and the conversions.
    static Expression value(Value v);
    static Expression sum(std::vector<Term> terms, Const constant);
    static Expression mul(Expression left, Expression right);
    static Expression div(Expression left, Expression right);
    // Shorthands for values.
    static Expression constant(Const c);
    static Expression integer(std::int64_t n);
    static Expression variable(symbol s);
    static Expression array(symbol s, Expression index);
    static Expression unknown();

    ExpressionKind kind() const;
    bool is_value() const { return kind() == ExpressionKind::Value; }
    bool is_sum() const { return kind() == ExpressionKind::Sum; }
    bool is_mul() const { return kind() == ExpressionKind::Mul; }
    bool is_div() const { return kind() == ExpressionKind::Div; }
    // Null when the expression has another shape.
    const Value* as_value() const;
    const Sum* as_sum() const;
    // The operands of a `Mul` or a `Div`; only for those shapes.
    const Expression& left() const;
    const Expression& right() const;
    // True when an `Unknown` occurs anywhere in the expression.
    bool mentions_unknown() const;

    // Structural equality (an `Integer` constant differs from a `Rational`).
    friend bool operator==(const Expression& a, const Expression& b) { return equal_expression(a, b); }

   private:
    struct Node;
    explicit Expression(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
    std::shared_ptr<const Node> node_;
    friend class LinearExpression;
  };

  // A value: a constant, an array element, a variable or "?".
  class Value {
   public:
    static Value constant(Const c) { return Value(Repr(std::in_place_index<0>, std::move(c))); }
    static Value array(symbol name, Expression index) {
      return Value(Repr(std::in_place_index<1>, ArrayCell{std::move(name), std::move(index)}));
    }
    static Value variable(symbol name) { return Value(Repr(std::in_place_index<2>, std::move(name))); }
    static Value unknown() { return Value(Repr(std::in_place_index<3>)); }

    ValueKind kind() const { return static_cast<ValueKind>(repr_.index()); }
    bool is_const() const { return kind() == ValueKind::Const; }
    bool is_array() const { return kind() == ValueKind::Array; }
    bool is_variable() const { return kind() == ValueKind::Variable; }
    bool is_unknown() const { return kind() == ValueKind::Unknown; }
    // Null when the value is not a constant.
    const Const* as_const() const { return std::get_if<0>(&repr_); }
    // The name of a variable or of an array; only for those kinds.
    const symbol& name() const {
      if (auto* a = std::get_if<1>(&repr_)) return a->name;
      return std::get<2>(repr_);
    }
    // The subscript of an array element; only for arrays.
    const Expression& index() const { return std::get<1>(repr_).index; }

    friend bool operator==(const Value& a, const Value& b) { return equal_value(a, b); }

   private:
    struct ArrayCell {
      symbol name;
      Expression index;
    };
    struct UnknownTag {};
    using Repr = std::variant<Const, ArrayCell, symbol, UnknownTag>;
    explicit Value(Repr r) : repr_(std::move(r)) {}
    Repr repr_;
    friend class LinearExpression;
  };

  // One (coefficient, term) pair of a sum.
  struct Term {
    Const coefficient;
    Expression term;
    friend bool operator==(const Term& a, const Term& b) {
      return compare_const(a.coefficient, b.coefficient) == 0 && a.term == b.term;
    }
  };
  using Terms = std::vector<Term>;

  // The body of a `Sum`: Σ coefficient·term + constant.
  class Sum {
   public:
    Sum(Terms terms, Const constant) : terms_(std::move(terms)), constant_(std::move(constant)) {}
    const Terms& terms() const { return terms_; }
    const Const& constant() const { return constant_; }

   private:
    Terms terms_;
    Const constant_;
  };

  // An expression compared with zero: = 0, <> 0, >= 0 or > 0.
  class Comparison {
   public:
    Comparison(ComparisonKind kind, Expression e) : kind_(kind), expression_(std::move(e)) {}
    static Comparison nul(Expression e) { return {ComparisonKind::Nul, std::move(e)}; }
    static Comparison not_nul(Expression e) { return {ComparisonKind::NotNul, std::move(e)}; }
    static Comparison positive_nul(Expression e) { return {ComparisonKind::PositiveNul, std::move(e)}; }
    static Comparison positive(Expression e) { return {ComparisonKind::Positive, std::move(e)}; }
    ComparisonKind kind() const { return kind_; }
    const Expression& expression() const { return expression_; }
    friend bool operator==(const Comparison& a, const Comparison& b) {
      return a.kind_ == b.kind_ && a.expression_ == b.expression_;
    }

   private:
    ComparisonKind kind_;
    Expression expression_;
  };

  // A formula without implication. A shared pointer to an immutable node.
  class Formula {
   public:
    // True.
    Formula() : Formula(make_true()) {}
    Formula(const Formula&) = default;
    Formula(Formula&&) noexcept = default;
    Formula& operator=(Formula o) noexcept {
      node_.swap(o.node_);
      return *this;
    }
    ~Formula() {
      if (node_ && node_.use_count() == 1) expr_detail::release(std::move(node_));
    }

    static Formula make_not(Formula f);
    static Formula make_or(Formula f, Formula g);
    static Formula make_and(Formula f, Formula g);
    static Formula make_true();
    static Formula make_false();
    static Formula make_predicate(symbol s);
    static Formula make_comparison(Comparison c);

    FormulaKind kind() const;
    // The operand of `Not`.
    const Formula& operand() const;
    // The operands of `Or` and `And`.
    const Formula& left() const;
    const Formula& right() const;
    const symbol& predicate() const;
    const Comparison& comparison() const;

    friend bool operator==(const Formula& a, const Formula& b) { return equal_formula(a, b); }

   private:
    struct Node;
    explicit Formula(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
    std::shared_ptr<const Node> node_;
    friend class LinearExpression;
  };

  using value = Value;
  using expression = Expression;
  using comparison = Comparison;
  using formula = Formula;
  using guard = Formula;
  using command = GenericCommand<Value, Formula, Expression>;
  using commands = std::vector<command>;

  // The trees of the front ends, over I's identifiers and over symbols.
  using symbolic_value = PValue<symbol>;
  using symbolic_expression = PExpression<symbol>;
  using symbolic_comparison = PComparison<symbol>;
  using symbolic_formula = PFormula<symbol>;
  using symbolic_command = PCommand<symbol>;
  using std_value = PValue<Symbol>;
  using std_expression = PExpression<Symbol>;
  using std_comparison = PComparison<Symbol>;
  using std_formula = PFormula<Symbol>;
  using std_command = PCommand<Symbol>;

  // Orders: negative, zero or positive; the first difference decides.
  static int compare_value(const Value& a, const Value& b);
  static int compare_expression(const Expression& a, const Expression& b);
  static int compare_comparison(const Comparison& a, const Comparison& b);
  static int compare_formula(const Formula& a, const Formula& b);

  static void print_value(Formatter& f, const Value& v);
  static void print_expression(Formatter& f, const Expression& e);
  static void print_comparison(Formatter& f, const Comparison& c);
  static void print_formula(Formatter& f, const Formula& g);

  static Value from_symbolic_value(const symbolic_value& v);
  static Expression from_symbolic_expression(const symbolic_expression& e);
  static Comparison from_symbolic_comparison(const symbolic_comparison& c);
  static Formula from_symbolic_formula(const symbolic_formula& g);
  static Value from_value(const std_value& v);
  static Expression from_expression(const std_expression& e);
  static Comparison from_comparison(const std_comparison& c);
  static Formula from_formula(const std_formula& g);

  // Sorts the pairs by term (stable) and merges runs of equal terms, dropping
  // merged pairs whose coefficient is zero. Terms that mention `Unknown`
  // never merge.
  static Terms simplify_sum_list(Terms terms);
  // The canonical form of Σ terms + c.
  static Expression build_expression(Terms terms, Const c);

  // Canonical -e, e1 + e2 and e1 - e2.
  static Expression invers(const Expression& e);
  static Expression plus(const Expression& e1, const Expression& e2);
  static Expression minus(const Expression& e1, const Expression& e2);

  // Every identifier occurrence of e, in the reverse of a left-to-right walk
  // (an array's name before its subscript).
  static std::vector<symbol> get_symbols_from_numerical_expression(const Expression& e);
  // e with every occurrence of `find` replaced by `replace`; a sum is rebuilt
  // canonically, a replacing sum spread into the enclosing one.
  static Expression substitute_term(const Expression& e, const Expression& find, const Expression& replace);
  // An r such that e = 0 gives v = r. Throws ExitError when v is absent,
  // occurs twice, or only under a quotient or inside a subscript.
  static Expression solve(const Expression& e, const Value& v);

  struct Guard {
    static Formula from_guard(const std_formula& g) { return from_formula(g); }
    static Formula from_symbolic_guard(const symbolic_formula& g) { return from_symbolic_formula(g); }
    // True when from_guard cannot fail on g (see conversion_cannot_fail).
    static bool cannot_fail(const std_formula& g) { return linear_detail::conversion_cannot_fail(g); }
  };
  struct Command {
    static command from_command(const std_command& c);
    static command from_symbolic_command(const symbolic_command& c);
    static bool cannot_fail(const std_command& c) { return linear_detail::conversion_cannot_fail(c); }
  };

  // Structural equality, as == on the types.
  static bool equal_value(const Value& a, const Value& b);
  static bool equal_expression(const Expression& a, const Expression& b);
  static bool equal_formula(const Formula& a, const Formula& b);
};

}  // namespace tally

#include "foundations/linear_expression_impl.hpp"

namespace tally {

// The forms over plain symbols are compiled once, in linear_expression.cpp.
extern template class LinearExpression<StdIdentificator>;

}  // namespace tally
