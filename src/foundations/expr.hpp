// Expression trees, comparisons, formulas, guards and commands.
//
// These are the shapes in which the front ends hand arithmetic and conditions
// to the rest of the system. Every shape is a template over the identifier
// type Id; `Value`, `Expression`, `Comparison`, `Formula`, `Guard` and
// `Command` are the shapes over `Symbol` that the program graph stores.
//
// Trees are immutable and shared: a `PExpression` or `PFormula` is a counted
// handle to a node (tree_node.hpp), so copying one costs a reference count.
// Variables, small integers and the two truth values are one shared node
// each. Each node is a std::variant whose alternatives are the
// constructors of the shape, in this order:
//
//   PValue       Const, Array (name, subscript), Variable, Unknown ("?")
//   PExpression  Value, Neg, Plus, Minus, Mul, Div
//   PComparison  Eq, Neq, GreaterEq, Greater (left, right)
//   PFormula     Not, Or, And, Imply, True, False, Predicate, Comparison
//   GenericCommand<V, F, E>  BooleanAssign (V, F), NumericalAssign (V, E)
//
// == is structural equality. Walks over trees (equality, renaming, printing)
// count their depth with DepthGuard, and dropping the last handle of a deep
// tree frees it without recursion, so no input depth can exhaust the stack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundations/constants.hpp"
#include "foundations/priority.hpp"
#include "foundations/symbol.hpp"
#include "foundations/tree_node.hpp"
#include "support/depth_guard.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

namespace expr_detail {

// Takes the last reference to a tree node and frees it, and the nodes it
// owns alone, one at a time from a work list instead of recursively.
void release(std::shared_ptr<const void> node) noexcept;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace expr_detail

template <class Id>
class PExpression;
template <class Id>
class PFormula;

template <class Id>
class PValue {
 public:
  struct Const {
    tally::Const c;
    friend bool operator==(const Const&, const Const&) = default;
  };
  struct Array {
    Id name;
    PExpression<Id> index;
    friend bool operator==(const Array&, const Array&) = default;
  };
  struct Variable {
    Id name;
    friend bool operator==(const Variable&, const Variable&) = default;
  };
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  using Node = std::variant<Const, Array, Variable, Unknown>;

  PValue(Node n) : node_(std::move(n)) {}  // NOLINT: a node is a value

  static PValue constant(tally::Const c) { return PValue(Const{c}); }
  static PValue integer(std::int64_t i) { return PValue(Const{tally::Const::integer(i)}); }
  static PValue array(Id name, PExpression<Id> index) { return PValue(Array{std::move(name), std::move(index)}); }
  static PValue var(Id name) { return PValue(Variable{std::move(name)}); }
  static PValue unknown() { return PValue(Unknown{}); }

  const Node& node() const { return node_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&node_);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), node_);
  }

  friend bool operator==(const PValue&, const PValue&) = default;

 private:
  Node node_;
};

template <class Id>
class PExpression {
 public:
  struct Value;
  struct Neg;
  struct Plus;
  struct Minus;
  struct Mul;
  struct Div;
  using Node = std::variant<Value, Neg, Plus, Minus, Mul, Div>;

  // The constant Integer 0.
  PExpression() : p_(zero_node()) {}
  PExpression(Node n) : p_(Ref::make(std::move(n))) {}  // NOLINT: a node is an expression

  // Leaves over symbols that are variables or small integers are shared:
  // every x (every 1) is one node, so a program's many occurrences of its
  // few variables and constants cost one node each.
  static PExpression value(PValue<Id> v) {
    if constexpr (std::is_same_v<Id, Symbol>) {
      if (const Ref* leaf = shared_leaf(v)) return PExpression(*leaf);
    }
    return PExpression(Node(Value{std::move(v)}));
  }
  static PExpression constant(tally::Const c) { return value(PValue<Id>::constant(c)); }
  static PExpression integer(std::int64_t i) { return value(PValue<Id>::integer(i)); }
  static PExpression var(Id name) { return value(PValue<Id>::var(std::move(name))); }
  static PExpression array(Id name, PExpression index) {
    return value(PValue<Id>::array(std::move(name), std::move(index)));
  }
  static PExpression unknown() { return value(PValue<Id>::unknown()); }
  static PExpression neg(PExpression e) { return PExpression(Node(Neg{std::move(e)})); }
  static PExpression plus(PExpression a, PExpression b) { return PExpression(Node(Plus{std::move(a), std::move(b)})); }
  static PExpression minus(PExpression a, PExpression b) {
    return PExpression(Node(Minus{std::move(a), std::move(b)}));
  }
  static PExpression mul(PExpression a, PExpression b) { return PExpression(Node(Mul{std::move(a), std::move(b)})); }
  static PExpression div(PExpression a, PExpression b) { return PExpression(Node(Div{std::move(a), std::move(b)})); }

