// Guards and assignments of the canonical linear form written as text, for
// tests of the domains that read that form:
//
//   guard_of("x + 2y <= 5 && (x > 0 || y != 3)")      assignment_of("x := 2x - y + 1")
//
// Expressions: integers and fractions ("3", "1/2"), variables, a number
// written against a variable or with "*" ("2y", "2*y", "1/2x"), "x*y" (a
// product), "x/2" (a quotient), "a[i]" (an array cell), "?"; "+", "-",
// unary minus, parentheses. Comparisons "<=", "<", ">=", ">", "=", "!="
// become e op 0 exactly as the front ends build them (a <= b is b - a >= 0);
// formulas "&&", "||", "true", "false" and parentheses, && binding tighter.
// Variables are interned as they are met. Malformed text aborts the test.
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundations/linear_expression.hpp"

namespace tally::test {

class LinearText {
 public:
  using Lin = LinearExpression<StdIdentificator>;
  using E = Lin::Expression;
  using F = Lin::Formula;
  using C = Lin::Comparison;

  explicit LinearText(std::string_view text) : s_(text) {}

  F formula() {
    F f = disjunction();
    expect_end();
    return f;
  }

  // "x := e" or "a[i] := e".
  Lin::command assignment() {
    skip();
    std::string x = identifier();
    std::optional<E> index;
    if (accept("[")) {
      index = expression();
      expect("]");
    }
    expect(":=");
    E e = expression();
    expect_end();
    Symbol s = Symbol::add(x);
    Lin::Value lhs = index ? Lin::Value::array(s, *index) : Lin::Value::variable(s);
    return Lin::command::numerical(std::move(lhs), std::move(e));
  }

  E whole_expression() {
    E e = expression();
    expect_end();
    return e;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument(why + " at " + std::to_string(i_) + " in \"" + std::string(s_) + "\"");
  }
  void skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool at(std::string_view t) {
    skip();
    return s_.substr(i_, t.size()) == t;
  }
  bool accept(std::string_view t) {
    if (!at(t)) return false;
    i_ += t.size();
    return true;
  }
  void expect(std::string_view t) {
    if (!accept(t)) fail("expected " + std::string(t));
  }
  void expect_end() {
    skip();
    if (i_ != s_.size()) fail("unexpected text");
  }
  bool at_identifier() {
    skip();
    return i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_');
  }
  std::string identifier() {
    if (!at_identifier()) fail("expected a name");
    std::size_t b = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    return std::string(s_.substr(b, i_ - b));
  }
  bool at_digit() {
    skip();
    return i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]));
  }
  std::int64_t digits() {
    if (!at_digit()) fail("expected a number");
    std::int64_t n = 0;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) n = n * 10 + (s_[i_++] - '0');
    return n;
  }

  F disjunction() {
    F f = conjunction();
    while (accept("||")) f = F::make_or(f, conjunction());
    return f;
  }
  F conjunction() {
    F f = atom();
    while (accept("&&")) f = F::make_and(f, atom());
    return f;
  }
  F atom() {
    if (accept("true")) return F::make_true();
    if (accept("false")) return F::make_false();
    // A parenthesis opens a formula when a comparison or junction follows
    // before it closes at depth zero; otherwise it opens an expression.
    if (at("(") && parenthesised_formula()) {
      expect("(");
      F f = disjunction();
      expect(")");
      return f;
    }
    E l = expression();
    auto make = [&](auto kind_of, E d) { return F::make_comparison(kind_of(std::move(d))); };
    if (accept("<=")) return make(C::positive_nul, Lin::minus(expression(), l));
    if (accept(">=")) return make(C::positive_nul, Lin::minus(l, expression()));
    if (accept("!=")) return make(C::not_nul, Lin::minus(l, expression()));
    if (accept("<")) return make(C::positive, Lin::minus(expression(), l));
    if (accept(">")) return make(C::positive, Lin::minus(l, expression()));
    if (accept("=")) return make(C::nul, Lin::minus(l, expression()));
    fail("expected a comparison");
  }
  bool parenthesised_formula() {
    std::size_t depth = 0;
    for (std::size_t k = i_; k < s_.size(); ++k) {
      char c = s_[k];
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) return false;
      if (depth >= 1 && (c == '<' || c == '>' || c == '=' || c == '!' || c == '&' || c == '|')) return true;
    }
    return false;
  }

  E expression() {
    E e = accept("-") ? Lin::invers(product()) : product();
    for (;;) {
      if (accept("+"))
        e = Lin::plus(e, product());
      else if (at("-") && !at("->"))
        e = (expect("-"), Lin::minus(e, product()));
      else
        return e;
    }
  }
  E product() {
    E e = factor();
    for (;;) {
      if (accept("*")) {
        e = multiply(e, factor());
      } else if (at("/") && !at("//")) {
        expect("/");
        E d = factor();
        e = E::div(e, d);
      } else {
        return e;
      }
    }
  }
  // A product distributed over a constant side, as the front ends do.
  static E multiply(const E& a, const E& b) {
    auto constant = [](const E& e) -> const Const* {
      const Lin::Value* v = e.as_value();
      return v ? v->as_const() : nullptr;
    };
    auto scale = [](const E& e, const Const& k) {
      Lin::Terms terms;
      Const c;
      if (const Lin::Sum* s = e.as_sum()) {
        for (const Lin::Term& t : s->terms()) terms.push_back({Constants::mul(t.coefficient, k), t.term});
        c = Constants::mul(s->constant(), k);
      } else if (const Lin::Value* v = e.as_value(); v && v->as_const()) {
        c = Constants::mul(*v->as_const(), k);
      } else {
        terms.push_back({k, e});
      }
      return Lin::build_expression(std::move(terms), c);
    };
    if (const Const* k = constant(a)) return scale(b, *k);
    if (const Const* k = constant(b)) return scale(a, *k);
    return E::mul(a, b);
  }
  E factor() {
    if (accept("(")) {
      E e = expression();
      expect(")");
      return e;
    }
    if (accept("?")) return E::unknown();
    if (at_digit()) {
      std::int64_t n = digits();
      Const k = Const::integer(n);
      // "1/2" is a fraction when a digit follows the slash.
      std::size_t save = i_;
      if (accept("/") && at_digit()) {
        k = Const::rational(Rational::make(n, digits()));
      } else {
        i_ = save;
      }
      E c = E::constant(k);
      // A number written against a variable: "2y".
      if (i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
        return multiply(c, variable());
      return c;
    }
    return variable();
  }
  E variable() {
    std::string name = identifier();
    if (accept("[")) {
      E index = expression();
      expect("]");
      return E::array(Symbol::add(name), index);
    }
    return E::variable(Symbol::add(name));
  }
};

inline LinearExpression<StdIdentificator>::Formula guard_of(std::string_view text) {
  return LinearText(text).formula();
}
inline LinearExpression<StdIdentificator>::command assignment_of(std::string_view text) {
  return LinearText(text).assignment();
}
inline LinearExpression<StdIdentificator>::Expression expression_of(std::string_view text) {
  return LinearText(text).whole_expression();
}

}  // namespace tally::test
