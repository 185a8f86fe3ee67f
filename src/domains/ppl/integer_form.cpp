/*
 * Turns linear expressions with rational constants into exact integer constraints, normalises
 * them, and prints and sorts the results. An expression goes through scaled_linear_form, which
 * clears denominators, and comparison_constraints builds on that form to express a comparison as
 * `= 0` or `>= 0` constraints. tighten, constraint_text and constraint_order each take finished
 * constraints, and the printer and the sort expect the normal shape that tighten produces. The
 * functions share no state; what links them is the form's invariant of ordered variables and
 * nonzero coefficients, which the gcd, the signs and the printed sides rely on.
 */
#include "domains/ppl/integer_form.hpp"

#include <algorithm>
#include <map>

namespace tally::ppl {

namespace {

mpz_class to_mpz(std::int64_t n) {
  mpz_class r;
  // Through two 32-bit halves: a long may be narrower than 64 bits.
  const bool negative = n < 0;
  // Negated as unsigned, because -n would overflow for the smallest 64-bit value; here it yields
  // 2^63 as it should.
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  r = static_cast<unsigned long>(u >> 32);
  r <<= 32;
  r += static_cast<unsigned long>(u & 0xffffffffu);
  if (negative) r = -r;
  return r;
}

mpq_class to_mpq(const Const& c) {
  const Rational& r = c.as_rational();
  mpq_class q(to_mpz(r.num), to_mpz(r.den));
  // GMP's rational arithmetic requires canonical operands, and scaled_linear_form reads
  // denominators that must be in lowest terms.
  q.canonicalize();
  return q;
}

mpz_class lcm(const mpz_class& a, const mpz_class& b) {
  mpz_class r;
  mpz_lcm(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

// Never negative, and gcd(0, a) is |a|, so a fold over coefficients can start from 0.
mpz_class gcd(const mpz_class& a, const mpz_class& b) {
  mpz_class r;
  mpz_gcd(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

// floor(a / b) for b > 0.
mpz_class floor_div(const mpz_class& a, const mpz_class& b) {
  // The `/` of mpz_class truncates toward zero, which differs for negatives: -1 over 2 gives -1
  // here but 0 there.
  mpz_class r;
  mpz_fdiv_q(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

int sign(const mpz_class& a) { return sgn(a); }

}  // namespace

std::vector<Symbol> IntegerForm::variables() const {
  std::vector<Symbol> r;
  r.reserve(terms.size());
  for (const auto& [x, k] : terms) r.push_back(x);
  return r;
}

IntegerForm IntegerForm::scaled(const mpz_class& k) const {
  IntegerForm r;
  // Multiplying through would leave terms with zero coefficients, which a form must not have.
  if (k == 0) return r;
  r.terms = terms;
  for (auto& [x, a] : r.terms) a *= k;
  r.constant = constant * k;
  return r;
}

IntegerForm IntegerForm::negated() const { return scaled(-1); }

std::optional<ScaledForm> scaled_linear_form(const Lin::Expression& e) {
  // The rational form first: coefficients by variable, and the constant.
  std::map<Symbol, mpq_class> coefficients;
  mpq_class constant = 0;
  auto add_variable_term = [&](const Lin::Expression& term, const Const& k) {
    const Lin::Value* v = term.as_value();
    if (!v || !v->is_variable()) return false;
    // Accumulates, so a variable met twice ends up with one coefficient; the map also fixes the
    // order of the resulting terms.
    coefficients[v->name()] += to_mpq(k);
    return true;
  };
  if (const Lin::Value* v = e.as_value()) {
    if (const Const* c = v->as_const()) {
      constant = to_mpq(*c);
    } else if (!add_variable_term(e, Const::integer(1))) {
      return std::nullopt;
    }
  } else if (const Lin::Sum* s = e.as_sum()) {
    for (const Lin::Term& t : s->terms())
      if (!add_variable_term(t.term, t.coefficient)) return std::nullopt;
    constant = to_mpq(s->constant());
  } else {
    return std::nullopt;
  }
  // For x/2 + y/3 + 1/4 the factor goes 4, 4, 12, and the form becomes 6x + 4y + 3. A coefficient
  // that cancelled to 0 has denominator 1 and does not raise it.
  mpz_class factor = constant.get_den();
  for (const auto& [x, q] : coefficients) factor = lcm(factor, q.get_den());
  ScaledForm r;
  r.factor = factor;
  for (const auto& [x, q] : coefficients) {
    if (q == 0) continue;
    // The factor is a multiple of q's denominator, so the product is whole and its numerator is
    // the entire value.
    mpq_class scaled = q * factor;
    r.form.terms.emplace_back(x, scaled.get_num());
  }
  mpq_class c = constant * factor;
  r.form.constant = c.get_num();
  return r;
}

Tightened tighten(const IntegerConstraint& c) {
  Tightened r;
  const IntegerForm& f = c.form;
  // Decided before the gcd, which would be 0 without terms and then serve as a divisor.
  if (f.is_constant()) {
    bool holds = c.kind == IntegerConstraint::Kind::Equal ? f.constant == 0 : f.constant >= 0;
    r.status = holds ? Tightened::Status::Trivial : Tightened::Status::Infeasible;
    return r;
  }
  mpz_class g = 0;
  for (const auto& [x, a] : f.terms) g = gcd(g, a);
  r.status = Tightened::Status::Constraint;
  r.constraint.kind = c.kind;
  if (c.kind == IntegerConstraint::Kind::Equal) {
    mpz_class rem;
    // Only whether the remainder is zero matters, so truncation is fine: 2x + 4y + 3 = 0 has g = 2
    // and remainder 1, hence no integer solution.
    mpz_tdiv_r(rem.get_mpz_t(), f.constant.get_mpz_t(), g.get_mpz_t());
    if (rem != 0) {
      r.status = Tightened::Status::Infeasible;
      return r;
    }
    // Oriented: the first coefficient positive.
    if (sign(f.terms.front().second) < 0) g = -g;
    r.constraint.form.terms = f.terms;
    // Each division is exact, and a negative g flips every sign at once: -2x + 6 = 0 gives g = -2
    // and x - 3 = 0.
    for (auto& [x, a] : r.constraint.form.terms) a /= g;
    r.constraint.form.constant = f.constant / g;
    return r;
  }
  r.constraint.form.terms = f.terms;
  for (auto& [x, a] : r.constraint.form.terms) a /= g;
  // g stays positive here, since a negative divisor would reverse the inequality. -2x + 5 >= 0
  // becomes -x + 2 >= 0, that is x <= 2.
  r.constraint.form.constant = floor_div(f.constant, g);
  return r;
}

std::optional<ComparisonConstraints> comparison_constraints(const Lin::Comparison& c) {
  auto scaled = scaled_linear_form(c.expression());
  if (!scaled) return std::nullopt;
  // The factor can be dropped: it is positive, so the form has the same sign as the expression.
  const IntegerForm& e = scaled->form;
  using K = Lin::ComparisonKind;
  using IK = IntegerConstraint::Kind;
  ComparisonConstraints r;
  switch (c.kind()) {
    case K::Nul: r.constraints.push_back({IK::Equal, e}); break;
    case K::PositiveNul: r.constraints.push_back({IK::GreaterEq, e}); break;
    case K::Positive: {
      IntegerForm f = e;
      // Valid because the scaled form takes integer values: x/2 - 1/4 > 0 is scaled to 2x - 1 > 0,
      // then becomes 2x - 2 >= 0.
      f.constant -= 1;
      r.constraints.push_back({IK::GreaterEq, std::move(f)});
      break;
    }
    case K::NotNul: {
      // e <> 0 over the integers: -e - 1 >= 0 or e - 1 >= 0.
      r.disjunction = true;
      // For e = x - 3 these end as -x + 2 >= 0 (x <= 2) and x - 4 >= 0 (x >= 4), pushed in that
      // order.
      IntegerForm below = e.negated(), above = e;
      below.constant -= 1;
      above.constant -= 1;
      r.constraints.push_back({IK::GreaterEq, std::move(below)});
      r.constraints.push_back({IK::GreaterEq, std::move(above)});
      break;
    }
  }
  return r;
}

namespace {

std::string term_text(const Symbol& x, const mpz_class& k) {
  const std::string& name = Symbol::to_string(x);
  if (k == 1) return name;
  return k.get_str() + name;
}

// The sum of the terms, each with the sign it has in `f` times `s` when
// that sign is positive.
std::string side_text(const IntegerForm& f, int s) {
  std::string r;
  for (const auto& [x, a] : f.terms) {
    // With no zero coefficients, s = 1 and s = -1 split the terms so that each appears on exactly
    // one side, and k below is positive.
    if (sign(a) * s <= 0) continue;
    if (!r.empty()) r += " + ";
    mpz_class k = a * s;
    r += term_text(x, k);
  }
  return r;
}

}  // namespace

// Expects at least one variable in the form, as tighten guarantees when its status is Constraint.
std::string constraint_text(const IntegerConstraint& c) {
  const IntegerForm& f = c.form;
  const char* relation = c.kind == IntegerConstraint::Kind::Equal ? " = " : " >= ";
  std::string left = side_text(f, 1), right = side_text(f, -1);
  // left - right + constant (relation) 0, so left (relation) right - constant.
  mpz_class k = -f.constant;
  if (left.empty()) {
    // constant (relation) right.
    return f.constant.get_str() + relation + right;
  }
  if (right.empty()) return left + relation + k.get_str();
  if (k > 0) return left + relation + right + " + " + k.get_str();
  // The sign is written as part of the operator, so the magnitude is printed: x - y + 3 >= 0 has k
  // = -3 and reads "x >= y - 3".
  if (k < 0) {
    mpz_class m = -k;
    return left + relation + right + " - " + m.get_str();
  }
  return left + relation + right;
}

bool constraint_order(const IntegerConstraint& a, const IntegerConstraint& b) {
  const auto& ta = a.form.terms;
  const auto& tb = b.form.terms;
  std::size_t n = std::min(ta.size(), tb.size());
  // All variables are compared before any coefficient, which keeps constraints over the same
  // variables together in a sorted list.
  for (std::size_t i = 0; i < n; ++i) {
    int c = Symbol::compare(ta[i].first, tb[i].first);
    if (c != 0) return c < 0;
  }
  if (ta.size() != tb.size()) return ta.size() < tb.size();
  if (a.kind != b.kind) return a.kind == IntegerConstraint::Kind::Equal;
  // Past the size test both lists hold the same variables, so tb has a front too and n covers
  // every term.
  if (!ta.empty()) {
    int sa = sign(ta.front().second), sb = sign(tb.front().second);
    // Tested ahead of the values, since numeric order alone would put -x + 5 >= 0 before x - 3 >=
    // 0.
    if (sa != sb) return sa > 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    int c = cmp(ta[i].second, tb[i].second);
    if (c != 0) return c < 0;
  }
  // Equal constraints give false both ways, as a strict ordering for sorting must.
  return a.form.constant < b.form.constant;
}

}  // namespace tally::ppl