  const Node& node() const { return *p_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(p_.get());
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(*p_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), *p_);
  }
  // Whether both handles share one node (implies ==).
  bool same(const PExpression& o) const { return p_ == o.p_; }

  friend bool operator==(const PExpression& a, const PExpression& b) {
    if (a.p_ == b.p_) return true;
    DepthGuard guard;
    return *a.p_ == *b.p_;
  }

 private:
  using Ref = tree_detail::NodeRef<Node>;

  static const Ref& zero_node() {
    static const Ref zero = Ref::make(Value{PValue<Id>::integer(0)});
    return zero;
  }

  explicit PExpression(const Ref& p) : p_(p) {}

  // The shared node of a variable or of an integer in [kLowest, kHighest),
  // or nullptr. The leaves are made on first use and kept for the run.
  static constexpr std::int64_t kLowest = -64;
  static constexpr std::int64_t kHighest = 1024;
  static const Ref* shared_leaf(const PValue<Id>& v) {
    if (const auto* x = v.template get_if<typename PValue<Id>::Variable>()) {
      return tree_detail::shared_leaf<Ref>(x->name.id(), [&] { return Ref::make(Value{v}); });
    }
    if (const auto* c = v.template get_if<typename PValue<Id>::Const>()) {
      if (!c->c.is_integer()) return nullptr;
      const std::int64_t i = c->c.as_rational().num;
      if (i < kLowest || i >= kHighest) return nullptr;
      // Integers follow the variables' numbers in the same table.
      return tree_detail::shared_leaf<Ref>(tree_detail::kLeafIntegers + static_cast<std::uint32_t>(i - kLowest),
                                           [&] { return Ref::make(Value{v}); });
    }
    return nullptr;
  }

  Ref p_;
};

template <class Id>
struct PExpression<Id>::Value {
  PValue<Id> v;
  friend bool operator==(const Value&, const Value&) = default;
};
template <class Id>
struct PExpression<Id>::Neg {
  PExpression<Id> e;
  friend bool operator==(const Neg&, const Neg&) = default;
};
template <class Id>
struct PExpression<Id>::Plus {
  PExpression<Id> left, right;
  friend bool operator==(const Plus&, const Plus&) = default;
};
template <class Id>
struct PExpression<Id>::Minus {
  PExpression<Id> left, right;
  friend bool operator==(const Minus&, const Minus&) = default;
};
template <class Id>
struct PExpression<Id>::Mul {
  PExpression<Id> left, right;
  friend bool operator==(const Mul&, const Mul&) = default;
};
template <class Id>
struct PExpression<Id>::Div {
  PExpression<Id> left, right;
  friend bool operator==(const Div&, const Div&) = default;
};

template <class Id>
PExpression<Id> make_neg(PExpression<Id> e) {
  return PExpression<Id>::neg(std::move(e));
}
template <class Id>
PExpression<Id> make_plus(PExpression<Id> a, PExpression<Id> b) {
  return PExpression<Id>::plus(std::move(a), std::move(b));
}
template <class Id>
PExpression<Id> make_minus(PExpression<Id> a, PExpression<Id> b) {
  return PExpression<Id>::minus(std::move(a), std::move(b));
}
template <class Id>
PExpression<Id> make_mul(PExpression<Id> a, PExpression<Id> b) {
  return PExpression<Id>::mul(std::move(a), std::move(b));
}
template <class Id>
PExpression<Id> make_div(PExpression<Id> a, PExpression<Id> b) {
  return PExpression<Id>::div(std::move(a), std::move(b));
}

