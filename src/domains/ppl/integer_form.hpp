// Linear constraints with exact integer coefficients over program variables,
// as the relational domains over the Parma Polyhedra Library read guards and
// assignments, and as they print their values.
//
// A form is Σ coefficient·variable + constant with arbitrary-precision
// integers, its variables in increasing symbol order (the order in which
// the program first mentions them) and no zero coefficient. A constraint is
// a form compared with zero, `= 0` or `>= 0`.
//
// Variables hold integers, so a constraint can be tightened without losing
// a solution: `>= 0` divided by the gcd g of its coefficients rounds its
// constant down (2x - 1 >= 0 is x - 1 >= 0), a strict comparison e > 0 is
// e - 1 >= 0, and an equality whose constant g does not divide has no
// integer solution.
//
// Printed form of a tightened constraint (`constraint_text`): the terms with
// a positive coefficient on the left, the others negated on the right, each
// side in increasing symbol order, a coefficient other than 1 written
// against its variable ("2j"); the constant goes to the right (as " + n" or
// " - n", or alone when the right side has no variable) unless the left side
// has no variable, in which case it stands alone on the left:
//     x >= 3     3 >= x     -3 >= x + y     y >= x - 3     x + 2y >= z
//     x = 10     x = y + 3     i + 2j = 4k
// An equality is oriented so that its first variable has a positive
// coefficient. `constraint_order` sorts the constraints of a value: by the
// list of their variables (lexicographically, a prefix first), then
// equalities first, then a positive first coefficient first (a lower bound
// before an upper bound), then by coefficients and constant.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/linear_expression.hpp"
#include "foundations/symbol.hpp"

namespace tally::ppl {

using Lin = LinearExpression<StdIdentificator>;

struct IntegerForm {
  std::vector<std::pair<Symbol, mpz_class>> terms;
  mpz_class constant;

  bool is_constant() const { return terms.empty(); }
  // The variables of the terms, in order.
  std::vector<Symbol> variables() const;
  // The form times k (k > 0 keeps the direction of a comparison).
  IntegerForm scaled(const mpz_class& k) const;
  IntegerForm negated() const;
  friend bool operator==(const IntegerForm&, const IntegerForm&) = default;
};

// e as an integer form times `factor` >= 1: factor·e = form, factor the
// least common multiple of the denominators of e's rational constants (1
// when every constant is an integer). Nothing when e is not linear in
// program variables: an array cell, "?", a product of two non-constant
// expressions or a quotient occurs in it.
struct ScaledForm {
  IntegerForm form;
  mpz_class factor;
};
std::optional<ScaledForm> scaled_linear_form(const Lin::Expression& e);

struct IntegerConstraint {
  enum class Kind { Equal, GreaterEq };
  Kind kind = Kind::GreaterEq;
  IntegerForm form;
  friend bool operator==(const IntegerConstraint&, const IntegerConstraint&) = default;
};

// The tightened constraint over the integers: coefficients divided by their
// gcd (the constant of `>= 0` rounded down), an equality oriented so that
// its first coefficient is positive. `Infeasible` when no integer point
// satisfies it, `Trivial` when every point does.
struct Tightened {
  enum class Status { Constraint, Trivial, Infeasible };
  Status status = Status::Trivial;
  IntegerConstraint constraint;
};
Tightened tighten(const IntegerConstraint& c);

// The conjuncts over the integers of a comparison of the canonical linear
// form, each tightened: `= 0` and `>= 0` give one constraint, `> 0` one with
// its constant lowered by one. `<> 0` gives the two alternatives e <= -1
// and e >= 1 (a disjunction); every other comparison gives one. Nothing
// when the expression is not linear.
struct ComparisonConstraints {
  bool disjunction = false;
  std::vector<IntegerConstraint> constraints;
};
std::optional<ComparisonConstraints> comparison_constraints(const Lin::Comparison& c);

// The printed text of a tightened constraint (see the header comment).
std::string constraint_text(const IntegerConstraint& c);
// The order of a value's constraints in its printed listing: true when a
// comes before b.
bool constraint_order(const IntegerConstraint& a, const IntegerConstraint& b);

}  // namespace tally::ppl
