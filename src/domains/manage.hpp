// Manage<L>: a Lattice seen as a ManagedLattice whose manager is empty.
// Every operation ignores the manager and forwards to L's operation of the
// same name with the remaining arguments unchanged; the optional
// `cannot_fail` of L's guard and command compilers is forwarded when L has it.
//
// The reachability analysis drives both of its domains through this adapter:
//   using Z = Manage<Dbm>;      Z::manager m;
//   auto g = Z::Guard::from_guard(m, guard);    // once per transition
//   auto r = Z::apply_guard(m, value, g).value;  // at every iteration
#pragma once

#include <vector>

#include "domains/lattice.hpp"

namespace tally {

template <Lattice L>
struct Manage {
  struct manager {};
  using t = typename L::t;

  struct Guard {
    using source = typename L::Guard::source;
    using t = typename L::Guard::t;
    static t from_guard(const manager&, const source& g) { return L::Guard::from_guard(g); }
    static bool cannot_fail(const manager&, const source& g)
      requires requires { L::Guard::cannot_fail(g); }
    {
      return L::Guard::cannot_fail(g);
    }
  };
  struct Command {
    using source = typename L::Command::source;
    using t = typename L::Command::t;
    static t from_command(const manager&, const source& c) { return L::Command::from_command(c); }
    static bool cannot_fail(const manager&, const source& c)
      requires requires { L::Command::cannot_fail(c); }
    {
      return L::Command::cannot_fail(c);
    }
  };

  static t bottom(const manager&) { return L::bottom(); }
  static t top(const manager&) { return L::top(); }
  static bool is_bottom(const manager&, const t& a) { return L::is_bottom(a); }
  static bool is_leq(const manager&, const t& a, const t& b) { return L::is_leq(a, b); }
  static t join(const manager&, const t& a, const t& b) { return L::join(a, b); }
  static t join_list(const manager&, const std::vector<t>& l) { return L::join_list(l); }
  static void canonical(const manager&, t& a) { L::canonical(a); }
  static t widening(const manager&, const t& a, const t& b) { return L::widening(a, b); }
  static Transfer<t> apply_guard(const manager&, const t& a, const typename Guard::t& g) {
    return L::apply_guard(a, g);
  }
  static Transfer<t> apply_command(const manager&, const t& a, const typename Command::t& c) {
    return L::apply_command(a, c);
  }
  static void print(const manager&, Formatter& fmt, const t& a) { L::print(fmt, a); }
  static t meet(const manager&, const t& a, const t& b) { return L::meet(a, b); }
  static t meet_list(const manager&, const std::vector<t>& l) { return L::meet_list(l); }
};

template <Lattice L>
inline constexpr bool top_is_greatest<Manage<L>> = top_is_greatest<L>;

}  // namespace tally