// A comparison of two expressions: left = right, left <> right, left >= right,
// left > right.
template <class Id>
class PComparison {
 public:
  struct Eq {
    PExpression<Id> left, right;
    friend bool operator==(const Eq&, const Eq&) = default;
  };
  struct Neq {
    PExpression<Id> left, right;
    friend bool operator==(const Neq&, const Neq&) = default;
  };
  struct GreaterEq {
    PExpression<Id> left, right;
    friend bool operator==(const GreaterEq&, const GreaterEq&) = default;
  };
  struct Greater {
    PExpression<Id> left, right;
    friend bool operator==(const Greater&, const Greater&) = default;
  };
  using Node = std::variant<Eq, Neq, GreaterEq, Greater>;

  PComparison(Node n) : node_(std::move(n)) {}  // NOLINT: a node is a comparison

  static PComparison eq(PExpression<Id> l, PExpression<Id> r) { return PComparison(Eq{std::move(l), std::move(r)}); }
  static PComparison neq(PExpression<Id> l, PExpression<Id> r) { return PComparison(Neq{std::move(l), std::move(r)}); }
  static PComparison greater_eq(PExpression<Id> l, PExpression<Id> r) {
    return PComparison(GreaterEq{std::move(l), std::move(r)});
  }
  static PComparison greater(PExpression<Id> l, PExpression<Id> r) {
    return PComparison(Greater{std::move(l), std::move(r)});
  }

  const Node& node() const { return node_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&node_);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), node_);
  }
  const PExpression<Id>& left() const {
    return std::visit([](const auto& c) -> const PExpression<Id>& { return c.left; }, node_);
  }
  const PExpression<Id>& right() const {
    return std::visit([](const auto& c) -> const PExpression<Id>& { return c.right; }, node_);
  }
  // The operator text: "=", "<>", ">=" or ">".
  std::string_view op() const {
    static constexpr std::string_view ops[] = {"=", "<>", ">=", ">"};
    return ops[node_.index()];
  }

  friend bool operator==(const PComparison&, const PComparison&) = default;

 private:
  Node node_;
};

template <class Id>
class PFormula {
 public:
  struct Not;
  struct Or;
  struct And;
  struct Imply;
  struct True;
  struct False;
  struct Predicate;
  struct Comparison;
  using Node = std::variant<Not, Or, And, Imply, True, False, Predicate, Comparison>;

  // True.
  PFormula() : p_(true_node()) {}
  PFormula(Node n) : p_(Ref::make(std::move(n))) {}  // NOLINT: a node is a formula

  static PFormula make_true() { return PFormula(); }
  static PFormula make_false() { return PFormula(false_node()); }
  static PFormula make_not(PFormula f) { return PFormula(Node(Not{std::move(f)})); }
  static PFormula make_or(PFormula a, PFormula b) { return PFormula(Node(Or{std::move(a), std::move(b)})); }
  static PFormula make_and(PFormula a, PFormula b) { return PFormula(Node(And{std::move(a), std::move(b)})); }
  static PFormula make_imply(PFormula a, PFormula b) { return PFormula(Node(Imply{std::move(a), std::move(b)})); }
  static PFormula predicate(Id name) { return PFormula(Node(Predicate{std::move(name)})); }
  static PFormula comparison(PComparison<Id> c) { return PFormula(Node(Comparison{std::move(c)})); }

  const Node& node() const { return *p_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(p_.get());
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(*p_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), *p_);
  }
  bool same(const PFormula& o) const { return p_ == o.p_; }

  friend bool operator==(const PFormula& a, const PFormula& b) {
    if (a.p_ == b.p_) return true;
    DepthGuard guard;
    return *a.p_ == *b.p_;
  }

 private:
  using Ref = tree_detail::NodeRef<Node>;

  explicit PFormula(const Ref& p) : p_(p) {}
  static const Ref& true_node() {
    static const Ref t = Ref::make(True{});
    return t;
  }
  static const Ref& false_node() {
    static const Ref f = Ref::make(False{});
    return f;
  }
  Ref p_;
};

