// The Cartesian product of two abstract domains: a value is a pair and every
// operation works component by component; the two sides never exchange
// information (no reduction).
//
//   Product<A, B>          over two Lattice components, itself a Lattice;
//   ManagedProduct<A, B>   over two ManagedLattice components, itself a
//                          ManagedLattice whose manager is the pair of the
//                          two managers (the first goes to A, the second to B).
//
// Both sides compile the same source guards and commands; a compiled guard
// or command is the pair of the two compiled forms. Where both sides are
// evaluated, A's side runs first.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "domains/lattice.hpp"
#include "domains/semantic_result.hpp"
#include "support/format.hpp"

namespace tally {

namespace product_detail {

// The first and the second components of a list of pairs, in order.
template <class TA, class TB>
std::pair<std::vector<TA>, std::vector<TB>> split(const std::vector<std::pair<TA, TB>>& l) {
  // Entry i of both lists comes from pair i of the input, so order, duplicates and length are
  // kept, and an empty input gives two empty lists. The components are copied, since the input is
  // const; a component that is a shared pointer, as in PplLattice, still refers to the same cell
  // afterwards.
  std::vector<TA> firsts;
  std::vector<TB> seconds;
  firsts.reserve(l.size());
  seconds.reserve(l.size());
  for (const auto& v : l) {
    firsts.push_back(v.first);
    seconds.push_back(v.second);
  }
  // The locals become members of the returned pair, so without the moves both vectors would be
  // copied here.
  return {std::move(firsts), std::move(seconds)};
}

}  // namespace product_detail


// The requires clause makes both domains accept the same source types, so that one guard or
// command can be compiled for each. Emptiness found by one side is not written into the other: a
// pair may hold Bottom on one side and an ordinary value on the other, and is_bottom is what
// recognises it.
template <Lattice A, Lattice B>
  requires std::same_as<typename A::Guard::source, typename B::Guard::source> &&
           std::same_as<typename A::Command::source, typename B::Command::source>
struct Product {
  using t = std::pair<typename A::t, typename B::t>;

  struct Guard {
    using source = typename A::Guard::source;
    using t = std::pair<typename A::Guard::t, typename B::Guard::t>;
    // The source guard is compiled once per domain and the two forms travel together; apply_guard
    // later hands each side its own half. A's compilation ends before B's starts, so if A's
    // throws, B's is not attempted.
    static t from_guard(const source& g) {
      auto a = A::Guard::from_guard(g);
      return {std::move(a), B::Guard::from_guard(g)};
    }
  };
  struct Command {
    using source = typename A::Command::source;
    using t = std::pair<typename A::Command::t, typename B::Command::t>;
    static t from_command(const source& c) {
      auto a = A::Command::from_command(c);
      return {std::move(a), B::Command::from_command(c)};
    }
  };

