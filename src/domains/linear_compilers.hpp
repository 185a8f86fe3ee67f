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
};

template <class I>
struct LinearCommandCompiler {
  using Lin = LinearExpression<I>;
  using source = typename Lin::std_command;
  using t = typename Lin::command;
  static t from_command(const source& c) { return Lin::Command::from_command(c); }
};

}  // namespace tally