template <class Id>
struct PFormula<Id>::Not {
  PFormula<Id> f;
  friend bool operator==(const Not&, const Not&) = default;
};
template <class Id>
struct PFormula<Id>::Or {
  PFormula<Id> left, right;
  friend bool operator==(const Or&, const Or&) = default;
};
template <class Id>
struct PFormula<Id>::And {
  PFormula<Id> left, right;
  friend bool operator==(const And&, const And&) = default;
};
template <class Id>
struct PFormula<Id>::Imply {
  PFormula<Id> left, right;
  friend bool operator==(const Imply&, const Imply&) = default;
};
template <class Id>
struct PFormula<Id>::True {
  friend bool operator==(const True&, const True&) = default;
};
template <class Id>
struct PFormula<Id>::False {
  friend bool operator==(const False&, const False&) = default;
};
template <class Id>
struct PFormula<Id>::Predicate {
  Id name;
  friend bool operator==(const Predicate&, const Predicate&) = default;
};
template <class Id>
struct PFormula<Id>::Comparison {
  PComparison<Id> c;
  friend bool operator==(const Comparison&, const Comparison&) = default;
};

// A guard is a formula.
template <class Id>
using PGuard = PFormula<Id>;

// An assignment: a truth value to a boolean variable, or a number to a
// variable or array element.
template <class V, class F, class E>
class GenericCommand {
 public:
  struct BooleanAssign {
    V value;
    F formula;
    friend bool operator==(const BooleanAssign&, const BooleanAssign&) = default;
  };
  struct NumericalAssign {
    V value;
    E expression;
    friend bool operator==(const NumericalAssign&, const NumericalAssign&) = default;
  };
  using Node = std::variant<BooleanAssign, NumericalAssign>;

  GenericCommand(Node n) : node_(std::move(n)) {}  // NOLINT: a node is a command

  static GenericCommand boolean(V v, F f) { return GenericCommand(BooleanAssign{std::move(v), std::move(f)}); }
  static GenericCommand numerical(V v, E e) { return GenericCommand(NumericalAssign{std::move(v), std::move(e)}); }

  const Node& node() const { return node_; }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&node_);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node_);
  }
  template <class Fn>
  decltype(auto) visit(Fn&& fn) const {
    return std::visit(std::forward<Fn>(fn), node_);
  }
  // The assigned value (the left-hand side).
  const V& lhs() const {
    return std::visit([](const auto& c) -> const V& { return c.value; }, node_);
  }

  friend bool operator==(const GenericCommand&, const GenericCommand&) = default;

 private:
  Node node_;
};

template <class Id>
using PCommand = GenericCommand<PValue<Id>, PFormula<Id>, PExpression<Id>>;

// The shapes over symbols.
using Value = PValue<Symbol>;
using Expression = PExpression<Symbol>;
using Comparison = PComparison<Symbol>;
using Formula = PFormula<Symbol>;
using Guard = Formula;
using Command = PCommand<Symbol>;

// ---------------------------------------------------------------------------
// Printing, with a caller-given printer of identifiers pid(f, id).

template <class Id, class PId>
void print_expression_with(Formatter& f, const PId& pid, const PExpression<Id>& e,
                           const BinopFormat& binop = std_binop_format, const UnopFormat& unop = std_unop_format,
                           int priority = lowest_priority);

// Const: the constant; Array: "%a[%a]", the subscript at priority 0 without
// blanks; Variable: the name; Unknown: "?".
template <class Id, class PId>
void print_value_with(Formatter& f, const PId& pid, const PValue<Id>& v) {
  using V = PValue<Id>;
  v.visit(expr_detail::Overloaded{
      [&](const typename V::Const& c) { Constants::print(f, c.c); },
      [&](const typename V::Array& a) {
        auto subscript = [&](Formatter& g, const PExpression<Id>& i) {
          print_expression_with(g, pid, i, compact_binop_format, compact_unop_format, lowest_priority);
        };
        auto name = [&](Formatter& g, const Id& n) { pid(g, n); };
        fprintf(f, "%a[%a]", name, a.name, subscript, a.index);
      },
      [&](const typename V::Variable& x) { pid(f, x.name); },
      [&](const typename V::Unknown&) { f.print_string("?"); },
  });
}