  static t bottom() {
    auto a = A::bottom();
    return {std::move(a), B::bottom()};
  }
  static t top() {
    auto a = A::top();
    return {std::move(a), B::top()};
  }
  // A pair is empty as soon as one side is.
  static bool is_bottom(const t& v) { return A::is_bottom(v.first) || B::is_bottom(v.second); }
  // The order is that of the pairs, without a look at is_bottom. With polyhedra as B, (Bottom, x
  // >= 0) is not below (top, x >= 5): A's test succeeds, B's fails, although the first pair counts
  // as empty.
  static bool is_leq(const t& v1, const t& v2) {
    return A::is_leq(v1.first, v2.first) && B::is_leq(v1.second, v2.second);
  }
  // A side of a pair that is empty only through its other side still contributes. With polyhedra
  // on both sides, joining (Bottom, x = 0) with (y = 1, x = 5) gives y = 1 for A, but 0 <= x <= 5
  // for B.
  static t join(const t& v1, const t& v2) {
    auto a = A::join(v1.first, v2.first);
    return {std::move(a), B::join(v1.second, v2.second)};
  }
  // Each domain gets its whole list at once, so its own join_list decides the folding and the
  // result for an empty list (Bottom for PplLattice).
  static t join_list(const std::vector<t>& l) {
    auto [firsts, seconds] = split(l);
    auto a = A::join_list(firsts);
    return {std::move(a), B::join_list(seconds)};
  }
  // The pair is taken by non-const reference because a component may be rewritten in place. Where
  // a component is a shared cell, as in PplLattice, other pairs holding that cell see the change
  // too.
  static void canonical(t& v) {
    A::canonical(v.first);
    B::canonical(v.second);
  }
  // The operand order matters: v1 is the old value and v2 the new one. Preconditions hold per
  // side, not per pair: PplLattice throws InvalidArgument when its second operand is empty and its
  // first is not, so (y = 1, Bottom) widened by (Bottom, x = 0) throws in A although both pairs
  // count as empty.
  static t widening(const t& v1, const t& v2) {
    auto a = A::widening(v1.first, v2.first);
    return {std::move(a), B::widening(v1.second, v2.second)};
  }
  // The result may be empty on one side only; the other side keeps its own intersection.
  static t meet(const t& v1, const t& v2) {
    auto a = A::meet(v1.first, v2.first);
    return {std::move(a), B::meet(v1.second, v2.second)};
  }
  static t meet_list(const std::vector<t>& l) {
    auto [firsts, seconds] = split(l);
    auto a = A::meet_list(firsts);
    return {std::move(a), B::meet_list(seconds)};
  }

  // Skip if either is Skip, else Abstracted if either is, else Exact.
  static SemanticResult combine_results(SemanticResult r1, SemanticResult r2) {
    return combine_semantic_result(r1, r2);
  }
  // B's guard is applied even when A's result is already empty, so both halves of the result come
  // from their own transfer. The tag is Exact only if both sides were exact.
  static Transfer<t> apply_guard(const t& v, const typename Guard::t& g) {
    auto ra = A::apply_guard(v.first, g.first);
    auto rb = B::apply_guard(v.second, g.second);
    return {{std::move(ra.value), std::move(rb.value)},
            combine_results(ra.semantic_result, rb.semantic_result)};
  }
  // A combined Skip does not mean that the pair is unchanged: for an array cell assignment
  // PplLattice returns Skip with its value as it was, while the other side may have followed the
  // assignment.
  static Transfer<t> apply_command(const t& v, const typename Command::t& c) {
    auto ra = A::apply_command(v.first, c.first);
    auto rb = B::apply_command(v.second, c.second);
    return {{std::move(ra.value), std::move(rb.value)},
            combine_results(ra.semantic_result, rb.semantic_result)};
  }

  // A's text, a newline, B's text.
  static void print(Formatter& fmt, const t& v) {
    A::print(fmt, v.first);
    // The newline is written even if a side prints nothing, as PplLattice does for a value without
    // constraints.
    fprintf(fmt, "%s", "\n");
    B::print(fmt, v.second);
  }

 private:
  static auto split(const std::vector<t>& l) { return product_detail::split<typename A::t, typename B::t>(l); }
};

// The same scheme for domains whose operations need a manager. A value does not record its
// manager, so the caller passes the pair of managers to each call, and nothing here checks that it
// is the one the value was made with.
template <ManagedLattice A, ManagedLattice B>
  requires std::same_as<typename A::Guard::source, typename B::Guard::source> &&
           std::same_as<typename A::Command::source, typename B::Command::source>
struct ManagedProduct {
  using manager = std::pair<typename A::manager, typename B::manager>;
  using t = std::pair<typename A::t, typename B::t>;

