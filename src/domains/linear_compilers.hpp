// The compiled guards and commands of the domains that read the canonical
// linear form (zones and multisets): a guard or command over symbols is
// compiled once into that form over the identifier component I.
#pragma once

#include "foundations/linear_expression.hpp"

namespace tally {

template <class I>
struct LinearGuardCompiler {
  using Lin = LinearExpression<I>;
  using source = typename Lin::std_formula;
  using t = typename Lin::guard;
  static t from_guard(const source& g) { return Lin::Guard::from_guard(g); }
  // True when from_guard cannot fail on g, so that it may be run later or
  // never.
  static bool cannot_fail(const source& g) { return Lin::Guard::cannot_fail(g); }
};

template <class I>
struct LinearCommandCompiler {
  using Lin = LinearExpression<I>;
  using source = typename Lin::std_command;
  using t = typename Lin::command;
  static t from_command(const source& c) { return Lin::Command::from_command(c); }
  static bool cannot_fail(const source& c) { return Lin::Command::cannot_fail(c); }
};

}  // namespace tally