// The formats are passed unchanged to every sub-tree.
template <class Id, class PId>
void print_expression_with(Formatter& f, const PId& pid, const PExpression<Id>& e, const BinopFormat& binop,
                           const UnopFormat& unop, int priority) {
  DepthGuard guard;
  using E = PExpression<Id>;
  auto rec = [&](Formatter& g, const E& x, int p) { print_expression_with(g, pid, x, binop, unop, p); };
  e.visit(expr_detail::Overloaded{
      [&](const typename E::Value& v) { print_value_with(f, pid, v.v); },
      [&](const typename E::Neg& n) { print_unop(f, unop, rec, "-", n.e); },
      [&](const typename E::Plus& b) {
        print_binop(f, binop, rec, "+", b.left, b.right, priority, Associativity::both(1));
      },
      [&](const typename E::Minus& b) {
        print_binop(f, binop, rec, "-", b.left, b.right, priority, Associativity::left(1));
      },
      [&](const typename E::Mul& b) {
        print_binop(f, binop, rec, "*", b.left, b.right, priority, Associativity::both(2));
      },
      [&](const typename E::Div& b) {
        print_binop(f, binop, rec, "/", b.left, b.right, priority, Associativity::left(2));
      },
  });
}

// "%a %s %a": left side, operator, right side; a side is never parenthesised.
template <class Id, class PId>
void print_comparison_with(Formatter& f, const PId& pid, const PComparison<Id>& c) {
  auto side = [&](Formatter& g, const PExpression<Id>& x) { print_expression_with(g, pid, x); };
  fprintf(f, "%a %s %a", side, c.left(), c.op(), side, c.right());
}

template <class Id, class PId>
void print_formula_with(Formatter& f, const PId& pid, const PFormula<Id>& phi, int priority = lowest_priority) {
  DepthGuard guard;
  using F = PFormula<Id>;
  auto rec = [&](Formatter& g, const F& x, int p) { print_formula_with(g, pid, x, p); };
  phi.visit(expr_detail::Overloaded{
      [&](const typename F::Not& n) { print_unop(f, not_unop_format, rec, "not ", n.f); },
      [&](const typename F::Or& b) {
        print_binop(f, std_binop_format, rec, "or", b.left, b.right, priority, Associativity::not_associative(1));
      },
      [&](const typename F::And& b) {
        print_binop(f, std_binop_format, rec, "and", b.left, b.right, priority, Associativity::both(2));
      },
      [&](const typename F::Imply& b) {
        print_binop(f, std_binop_format, rec, "=>", b.left, b.right, priority, Associativity::not_associative(3));
      },
      [&](const typename F::True&) { f.print_string("true"); },
      [&](const typename F::False&) { f.print_string("false"); },
      [&](const typename F::Predicate& p) { pid(f, p.name); },
      [&](const typename F::Comparison& c) { print_comparison_with(f, pid, c.c); },
  });
}

// "%a <- %a": the assigned value, then the formula or the expression.
template <class V, class F, class E, class PV, class PF, class PE>
void print_command_with(Formatter& f, const GenericCommand<V, F, E>& c, const PV& print_value,
                        const PF& print_formula, const PE& print_expr) {
  using C = GenericCommand<V, F, E>;
  // Printers are wrapped so that plain functions can be passed too.
  auto lhs = [&](Formatter& g, const V& v) { print_value(g, v); };
  auto formula = [&](Formatter& g, const F& x) { print_formula(g, x); };
  auto expression = [&](Formatter& g, const E& x) { print_expr(g, x); };
  c.visit(expr_detail::Overloaded{
      [&](const typename C::BooleanAssign& a) { fprintf(f, "%a <- %a", lhs, a.value, formula, a.formula); },
      [&](const typename C::NumericalAssign& a) { fprintf(f, "%a <- %a", lhs, a.value, expression, a.expression); },
  });
}

// The commands separated by ", "; nothing for none.
template <class C, class PC>
void print_commands_with(Formatter& f, const std::vector<C>& cs, const PC& print_command) {
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (i) f.print_string(", ");
    print_command(f, cs[i]);
  }
}

// ---------------------------------------------------------------------------
// Renaming and value rewriting. Trees are walked left to right (an array's
// name before its subscript, a command's left-hand side first), so functions
// with effects see the identifiers in reading order.

namespace expr_detail {
template <class T>
struct ValueId;
template <class Id>
struct ValueId<PValue<Id>> {
  using type = Id;
};
}  // namespace expr_detail

