// AddBottom<L>: L completed with an explicit least element.
//
// A value is a shared mutable cell holding either Bottom or Abs of an L
// value. Operations return a fresh cell unless their comment says they
// return an operand itself; `canonical` overwrites the cell in place, so
// every holder of that cell sees the result.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "domains/lattice.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

struct BottomValue {};

// Bottom, or Abs of a V.
template <class V>
using CompletedAbstractValue = std::variant<BottomValue, V>;

template <Lattice L>
struct AddBottom {
  using inner = typename L::t;
  using cell = CompletedAbstractValue<inner>;
  using t = std::shared_ptr<cell>;
  using Guard = typename L::Guard;
  using Command = typename L::Command;

  static t make_bottom() { return std::make_shared<cell>(BottomValue{}); }
  static t make_abs(inner v) { return std::make_shared<cell>(std::move(v)); }
  static const inner* content(const t& a) { return std::get_if<inner>(a.get()); }

  static t bottom() { return make_bottom(); }
  static t top() { return make_abs(L::top()); }
  // Looks at the cell only; L's own is_bottom is not consulted.
  static bool is_bottom(const t& a) { return content(a) == nullptr; }

  // Bottom <= a; a value <= Bottom never holds.
  static bool is_leq(const t& a1, const t& a2) {
    const inner* p1 = content(a1);
    if (!p1) return true;
    const inner* p2 = content(a2);
    if (!p2) return false;
    return L::is_leq(*p1, *p2);
  }

  // Bottom join a = a (in a fresh cell), and symmetrically.
  static t join(const t& a1, const t& a2) {
    const inner* p1 = content(a1);
    const inner* p2 = content(a2);
    if (!p1) return std::make_shared<cell>(*a2);
    if (!p2) return std::make_shared<cell>(*a1);
    return make_abs(L::join(*p1, *p2));
  }

  // The non-bottom contents, in reverse order, joined by L.
  static t join_list(const std::vector<t>& l) {
    std::vector<inner> values;
    for (auto it = l.rbegin(); it != l.rend(); ++it)
      if (const inner* p = content(*it)) values.push_back(*p);
    if (values.empty()) return make_bottom();
    return make_abs(L::join_list(values));
  }

  // a meet Bottom = Bottom meet a = Bottom.
  static t meet(const t& a1, const t& a2) {
    const inner* p1 = content(a1);
    const inner* p2 = content(a2);
    if (!p1 || !p2) return make_bottom();
    return make_abs(L::meet(*p1, *p2));
  }

  // Any Bottom gives Bottom; the empty meet is top.
  static t meet_list(const std::vector<t>& l) {
    std::vector<inner> values;
    for (const t& a : l) {
      const inner* p = content(a);
      if (!p) return make_bottom();
      values.push_back(*p);
    }
    if (values.empty()) return make_abs(L::top());
    return make_abs(L::meet_list(values));
  }

  static void canonical(const t& a) {
    inner* p = std::get_if<inner>(a.get());
    if (!p) return;
    L::canonical(*p);
    if (L::is_bottom(*p)) *a = BottomValue{};
  }

  // Bottom widened by a2 is a2 itself; a value widened by Bottom is an error.
  static t widening(const t& a1, const t& a2) {
    const inner* p1 = content(a1);
    if (!p1) return a2;
    const inner* p2 = content(a2);
    if (!p2) throw InvalidArgument("second operand of widening is empty although first one is not");
    return make_abs(L::widening(*p1, *p2));
  }

  static Transfer<t> apply_guard(const t& a, const typename Guard::t& g) {
    const inner* p = content(a);
    if (!p) return {make_bottom(), SemanticResult::Exact};
    auto r = L::apply_guard(*p, g);
    return {make_abs(std::move(r.value)), r.semantic_result};
  }

  static Transfer<t> apply_command(const t& a, const typename Command::t& c) {
    const inner* p = content(a);
    if (!p) return {make_bottom(), SemanticResult::Exact};
    auto r = L::apply_command(*p, c);
    return {make_abs(std::move(r.value)), r.semantic_result};
  }

  static void print(Formatter& fmt, const t& a) {
    const inner* p = content(a);
    if (!p) {
      fprintf_dynamic(fmt, "BOTTOM\n");
      return;
    }
    L::print(fmt, *p);
  }
};

}  // namespace tally
