/*
 * Walks an expression tree recursively and switches on the kind of each node. Case labels are
 * folded to a number by one evaluator, which leaves the arithmetic and its range checks to a
 * helper. The other entry points build on one another: guards and commands get their operands from
 * the expression translator, which calls itself for subscript indexes, and assignment targets come
 * from the lvalue translator. No state is kept between calls, so the entry points can be called in
 * any order, and a construct that cannot be translated ends the whole call with an exception.
 */
#include "frontends/c/c_translate.hpp"

#include <limits>

#include "support/depth_guard.hpp"
#include "support/errors.hpp"

namespace tally::c {

namespace {

using K = ExprKind;

// These helpers are noreturn, so a switch branch may end in one of them without a break or a
// return and still not run into the next case.
[[noreturn]] void not_implemented() { throw NotImplemented("C expressions"); }
[[noreturn]] void not_constant() { throw SemanticError("Expression is not a constant integer"); }
[[noreturn]] void overflow() { throw Failure("integer overflow in case label"); }


// Must run before the shift itself, because C++ leaves shifting a 64-bit integer by a count
// outside 0 to 63 undefined.
std::int64_t shift_count(std::int64_t n) {
  if (n < 0 || n >= 64) throw Failure("shift count out of range in case label");
  return n;
}

// The binary arithmetic, comparison and bitwise forms, on evaluated operands.
std::int64_t apply(K kind, std::int64_t l, std::int64_t r) {
  std::int64_t v = 0;
  switch (kind) {
    case K::Times:
      if (__builtin_mul_overflow(l, r, &v)) overflow();
      return v;
    case K::Sum:
      if (__builtin_add_overflow(l, r, &v)) overflow();
      return v;
    case K::Difference:
      if (__builtin_sub_overflow(l, r, &v)) overflow();
      return v;
    case K::Quotient:
      if (r == 0) throw DivisionByZero();
      // The one quotient that does not fit: -2^63 / -1 would be 2^63, one above the largest value.
      if (l == std::numeric_limits<std::int64_t>::min() && r == -1) overflow();
      return l / r;
    case K::Remainder:
      if (r == 0) throw DivisionByZero();
      // Any remainder by -1 is 0. Answering without dividing avoids -2^63 % -1, which is undefined
      // in C++ although its mathematical result is 0.
      if (r == -1) return 0;
      return l % r;
    case K::ShiftLeft: {
      // The test is skipped for n = 0, where 2^63 itself would not fit. For n = 62 the bound is 2,
      // so l may run from -2 to 1: 1 gives 2^62 and -2 gives exactly -2^63, while 2 overflows.
      std::int64_t n = shift_count(r);
      // A left shift is a multiplication by 2^n; bits shifted out overflow.
      if (n > 0 && (l >= (std::int64_t{1} << (63 - n)) || l < -(std::int64_t{1} << (63 - n)))) overflow();
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(l) << n);
    }
    case K::ShiftRight: return l >> shift_count(r);
    case K::LessThan: return l < r;
    case K::GreaterThan: return l > r;
    case K::LessOrEqual: return l <= r;
    case K::GreaterOrEqual: return l >= r;
    case K::Equals: return l == r;
    case K::NotEquals: return l != r;
    case K::BitwiseAnd: return l & r;
    case K::BitwiseOr: return l | r;
    default: return l ^ r;  // BitwiseXor
  }
}

Expression constant(std::int64_t n) { return Expression::integer(n); }

// Appends to `out` in execution order, so "i = 0, j = 1" yields two commands. Only the top level
// and the operands of a comma may assign: in "a = b = 1" the right side goes to create_expression,
// which refuses it.
void commands_into(const Expr& e, std::vector<Command>& out) {
  DepthGuard guard;
  // The target is both written and read: "a[i] += 2" becomes a[i] = a[i] + 2. Repeating the index
  // is harmless, since create_expression accepts nothing with a side effect.
  auto update = [&](auto make) {
    Value v = create_lvalue(*e.a);
    Expression r = create_expression(*e.b);
    out.push_back(Command::numerical(v, make(Expression::value(v), std::move(r))));
  };
  switch (e.kind) {
    case K::Assign: {
      Value v = create_lvalue(*e.a);
      out.push_back(Command::numerical(std::move(v), create_expression(*e.b)));
      return;
    }
    case K::TimesAssign: return update([](Expression a, Expression b) { return Expression::mul(a, b); });
    case K::QuotientAssign: return update([](Expression a, Expression b) { return Expression::div(a, b); });
    case K::SumAssign: return update([](Expression a, Expression b) { return Expression::plus(a, b); });
    case K::DifferenceAssign: return update([](Expression a, Expression b) { return Expression::minus(a, b); });
    // The prefix and postfix forms differ only in the value they yield, which is dropped here.
    case K::PreIncrement: case K::PostIncrement: {
      Value v = create_lvalue(*e.a);
      out.push_back(Command::numerical(v, Expression::plus(Expression::value(v), constant(1))));
      return;
    }
    case K::PreDecrement: case K::PostDecrement: {
      Value v = create_lvalue(*e.a);
      out.push_back(Command::numerical(v, Expression::minus(Expression::value(v), constant(1))));
      return;
    }
    case K::Sequence:
      commands_into(*e.a, out);
      commands_into(*e.b, out);
      return;
    default:
      not_implemented();
  }
}

}  // namespace