struct StdExpression {
  // f(id) -> new id, applied to every identifier (array names, variables,
  // predicates, and inside subscripts).
  template <class Id, class F, class Id2 = std::decay_t<std::invoke_result_t<const F&, const Id&>>>
  static PValue<Id2> value_map(const F& f, const PValue<Id>& v) {
    using V = PValue<Id>;
    return v.visit(expr_detail::Overloaded{
        [&](const typename V::Const& c) { return PValue<Id2>::constant(c.c); },
        [&](const typename V::Array& a) {
          auto name = f(a.name);
          return PValue<Id2>::array(std::move(name), expression_map(f, a.index));
        },
        [&](const typename V::Variable& x) { return PValue<Id2>::var(f(x.name)); },
        [&](const typename V::Unknown&) { return PValue<Id2>::unknown(); },
    });
  }

  template <class Id, class F, class Id2 = std::decay_t<std::invoke_result_t<const F&, const Id&>>>
  static PExpression<Id2> expression_map(const F& f, const PExpression<Id>& e) {
    return expression_map_values([&](const PValue<Id>& v) { return value_map(f, v); }, e);
  }

  template <class Id, class F, class Id2 = std::decay_t<std::invoke_result_t<const F&, const Id&>>>
  static PComparison<Id2> comparison_map(const F& f, const PComparison<Id>& c) {
    return comparison_map_values([&](const PValue<Id>& v) { return value_map(f, v); }, c);
  }

  template <class Id, class F, class Id2 = std::decay_t<std::invoke_result_t<const F&, const Id&>>>
  static PFormula<Id2> formula_map(const F& f, const PFormula<Id>& phi) {
    DepthGuard guard;
    using Fo = PFormula<Id>;
    using R = PFormula<Id2>;
    return phi.visit(expr_detail::Overloaded{
        [&](const typename Fo::Not& n) { return R::make_not(formula_map(f, n.f)); },
        [&](const typename Fo::Or& b) {
          auto l = formula_map(f, b.left);
          return R::make_or(std::move(l), formula_map(f, b.right));
        },
        [&](const typename Fo::And& b) {
          auto l = formula_map(f, b.left);
          return R::make_and(std::move(l), formula_map(f, b.right));
        },
        [&](const typename Fo::Imply& b) {
          auto l = formula_map(f, b.left);
          return R::make_imply(std::move(l), formula_map(f, b.right));
        },
        [&](const typename Fo::True&) { return R::make_true(); },
        [&](const typename Fo::False&) { return R::make_false(); },
        [&](const typename Fo::Predicate& p) { return R::predicate(f(p.name)); },
        [&](const typename Fo::Comparison& c) { return R::comparison(comparison_map(f, c.c)); },
    });
  }

  template <class Id, class F>
  static auto guard_map(const F& f, const PGuard<Id>& g) {
    return formula_map(f, g);
  }

  template <class Id, class F, class Id2 = std::decay_t<std::invoke_result_t<const F&, const Id&>>>
  static PCommand<Id2> command_map(const F& f, const PCommand<Id>& c) {
    using C = PCommand<Id>;
    using R = PCommand<Id2>;
    return c.visit(expr_detail::Overloaded{
        [&](const typename C::BooleanAssign& a) {
          auto v = value_map(f, a.value);
          return R::boolean(std::move(v), formula_map(f, a.formula));
        },
        [&](const typename C::NumericalAssign& a) {
          auto v = value_map(f, a.value);
          return R::numerical(std::move(v), expression_map(f, a.expression));
        },
    });
  }

  // g(value) -> value, applied to every Value leaf of an expression (an
  // array value is passed whole, and g is not applied inside its subscript).
  template <class Id, class G,
            class Id2 = typename expr_detail::ValueId<std::decay_t<std::invoke_result_t<const G&, const PValue<Id>&>>>::type>
  static PExpression<Id2> expression_map_values(const G& g, const PExpression<Id>& e) {
    DepthGuard guard;
    using E = PExpression<Id>;
    using R = PExpression<Id2>;
    return e.visit(expr_detail::Overloaded{
        [&](const typename E::Value& v) { return R::value(g(v.v)); },
        [&](const typename E::Neg& n) { return R::neg(expression_map_values(g, n.e)); },
        [&](const typename E::Plus& b) {
          auto l = expression_map_values(g, b.left);
          return R::plus(std::move(l), expression_map_values(g, b.right));
        },
        [&](const typename E::Minus& b) {
          auto l = expression_map_values(g, b.left);
          return R::minus(std::move(l), expression_map_values(g, b.right));
        },
        [&](const typename E::Mul& b) {
          auto l = expression_map_values(g, b.left);
          return R::mul(std::move(l), expression_map_values(g, b.right));
        },
        [&](const typename E::Div& b) {
          auto l = expression_map_values(g, b.left);
          return R::div(std::move(l), expression_map_values(g, b.right));
        },
    });
  }

