// Printing priorities: where parentheses go in expressions and formulas.
//
// Each binary construct has an associativity carrying its priority; its
// operands are printed at the priorities of the table below, and the whole
// is parenthesised when its priority is below the one its context demands.
// Unary constructs are never parenthesised; their operand is printed at
// `greatest_priority`. A printer called without a priority uses
// `lowest_priority`, so a top-level construct has no parentheses.
//
//   associativity     left operand at   right operand at
//   NotAssociative p  p + 1             p + 1
//   Left p            p                 p + 1
//   Right p           p + 1             p
//   Both p            p                 p
#pragma once

#include <string_view>
#include <type_traits>

#include "support/depth_guard.hpp"
#include "support/format.hpp"

namespace tally {

inline constexpr int lowest_priority = 0;
inline constexpr int greatest_priority = 3;

struct Associativity {
  enum class Kind : unsigned char { NotAssociative, Left, Right, Both };
  Kind kind;
  int priority;

  static constexpr Associativity not_associative(int p) { return {Kind::NotAssociative, p}; }
  static constexpr Associativity left(int p) { return {Kind::Left, p}; }
  static constexpr Associativity right(int p) { return {Kind::Right, p}; }
  static constexpr Associativity both(int p) { return {Kind::Both, p}; }

  constexpr int left_operand_priority() const {
    return kind == Kind::Left || kind == Kind::Both ? priority : priority + 1;
  }
  constexpr int right_operand_priority() const {
    return kind == Kind::Right || kind == Kind::Both ? priority : priority + 1;
  }
  friend constexpr bool operator==(const Associativity&, const Associativity&) = default;
};

// A non-owning reference to something printable as t(f): what "%t" prints.
class Thunk {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Thunk> && std::is_invocable_v<const F&, Formatter&>)
  Thunk(const F& f)  // NOLINT: implicit on purpose
      : obj_(&f), call_([](const void* o, Formatter& fm) { (*static_cast<const F*>(o))(fm); }) {}
  void operator()(Formatter& f) const { call_(obj_, f); }

 private:
  const void* obj_;
  void (*call_)(const void*, Formatter&);
};

// The printer that "%a" pairs with a Thunk operand.
struct ApplyThunk {
  void operator()(Formatter& f, const Thunk& t) const { t(f); }
};

// A binary operator's format: "%a" (left operand), "%s" (operator text),
// "%a" (right operand), e.g. "%a %s %a" or "%a%s%a".
using BinopFormat = FormatString<ApplyThunk, Thunk, std::string_view, ApplyThunk, Thunk>;
// A unary operator's format: "%s" (operator text) then "%a" (operand),
// e.g. "%s %a", "%s%a" or " %s %a".
using UnopFormat = FormatString<std::string_view, ApplyThunk, Thunk>;

// Prints `body` inside "(%t)" when inner < outer, otherwise inside "%t".
void print_priority(Formatter& f, Thunk body, int outer, int inner);

namespace priority_detail {

// Runs an operator format: its literal parts go to the formatter as a
// format string would send them, and `directive(k, d)` is called for the
// k-th directive d ('a' or 's'). Interpreting the checked format here
// rather than through fprintf keeps the stack use of deeply nested
// expressions small.
void run_operator_format(Formatter& f, std::string_view fmt, Thunk first, Thunk second, Thunk third);

}  // namespace priority_detail

// `print(f, e, priority)` prints an operand at a context priority.
template <class T, class P>
void print_unop(Formatter& f, const UnopFormat& fmt, const P& print, std::string_view op, const T& e) {
  auto text = [&](Formatter& g) { g.print_string(op); };
  auto operand = [&](Formatter& g) { print(g, e, greatest_priority); };
  priority_detail::run_operator_format(f, fmt.str, text, operand, operand);
}

template <class T, class P>
void print_binop(Formatter& f, const BinopFormat& fmt, const P& print, std::string_view op, const T& e1,
                 const T& e2, int outer, Associativity assoc) {
  auto left = [&](Formatter& g) { print(g, e1, assoc.left_operand_priority()); };
  auto text = [&](Formatter& g) { g.print_string(op); };
  auto right = [&](Formatter& g) { print(g, e2, assoc.right_operand_priority()); };
  const bool parenthesised = assoc.priority < outer;
  if (parenthesised) f.print_string("(");
  priority_detail::run_operator_format(f, fmt.str, left, text, right);
  if (parenthesised) f.print_string(")");
}

// The standard formats.
inline constexpr BinopFormat std_binop_format = "%a %s %a";
inline constexpr UnopFormat std_unop_format = "%s %a";
// Array subscripts: no blanks inside brackets.
inline constexpr BinopFormat compact_binop_format = "%a%s%a";
inline constexpr UnopFormat compact_unop_format = "%s%a";
// Negation of formulas: a blank, "not", two blanks, the operand.
inline constexpr UnopFormat not_unop_format = " %s %a";

}  // namespace tally
