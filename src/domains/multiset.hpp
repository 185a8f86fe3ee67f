// The multiset domain of the analysis "reachability-ms".
//
// A value is a system of linear equations between multisets of integers
// (multiset_identificator.hpp): the current contents of an array (a), its
// contents at the start (a0) and one-element multisets of scalar expressions
// ({x}, {a[i]}, {x + 1}). A row sum c_v * v = 0 is an equation between
// multisets with integer multiplicities; {x} = {y} between two singletons
// means x = y. Swaps and shifts keep the equation a = a0, which states that
// a is a permutation of its initial contents.
//
// Conventions of the system of a value:
//   - an array whose Multiset variable is absent is unchanged since the
//     start (the variable enters together with a = a0, see `system_use`);
//   - a Singleton that is absent is unconstrained;
//   - the empty system (top) states nothing.
//
// Values are shared mutable cells (`t` is a shared pointer). Transfer
// functions work on a copy of the system, except that `apply_guard` returns
// its input cell itself for True and for guards it does not interpret, and
// `widening` returns its second operand. `canonical` normalises the system
// in place, and `join` extends and renormalises both operands' systems in
// place (without changing their meaning); every holder of a cell sees it.
//
// Entry points for the reachability analysis, through `Manage<Multiset>`
// (manage.hpp), which satisfies ManagedLattice:
//   using M = Manage<Multiset>;  M::manager m;
//   M::Guard::from_guard(m, guard), M::Command::from_command(m, command)
//       compile the program graph's guards and commands once;
//   M::top(m), M::bottom(m), M::is_bottom, M::is_leq, M::join, M::join_list,
//   M::canonical, M::widening, M::apply_guard, M::apply_command, M::print.
// `meet` and a non-empty `meet_list` fail with NotImplemented.
#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "domains/linear_compilers.hpp"
#include "domains/lattice.hpp"
#include "domains/linear_system.hpp"
#include "domains/multiset_identificator.hpp"
#include "domains/semantic_result.hpp"
#include "foundations/linear_expression.hpp"
#include "support/formatter.hpp"

namespace tally {

struct Multiset {
  using LE = LinearExpression<StdIdentificator>;
  using Var = MultisetIdentificator;
  using System = StandardLinearSystem<Var>;

  // The content of a cell: Abs of a system, or Bottom.
  struct Bottom {};
  using val_t = std::variant<System::t, Bottom>;
  using t = std::shared_ptr<val_t>;

  // Guards and commands in the canonical linear form over symbols.
  using Guard = LinearGuardCompiler<StdIdentificator>;
  using Command = LinearCommandCompiler<StdIdentificator>;

  // A fresh cell holding Bottom.
  static t bottom();
  // A fresh cell holding the empty system.
  static t top();
  static bool is_bottom(const t& a);
  // Inclusion; the operands are left unchanged.
  static bool is_leq(const t& a1, const t& a2);
  // The equations valid in both; extends both operands in place.
  static t join(const t& a1, const t& a2);
  // join folded left to right from bottom.
  static t join_list(const std::vector<t>& l);
  // Normalises the system in place.
  static void canonical(t& a);
  // a2 itself.
  static t widening(const t& a1, const t& a2);
  static Transfer<t> apply_guard(const t& a, const Guard::t& g);
  static Transfer<t> apply_command(const t& a, const Command::t& c);
  // "BOTTOM", or the rows as "lhs = rhs" texts, the last row first.
  static void print(Formatter& f, const t& a);
  // NotImplemented("MultisetLattice.meet").
  static t meet(const t& a1, const t& a2);
  // top for an empty list; fails as meet otherwise.
  static t meet_list(const std::vector<t>& l);

  // Internal operations on a system, exposed for tests and benchmarks.
  // Adds an identifier a transfer function needs: a Singleton as a free
  // variable, an absent Multiset a with a = a0; an ExistentialMultiset is ignored.
  static void system_use(System::t& s, const MultisetId& id);
  // e1 - e2 for two singletons {e1} and {e2}.
  static std::optional<LE::Expression> equation(const MultisetId& w1, const MultisetId& w2);
  // Given e = 0: equates every tracked cell b[i] with a tracked b[e + i]
  // (only for array a when `array` is given).
  static void restore_equation(System::t& s, const LE::Expression& e, std::optional<Symbol> array = {});
  // restore_equation for every equality between singletons that a row states.
  static void restore_equations(System::t& s, std::optional<Symbol> array = {});
  // Given e = 0: equates every tracked {t} with a tracked {e + t}, then restore_equation.
  static void apply_equation(System::t& s, const LE::Expression& e);
};

static_assert(LinearSystem<Multiset::System>);
static_assert(Lattice<Multiset>);

// An array absent from a system holds its initial contents, so top says
// a = a0 for every array.
template <>
inline constexpr bool top_is_greatest<Multiset> = false;

}  // namespace tally