  template <class Id, class G,
            class Id2 = typename expr_detail::ValueId<std::decay_t<std::invoke_result_t<const G&, const PValue<Id>&>>>::type>
  static PComparison<Id2> comparison_map_values(const G& g, const PComparison<Id>& c) {
    using C = PComparison<Id>;
    using R = PComparison<Id2>;
    auto l = expression_map_values(g, c.left());
    auto r = expression_map_values(g, c.right());
    return c.visit(expr_detail::Overloaded{
        [&](const typename C::Eq&) { return R::eq(l, r); },
        [&](const typename C::Neq&) { return R::neq(l, r); },
        [&](const typename C::GreaterEq&) { return R::greater_eq(l, r); },
        [&](const typename C::Greater&) { return R::greater(l, r); },
    });
  }

  // A value function cannot rename a predicate: a Predicate throws
  // Failure("formula_map_values: predicate").
  template <class Id, class G,
            class Id2 = typename expr_detail::ValueId<std::decay_t<std::invoke_result_t<const G&, const PValue<Id>&>>>::type>
  static PFormula<Id2> formula_map_values(const G& g, const PFormula<Id>& phi) {
    DepthGuard guard;
    using Fo = PFormula<Id>;
    using R = PFormula<Id2>;
    return phi.visit(expr_detail::Overloaded{
        [&](const typename Fo::Not& n) { return R::make_not(formula_map_values(g, n.f)); },
        [&](const typename Fo::Or& b) {
          auto l = formula_map_values(g, b.left);
          return R::make_or(std::move(l), formula_map_values(g, b.right));
        },
        [&](const typename Fo::And& b) {
          auto l = formula_map_values(g, b.left);
          return R::make_and(std::move(l), formula_map_values(g, b.right));
        },
        [&](const typename Fo::Imply& b) {
          auto l = formula_map_values(g, b.left);
          return R::make_imply(std::move(l), formula_map_values(g, b.right));
        },
        [&](const typename Fo::True&) { return R::make_true(); },
        [&](const typename Fo::False&) { return R::make_false(); },
        [&](const typename Fo::Predicate&) -> R { throw Failure("formula_map_values: predicate"); },
        [&](const typename Fo::Comparison& c) { return R::comparison(comparison_map_values(g, c.c)); },
    });
  }

  template <class Id, class G>
  static auto guard_map_values(const G& g, const PGuard<Id>& phi) {
    return formula_map_values(g, phi);
  }

  template <class Id, class G,
            class Id2 = typename expr_detail::ValueId<std::decay_t<std::invoke_result_t<const G&, const PValue<Id>&>>>::type>
  static PCommand<Id2> command_map_values(const G& g, const PCommand<Id>& c) {
    using C = PCommand<Id>;
    using R = PCommand<Id2>;
    return c.visit(expr_detail::Overloaded{
        [&](const typename C::BooleanAssign& a) {
          auto v = g(a.value);
          return R::boolean(std::move(v), formula_map_values(g, a.formula));
        },
        [&](const typename C::NumericalAssign& a) {
          auto v = g(a.value);
          return R::numerical(std::move(v), expression_map_values(g, a.expression));
        },
    });
  }

  // Printers of the shapes over symbols (names by Symbol::print).
  static void print_value(Formatter& f, const Value& v);
  static void print_expression(Formatter& f, const Expression& e);
  static void print_comparison(Formatter& f, const Comparison& c);
  static void print_formula(Formatter& f, const Formula& phi);
  static void print_guard(Formatter& f, const Guard& g);
  static void print_command(Formatter& f, const Command& c);
  static void print_commands(Formatter& f, const std::vector<Command>& cs);
};

}  // namespace tally