  struct Guard {
    using source = typename A::Guard::source;
    using t = std::pair<typename A::Guard::t, typename B::Guard::t>;
    // Compilation takes the manager too, so each compiled half is made with the manager of its own
    // domain.
    static t from_guard(const manager& m, const source& g) {
      auto a = A::Guard::from_guard(m.first, g);
      return {std::move(a), B::Guard::from_guard(m.second, g)};
    }
  };
  struct Command {
    using source = typename A::Command::source;
    using t = std::pair<typename A::Command::t, typename B::Command::t>;
    static t from_command(const manager& m, const source& c) {
      auto a = A::Command::from_command(m.first, c);
      return {std::move(a), B::Command::from_command(m.second, c)};
    }
  };

  static t bottom(const manager& m) {
    auto a = A::bottom(m.first);
    return {std::move(a), B::bottom(m.second)};
  }
  static t top(const manager& m) {
    auto a = A::top(m.first);
    return {std::move(a), B::top(m.second)};
  }
  // The test stops at A when A's side is empty; B's manager is then not used.
  static bool is_bottom(const manager& m, const t& v) {
    return A::is_bottom(m.first, v.first) || B::is_bottom(m.second, v.second);
  }
  static bool is_leq(const manager& m, const t& v1, const t& v2) {
    return A::is_leq(m.first, v1.first, v2.first) && B::is_leq(m.second, v1.second, v2.second);
  }
  static t join(const manager& m, const t& v1, const t& v2) {
    auto a = A::join(m.first, v1.first, v2.first);
    return {std::move(a), B::join(m.second, v1.second, v2.second)};
  }
  static t join_list(const manager& m, const std::vector<t>& l) {
    auto [firsts, seconds] = split(l);
    auto a = A::join_list(m.first, firsts);
    return {std::move(a), B::join_list(m.second, seconds)};
  }
  static void canonical(const manager& m, t& v) {
    A::canonical(m.first, v.first);
    B::canonical(m.second, v.second);
  }
  // As in Product, v1 is the old value, and each domain's demands on its operands apply to its own
  // side.
  static t widening(const manager& m, const t& v1, const t& v2) {
    auto a = A::widening(m.first, v1.first, v2.first);
    return {std::move(a), B::widening(m.second, v1.second, v2.second)};
  }
  static t meet(const manager& m, const t& v1, const t& v2) {
    auto a = A::meet(m.first, v1.first, v2.first);
    return {std::move(a), B::meet(m.second, v1.second, v2.second)};
  }
  static t meet_list(const manager& m, const std::vector<t>& l) {
    auto [firsts, seconds] = split(l);
    auto a = A::meet_list(m.first, firsts);
    return {std::move(a), B::meet_list(m.second, seconds)};
  }

  static SemanticResult combine_results(SemanticResult r1, SemanticResult r2) {
    return combine_semantic_result(r1, r2);
  }
  // Each half of the compiled guard meets the value and manager of its own side; an empty result
  // for A does not keep B from running.
  static Transfer<t> apply_guard(const manager& m, const t& v, const typename Guard::t& g) {
    auto ra = A::apply_guard(m.first, v.first, g.first);
    auto rb = B::apply_guard(m.second, v.second, g.second);
    return {{std::move(ra.value), std::move(rb.value)},
            combine_results(ra.semantic_result, rb.semantic_result)};
  }
  static Transfer<t> apply_command(const manager& m, const t& v, const typename Command::t& c) {
    auto ra = A::apply_command(m.first, v.first, c.first);
    auto rb = B::apply_command(m.second, v.second, c.second);
    return {{std::move(ra.value), std::move(rb.value)},
            combine_results(ra.semantic_result, rb.semantic_result)};
  }

  static void print(const manager& m, Formatter& fmt, const t& v) {
    A::print(m.first, fmt, v.first);
    fprintf(fmt, "%s", "\n");
    B::print(m.second, fmt, v.second);
  }

 private:
  // Splitting only copies components into two lists, so it needs no manager.
  static auto split(const std::vector<t>& l) { return product_detail::split<typename A::t, typename B::t>(l); }
};

}  // namespace tally
