// The contract between the abstract domains and the analyses that drive them.
//
// A domain is a struct of static operations over its value type `t`:
//
//   struct D {
//     using t = ...;                       // an abstract value (a mutable cell)
//     struct Guard {                       // the domain's compiled guards
//       using source = ...;                //   what `from_guard` compiles
//       using t = ...;
//       static t from_guard(const source&);
//     };
//     struct Command { ... same with from_command ... };
//     static t bottom();  static t top();
//     static bool is_bottom(const t&);
//     static bool is_leq(const t&, const t&);
//     static t join(const t&, const t&);
//     static t join_list(const std::vector<t>&);
//     static void canonical(t&);           // in place: every holder sees it
//     static t widening(const t& previous, const t& next);
//     static Transfer<t> apply_guard(const t&, const Guard::t&);
//     static Transfer<t> apply_command(const t&, const Command::t&);
//     static void print(Formatter&, const t&);
//     static t meet(const t&, const t&);  // Lattice only
//     static t meet_list(const std::vector<t>&);
//   };
//
// The managed forms take one more first argument, the domain's `manager`, on
// every operation, `from_guard` and `from_command` included; `Manage`
// (manage.hpp) turns a Lattice into a ManagedLattice whose manager is empty.
#pragma once

#include <concepts>
#include <utility>
#include <vector>

#include "domains/semantic_result.hpp"
#include "foundations/identificator.hpp"
#include "support/formatter.hpp"

namespace tally {

// A compiled-guard component: its type `t`, the type `source` it compiles
// from, and `from_guard`.
template <class G>
concept GuardCompiler = requires(const typename G::source& g) {
  { G::from_guard(g) } -> std::same_as<typename G::t>;
};

template <class C>
concept CommandCompiler = requires(const typename C::source& c) {
  { C::from_command(c) } -> std::same_as<typename C::t>;
};

template <class L>
concept SemiLattice =
    GuardCompiler<typename L::Guard> && CommandCompiler<typename L::Command> &&
    requires(const typename L::t& a, const typename L::t& b, typename L::t& cell,
             const std::vector<typename L::t>& list, const typename L::Guard::t& g,
             const typename L::Command::t& c, Formatter& fmt) {
      { L::bottom() } -> std::same_as<typename L::t>;
      { L::top() } -> std::same_as<typename L::t>;
      { L::is_bottom(a) } -> std::same_as<bool>;
      { L::is_leq(a, b) } -> std::same_as<bool>;
      { L::join(a, b) } -> std::same_as<typename L::t>;
      { L::join_list(list) } -> std::same_as<typename L::t>;
      L::canonical(cell);
      { L::widening(a, b) } -> std::same_as<typename L::t>;
      { L::apply_guard(a, g) } -> std::same_as<Transfer<typename L::t>>;
      { L::apply_command(a, c) } -> std::same_as<Transfer<typename L::t>>;
      L::print(fmt, a);
    };

template <class L>
concept Lattice = SemiLattice<L> && requires(const typename L::t& a, const typename L::t& b,
                                             const std::vector<typename L::t>& list) {
  { L::meet(a, b) } -> std::same_as<typename L::t>;
  { L::meet_list(list) } -> std::same_as<typename L::t>;
};

template <class G, class M>
concept ManagedGuardCompiler = requires(const M& m, const typename G::source& g) {
  { G::from_guard(m, g) } -> std::same_as<typename G::t>;
};

template <class C, class M>
concept ManagedCommandCompiler = requires(const M& m, const typename C::source& c) {
  { C::from_command(m, c) } -> std::same_as<typename C::t>;
};

template <class L>
concept ManagedSemiLattice =
    ManagedGuardCompiler<typename L::Guard, typename L::manager> &&
    ManagedCommandCompiler<typename L::Command, typename L::manager> &&
    requires(const typename L::manager& m, const typename L::t& a, const typename L::t& b,
             typename L::t& cell, const std::vector<typename L::t>& list,
             const typename L::Guard::t& g, const typename L::Command::t& c, Formatter& fmt) {
      { L::bottom(m) } -> std::same_as<typename L::t>;
      { L::top(m) } -> std::same_as<typename L::t>;
      { L::is_bottom(m, a) } -> std::same_as<bool>;
      { L::is_leq(m, a, b) } -> std::same_as<bool>;
      { L::join(m, a, b) } -> std::same_as<typename L::t>;
      { L::join_list(m, list) } -> std::same_as<typename L::t>;
      L::canonical(m, cell);
      { L::widening(m, a, b) } -> std::same_as<typename L::t>;
      { L::apply_guard(m, a, g) } -> std::same_as<Transfer<typename L::t>>;
      { L::apply_command(m, a, c) } -> std::same_as<Transfer<typename L::t>>;
      L::print(m, fmt, a);
    };

template <class L>
concept ManagedLattice =
    ManagedSemiLattice<L> && requires(const typename L::manager& m, const typename L::t& a,
                                      const typename L::t& b,
                                      const std::vector<typename L::t>& list) {
      { L::meet(m, a, b) } -> std::same_as<typename L::t>;
      { L::meet_list(m, list) } -> std::same_as<typename L::t>;
    };

// Whether a lattice's `top` is its greatest value. It is not for a domain
// whose top also states something, as the multiset top states that every
// array still holds its initial contents; such a top may start an analysis
// but may not stand for "anything" (the engine's give-up value).
template <class L>
inline constexpr bool top_is_greatest = true;

// A lattice over named dimensions: `Var` is its identifier component, and
// the dimension operations return values.
template <class L>
concept DimensionalLattice =
    Lattice<L> && Identificator<typename L::Var> &&
    requires(const typename L::t& a, const typename L::Var::t& x) {
      { L::dimensions(a) } -> std::same_as<std::vector<typename L::Var::t>>;
      { L::dimension_add(a, x) } -> std::same_as<typename L::t>;
      { L::dimension_remove(a, x) } -> std::same_as<typename L::t>;
      { L::dimension_rename(a, std::pair{x, x}) } -> std::same_as<typename L::t>;
    };

}  // namespace tally
