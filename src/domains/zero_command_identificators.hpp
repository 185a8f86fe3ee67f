// AddSpecialIdentificators<Base>: the dimensions of a zone. Program
// variables (`Normal`, a Base identifier) plus two special dimensions:
// `Zero`, the constant 0 (x <= c is stored as x - Zero <= c), and
// `Command`, a temporary that exists only inside an assignment.
// The order is Zero < Command < every Normal; two Normal compare by Base.
// Seen through the Identificator interface, `from_symbol` makes a Normal.
#pragma once

#include <cstdint>

#include "foundations/identificator.hpp"
#include "support/format.hpp"

namespace tally {

template <class Base>
struct AddSpecialIdentificators {
  using base = typename Base::t;

  // The order of the kinds is the order of the identifiers.
  enum class Kind : std::uint8_t { Zero, Command, Normal };

  struct t {
    Kind kind = Kind::Zero;
    base id{};

    bool is_zero() const { return kind == Kind::Zero; }
    bool is_command() const { return kind == Kind::Command; }
    bool is_normal() const { return kind == Kind::Normal; }
    friend bool operator==(const t& a, const t& b) { return compare(a, b) == 0; }
  };

  // Ordered sets and maps of dimensions.
  using SetteId = OrderedSet<t, IdLess<AddSpecialIdentificators>>;
  template <class V>
  using MappeId = OrderedMap<t, V, IdLess<AddSpecialIdentificators>>;

  static t zero() { return t{Kind::Zero, base{}}; }
  static t command() { return t{Kind::Command, base{}}; }
  static t normal(const base& b) { return t{Kind::Normal, b}; }
  static t from_base(const base& b) { return normal(b); }
  template <class S>
  static t from_symbol(const S& s) {
    return normal(Base::from_symbol(s));
  }

  static int compare(const t& a, const t& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind != Kind::Normal) return 0;
    return Base::compare(a.id, b.id);
  }

  // Zero prints "0", Command "1", a Normal by Base.
  static void print(Formatter& f, const t& x) {
    switch (x.kind) {
      case Kind::Zero: fprintf(f, "%s", "0"); break;
      case Kind::Command: fprintf(f, "%s", "1"); break;
      case Kind::Normal: Base::print(f, x.id); break;
    }
  }
};

}  // namespace tally
