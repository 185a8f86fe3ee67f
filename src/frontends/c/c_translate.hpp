// Translation of C expressions into the shapes of the analysis: an integer
// for a case label, a value for a left-hand side, an expression for a
// right-hand side, a guard for a condition and commands for an expression
// statement. They read the tree and build values; they never create states.
//
// Constructs outside the subset throw NotImplemented("C expressions"); a
// few misuses throw SemanticError. Two operands are translated left first,
// so the first failure met in that order is the one reported, except in
// `constant_expression`, which evaluates the right operand of a two-operand
// arithmetic, comparison or bitwise form first.
#pragma once

#include <cstdint>
#include <vector>

#include "foundations/expr.hpp"
#include "frontends/c/c_syntax.hpp"

namespace tally::c {

// The value of a case label, in 64-bit integers. A zero divisor throws
// DivisionByZero; a result that does not fit, or a shift by a negative
// count or by 64 or more, throws Failure, since C leaves it undefined.
// Right shifts are arithmetic: -8 >> 1 is -4.
std::int64_t constant_expression(const Expr& e);

Value create_lvalue(const Expr& e);
Expression create_expression(const Expr& e);
Guard create_guard(const Expr& e);
std::vector<Command> create_commands(const Expr& e);

}  // namespace tally::c