std::int64_t constant_expression(const Expr& e) {
  DepthGuard guard;
  switch (e.kind) {
    case K::Constant: return e.value;
    case K::PreIncrement: case K::PostIncrement: return apply(K::Sum, constant_expression(*e.a), 1);
    case K::PreDecrement: case K::PostDecrement: return apply(K::Difference, constant_expression(*e.a), 1);
    // Computed as 0 - x so that negating -2^63 is caught as an overflow.
    case K::UnaryMinus: return apply(K::Difference, 0, constant_expression(*e.a));
    case K::LogicalNot: return constant_expression(*e.a) == 0 ? 1 : 0;
    case K::Times: case K::Quotient: case K::Remainder: case K::Sum: case K::Difference:
    case K::ShiftLeft: case K::ShiftRight: case K::LessThan: case K::GreaterThan:
    case K::LessOrEqual: case K::GreaterOrEqual: case K::Equals: case K::NotEquals:
    case K::BitwiseAnd: case K::BitwiseOr: case K::BitwiseXor: {
      // Separate locals fix the order, which C++ would leave open between call arguments. It
      // decides which failure is reported: "1/0 + x" throws SemanticError for x, not
      // DivisionByZero.
      std::int64_t r = constant_expression(*e.b);
      std::int64_t l = constant_expression(*e.a);
      return apply(e.kind, l, r);
    }
    case K::LogicalAnd:
      // The right operand is evaluated only when it matters, so "0 && 1/0" is 0 and throws
      // nothing.
      if (constant_expression(*e.a) == 0) return 0;
      return constant_expression(*e.b) == 0 ? 0 : 1;
    case K::LogicalOr:
      if (constant_expression(*e.a) != 0) return 1;
      return constant_expression(*e.b) == 0 ? 0 : 1;
    case K::Conditional:
      return constant_expression(*e.a) == 0 ? constant_expression(*e.c) : constant_expression(*e.b);
    case K::Assign: case K::Sequence: return constant_expression(*e.b);
    case K::BitwiseNot: case K::SizeofExpression: case K::SizeofType: case K::Cast: not_implemented();
    default: not_constant();
  }
}

Value create_lvalue(const Expr& e) {
  switch (e.kind) {
    case K::Identifier: return Value::var(e.symbol);
    case K::Subscript:
      // Only a plain name can be subscripted. In "a[i][j]" the base is itself a Subscript, so it
      // is refused.
      if (e.a->kind == K::Identifier) return Value::array(e.a->symbol, create_expression(*e.b));
      not_implemented();
    case K::Call: case K::Member: case K::PointerMember: case K::Dereference: case K::Cast: not_implemented();
    default: throw SemanticError("Expression is not a valid lvalue");
  }
}

Expression create_expression(const Expr& e) {
  DepthGuard guard;
  switch (e.kind) {
    case K::Identifier: return Expression::var(e.symbol);
    case K::Constant: return Expression::constant(e.constant());
    case K::Subscript:
      if (e.a->kind == K::Identifier) return Expression::array(e.a->symbol, create_expression(*e.b));
      not_implemented();
    case K::UnaryMinus: return Expression::neg(create_expression(*e.a));
    case K::Times: case K::Quotient: case K::Sum: case K::Difference: {
      Expression a = create_expression(*e.a);
      Expression b = create_expression(*e.b);
      switch (e.kind) {
        case K::Times: return Expression::mul(std::move(a), std::move(b));
        case K::Quotient: return Expression::div(std::move(a), std::move(b));
        case K::Sum: return Expression::plus(std::move(a), std::move(b));
        default: return Expression::minus(std::move(a), std::move(b));
      }
    }
    case K::Sequence:
      // The result is dropped, but the call still makes an unsupported left operand throw.
      create_expression(*e.a);
      return create_expression(*e.b);
    default:
      not_implemented();
  }
}

Guard create_guard(const Expr& e) {
  DepthGuard guard;
  auto compare = [&](auto make) {
    Expression a = create_expression(*e.a);
    Expression b = create_expression(*e.b);
    return Guard::comparison(make(std::move(a), std::move(b)));
  };
  switch (e.kind) {
    // "Less" forms are turned round, so "i < 10" becomes 10 > i; `compare` has already translated
    // the operands left first, so the swap does not affect which failure is reported.
    case K::LessThan: return compare([](Expression a, Expression b) { return Comparison::greater(b, a); });
    case K::GreaterThan: return compare([](Expression a, Expression b) { return Comparison::greater(a, b); });
    case K::LessOrEqual: return compare([](Expression a, Expression b) { return Comparison::greater_eq(b, a); });
    case K::GreaterOrEqual: return compare([](Expression a, Expression b) { return Comparison::greater_eq(a, b); });
    case K::Equals: return compare([](Expression a, Expression b) { return Comparison::eq(b, a); });
    case K::NotEquals: return compare([](Expression a, Expression b) { return Comparison::neq(b, a); });
    case K::LogicalAnd: {
      Guard a = create_guard(*e.a);
      return Guard::make_and(std::move(a), create_guard(*e.b));
    }
    case K::LogicalOr: {
      Guard a = create_guard(*e.a);
      return Guard::make_or(std::move(a), create_guard(*e.b));
    }
    case K::LogicalNot: return Guard::make_not(create_guard(*e.a));
    case K::Call: case K::Member: case K::PointerMember: case K::PreIncrement: case K::PreDecrement:
    case K::PostIncrement: case K::PostDecrement: case K::AddressOf: case K::Dereference:
    case K::BitwiseNot: case K::SizeofExpression: case K::SizeofType: case K::Cast: case K::Conditional:
      not_implemented();
    default:
      // A condition that is not a comparison or logical form holds when it is nonzero, so "while
      // (n)" tests n != 0. An assignment used as a condition also arrives here and is refused by
      // create_expression.
      return Guard::comparison(Comparison::neq(create_expression(e), constant(0)));
  }
}

std::vector<Command> create_commands(const Expr& e) {
  std::vector<Command> out;
  commands_into(e, out);
  return out;
}

}  // namespace tally::c
