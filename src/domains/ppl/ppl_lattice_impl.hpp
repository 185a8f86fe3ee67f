// The operations of PplLattice<Shape> (ppl_lattice.hpp) over the Parma
// Polyhedra Library, for a shape policy S that names the PPL class and says
// how a tightened constraint is added, how a shape is kept integer-tight,
// how an assignment is applied and which widening is used. Included by the
// files that instantiate a shape (octagons.cpp, polyhedra.cpp) and by tests
// that look inside values.
#pragma once

#include <ppl.hh>

#include <algorithm>
#include <concepts>
#include <optional>
#include <utility>
#include <variant>

#include "domains/ppl/ppl_lattice.hpp"
#include "support/depth_guard.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally::ppl {

namespace PPL = Parma_Polyhedra_Library;

// Where each named dimension of a shape is.
struct DimensionIndex {
  const std::vector<Symbol>& dims;
  // The position of x, which must be a dimension.
  PPL::dimension_type operator()(const Symbol& x) const;
};

// The PPL form of an integer form / constraint whose variables are all
// dimensions.
PPL::Linear_Expression to_ppl(const IntegerForm& f, const DimensionIndex& index);
PPL::Constraint to_ppl(const IntegerConstraint& c, const DimensionIndex& index);
// The integer constraint of a PPL constraint over the named dimensions
// (a closed one: `= 0` or `>= 0`).
IntegerConstraint from_ppl(const PPL::Constraint& c, const std::vector<Symbol>& dims);
// The sorted constraints of a minimised constraint system, tightened and
// without trivial or repeated ones.
std::vector<IntegerConstraint> listing(const PPL::Constraint_System& cs, const std::vector<Symbol>& dims);

// Dimension bookkeeping of a shape over named dimensions: the sorted union
// of two dimension lists, and a shape brought to more or fewer of them.
std::vector<Symbol> union_of(const std::vector<Symbol>& a, const std::vector<Symbol>& b);
std::vector<Symbol> intersection_of(const std::vector<Symbol>& a, const std::vector<Symbol>& b);

// A PPL partial function that maps dimension i to target[i].
class DimensionMap {
 public:
  explicit DimensionMap(std::vector<PPL::dimension_type> target) : target_(std::move(target)) {
    for (PPL::dimension_type t : target_) max_ = std::max(max_, t);
  }
  bool has_empty_codomain() const { return target_.empty(); }
  PPL::dimension_type max_in_codomain() const { return max_; }
  bool maps(PPL::dimension_type i, PPL::dimension_type& j) const {
    if (i >= target_.size()) return false;
    j = target_[i];
    return true;
  }

 private:
  std::vector<PPL::dimension_type> target_;
  PPL::dimension_type max_ = 0;
};

// What a shape policy provides.
template <class S>
concept PplShapePolicy = requires(typename S::type& s, const typename S::type& c,
                                  const IntegerConstraint& k, const DimensionIndex& index,
                                  PPL::Variable x, const IntegerForm& e) {
  // A universe shape of n dimensions.
  { S::universe(PPL::dimension_type{}) } -> std::same_as<typename S::type>;
  // Adds a tightened constraint; Exact when the shape represents it exactly.
  { S::add(s, k, index) } -> std::same_as<SemanticResult>;
  // Restores integer tightness after constraints were added.
  S::tighten(s);
  // x := e (integer coefficients); Exact when represented exactly.
  { S::assign(s, x, e, index) } -> std::same_as<SemanticResult>;
  // s becomes the shape's widening of c by s (c is included in s).
  S::widen(s, c);
  // Brings a non-empty shape to its minimal form, without changing it.
  S::minimize(c);
  // The constraints that print the shape, minimised.
  { S::printed_constraints(c) } -> std::same_as<PPL::Constraint_System>;
};

template <class Shape>
struct PplLattice<Shape>::Cell {
  // The library's shapes have no move operations: moves swap them, which
  // is constant time, instead of copying every coefficient.
  struct Abs {
    std::vector<Symbol> dims;
    typename Shape::type shape;

    Abs(std::vector<Symbol> d, typename Shape::type s) : dims(std::move(d)), shape(Shape::universe(0)) {
      swap_shape(s);
    }
    Abs(const Abs&) = default;
    Abs(Abs&& o) noexcept : dims(std::move(o.dims)), shape(Shape::universe(0)) { swap_shape(o.shape); }
    Abs& operator=(const Abs&) = default;
    Abs& operator=(Abs&& o) noexcept {
      dims = std::move(o.dims);
      swap_shape(o.shape);
      return *this;
    }
    ~Abs() = default;

   private:
    void swap_shape(typename Shape::type& other) noexcept {
      using std::swap;
      swap(shape, other);
    }
  };
  struct Bottom {};
  std::variant<Abs, Bottom> v;
};

namespace detail {

template <class Shape>
using AbsOf = typename PplLattice<Shape>::Cell::Abs;

// `a` extended with every symbol of `wanted` it lacks, unconstrained, in
// their sorted places.
template <class Shape>
void ensure_dimensions(AbsOf<Shape>& a, const std::vector<Symbol>& wanted) {
  std::vector<Symbol> all = union_of(a.dims, wanted);
  if (all.size() == a.dims.size()) return;
  const std::size_t n = a.dims.size();
  a.shape.add_space_dimensions_and_embed(all.size() - n);
  // The new dimensions are n, n + 1, ... in the order of the symbols that
  // `all` has beyond a.dims; nothing moves when they all come last.
  if (n == 0 || Symbol::compare(all[n - 1], a.dims.back()) == 0) {
    a.dims = std::move(all);
    return;
  }
  std::vector<PPL::dimension_type> target(all.size());
  std::size_t old = 0, added = n;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (old < n && Symbol::compare(a.dims[old], all[k]) == 0)
      target[old++] = k;
    else
      target[added++] = k;
  }
  a.shape.map_space_dimensions(DimensionMap(std::move(target)));
  a.dims = std::move(all);
}

// `a` projected onto `keep` (a subset of its dimensions, sorted).
template <class Shape>
void restrict_dimensions(AbsOf<Shape>& a, const std::vector<Symbol>& keep) {
  if (keep.size() == a.dims.size()) return;
  PPL::Variables_Set gone;
  std::size_t k = 0;
  for (std::size_t i = 0; i < a.dims.size(); ++i) {
    if (k < keep.size() && Symbol::compare(keep[k], a.dims[i]) == 0)
      ++k;
    else
      gone.insert(PPL::Variable(i));
  }
  a.shape.remove_space_dimensions(gone);
  a.dims = keep;
}

template <class Shape>
void forget(AbsOf<Shape>& a, const Symbol& x) {
  auto it = std::lower_bound(a.dims.begin(), a.dims.end(), x);
  if (it == a.dims.end() || *it != x) return;
  PPL::Variables_Set gone;
  gone.insert(PPL::Variable(static_cast<PPL::dimension_type>(it - a.dims.begin())));
  a.shape.remove_space_dimensions(gone);
  a.dims.erase(it);
}

// A value in the making: empty, or Abs.
template <class Shape>
using Partial = std::optional<AbsOf<Shape>>;

// Tightens the shape and tells emptiness.
template <class Shape>
void settle(Partial<Shape>& p) {
  if (!p) return;
  Shape::tighten(p->shape);
  if (p->shape.is_empty()) p.reset();
}

// The least upper bound over the common dimensions (b is copied only when
// it has others).
template <class Shape>
AbsOf<Shape> hull(AbsOf<Shape> a, const AbsOf<Shape>& b) {
  if (a.dims == b.dims) {
    a.shape.upper_bound_assign(b.shape);
    return a;
  }
  std::vector<Symbol> common = intersection_of(a.dims, b.dims);
  AbsOf<Shape> c = b;
  restrict_dimensions<Shape>(a, common);
  restrict_dimensions<Shape>(c, common);
  a.shape.upper_bound_assign(c.shape);
  return a;
}

template <class Shape>
Partial<Shape> join_partial(Partial<Shape> a, Partial<Shape> b) {
  if (!a) return b;
  if (!b) return a;
  return hull<Shape>(std::move(*a), *b);
}

// Adds one tightened constraint (no emptiness check).
template <class Shape>
SemanticResult add_constraint(Partial<Shape>& p, const IntegerConstraint& c) {
  if (!p) return SemanticResult::Exact;
  Tightened t = tighten(c);
  switch (t.status) {
    case Tightened::Status::Trivial: return SemanticResult::Exact;
    case Tightened::Status::Infeasible: p.reset(); return SemanticResult::Exact;
    case Tightened::Status::Constraint: break;
  }
  ensure_dimensions<Shape>(*p, t.constraint.form.variables());
  return Shape::add(p->shape, t.constraint, DimensionIndex{p->dims});
}

template <class Shape>
SemanticResult apply_formula(Partial<Shape>& p, const Lin::Formula& g);

template <class Shape>
SemanticResult apply_comparison(Partial<Shape>& p, const Lin::Comparison& c) {
  auto cc = comparison_constraints(c);
  // Not linear in the variables: ignored.
  if (!cc) return SemanticResult::Abstracted;
  if (!cc->disjunction) {
    SemanticResult tag = SemanticResult::Exact;
    for (const IntegerConstraint& k : cc->constraints) {
      tag = combine_semantic_result(tag, add_constraint<Shape>(p, k));
      if (!p) break;
    }
    return tag;
  }
  // Each alternative from the value as given, then their join.
  Partial<Shape> r;
  int alive = 0;
  SemanticResult tag = SemanticResult::Exact;
  for (const IntegerConstraint& k : cc->constraints) {
    Partial<Shape> branch = p;
    tag = combine_semantic_result(tag, add_constraint<Shape>(branch, k));
    settle<Shape>(branch);
    if (branch) ++alive;
    r = join_partial<Shape>(std::move(r), std::move(branch));
  }
  p = std::move(r);
  return alive > 1 ? SemanticResult::Abstracted : tag;
}

template <class Shape>
SemanticResult apply_formula(Partial<Shape>& p, const Lin::Formula& g) {
  DepthGuard depth;
  using FK = Lin::FormulaKind;
  // The conjuncts of the nested And nodes at the top, left to right, one
  // after the other on the same value: the meet of them all. A comparison
  // that the shape took in only approximately (a disjunction, or a
  // constraint the shape cannot represent) is taken in once more at the
  // end, when the other conjuncts may have bounded what it depends on.
  std::vector<const Lin::Formula*> todo{&g};
  std::vector<const Lin::Comparison*> again;
  std::size_t leaves = 0;
  SemanticResult tag = SemanticResult::Exact;
  while (!todo.empty() && p) {
    const Lin::Formula* f = todo.back();
    todo.pop_back();
    if (f->kind() != FK::And) ++leaves;
    switch (f->kind()) {
      case FK::And:
        todo.push_back(&f->right());
        todo.push_back(&f->left());
        break;
      case FK::True: break;
      case FK::False: p.reset(); break;
      case FK::Comparison: {
        SemanticResult t = apply_comparison<Shape>(p, f->comparison());
        if (t != SemanticResult::Exact) again.push_back(&f->comparison());
        tag = combine_semantic_result(tag, t);
        break;
      }
      case FK::Or: {
        Partial<Shape> left = p, right = p;
        SemanticResult t1 = apply_formula<Shape>(left, f->left());
        settle<Shape>(left);
        SemanticResult t2 = apply_formula<Shape>(right, f->right());
        settle<Shape>(right);
        SemanticResult t = left && right ? SemanticResult::Abstracted
                                         : combine_semantic_result(t1, t2);
        tag = combine_semantic_result(tag, t);
        p = join_partial<Shape>(std::move(left), std::move(right));
        break;
      }
      case FK::Not:
      case FK::Predicate:
        // Boolean variables are not tracked.
        tag = combine_semantic_result(tag, SemanticResult::Abstracted);
        break;
    }
  }
  if (again.empty() || leaves < 2 || !p) return tag;
  for (const Lin::Comparison* c : again) {
    if (!p) break;
    apply_comparison<Shape>(p, *c);
  }
  return tag;
}

}  // namespace detail

template <class Shape>
auto PplLattice<Shape>::bottom() -> t {
  return std::make_shared<Cell>(Cell{typename Cell::Bottom{}});
}

template <class Shape>
auto PplLattice<Shape>::top() -> t {
  return std::make_shared<Cell>(Cell{typename Cell::Abs({}, Shape::universe(0))});
}

template <class Shape>
bool PplLattice<Shape>::is_bottom(const t& a) {
  return std::holds_alternative<typename Cell::Bottom>(a->v);
}

template <class Shape>
bool PplLattice<Shape>::is_leq(const t& a1, const t& a2) {
  const auto* p1 = std::get_if<typename Cell::Abs>(&a1->v);
  if (!p1) return true;
  const auto* p2 = std::get_if<typename Cell::Abs>(&a2->v);
  if (!p2) return false;
  if (p1->dims == p2->dims) return p2->shape.contains(p1->shape);
  std::vector<Symbol> all = union_of(p1->dims, p2->dims);
  typename Cell::Abs e1 = *p1, e2 = *p2;
  detail::ensure_dimensions<Shape>(e1, all);
  detail::ensure_dimensions<Shape>(e2, all);
  return e2.shape.contains(e1.shape);
}

template <class Shape>
auto PplLattice<Shape>::join(const t& a1, const t& a2) -> t {
  const auto* p1 = std::get_if<typename Cell::Abs>(&a1->v);
  if (!p1) return a2;
  const auto* p2 = std::get_if<typename Cell::Abs>(&a2->v);
  if (!p2) return a1;
  return std::make_shared<Cell>(Cell{detail::hull<Shape>(*p1, *p2)});
}

template <class Shape>
auto PplLattice<Shape>::join_list(const std::vector<t>& l) -> t {
  t r = bottom();
  for (const t& a : l) r = join(r, a);
  return r;
}

template <class Shape>
void PplLattice<Shape>::canonical(const t& a) {
  auto* p = std::get_if<typename Cell::Abs>(&a->v);
  if (!p) return;
  if (p->shape.is_empty()) {
    a->v = typename Cell::Bottom{};
    return;
  }
  Shape::minimize(p->shape);
}

template <class Shape>
auto PplLattice<Shape>::widening(const t& a1, const t& a2) -> t {
  const auto* p1 = std::get_if<typename Cell::Abs>(&a1->v);
  if (!p1) return a2;
  const auto* p2 = std::get_if<typename Cell::Abs>(&a2->v);
  if (!p2) throw InvalidArgument("second operand of widening is empty although first one is not");
  typename Cell::Abs j = detail::hull<Shape>(*p1, *p2);
  typename Cell::Abs previous = *p1;
  detail::restrict_dimensions<Shape>(previous, j.dims);
  Shape::widen(j.shape, previous.shape);
  return std::make_shared<Cell>(Cell{std::move(j)});
}

template <class Shape>
auto PplLattice<Shape>::apply_guard(const t& a, const Guard::t& g) -> Transfer<t> {
  const auto* p = std::get_if<typename Cell::Abs>(&a->v);
  if (!p) return {bottom(), SemanticResult::Exact};
  detail::Partial<Shape> v = *p;
  SemanticResult tag = detail::apply_formula<Shape>(v, g);
  detail::settle<Shape>(v);
  if (!v) return {bottom(), tag};
  return {std::make_shared<Cell>(Cell{std::move(*v)}), tag};
}

template <class Shape>
auto PplLattice<Shape>::apply_command(const t& a, const Command::t& cmd) -> Transfer<t> {
  const auto* p = std::get_if<typename Cell::Abs>(&a->v);
  if (!p) return {bottom(), SemanticResult::Exact};
  const auto* assignment = cmd.get_if<Command::t::NumericalAssign>();
  const Lin::Value* lhs = assignment ? &assignment->value : nullptr;
  // Booleans and array cells are not tracked.
  if (!lhs || !lhs->is_variable()) return {std::make_shared<Cell>(*a), SemanticResult::Skip};
  const Symbol x = lhs->name();
  typename Cell::Abs v = *p;
  auto e = scaled_linear_form(assignment->expression);
  if (!e || e->factor != 1) {
    detail::forget<Shape>(v, x);
    return {std::make_shared<Cell>(Cell{std::move(v)}), SemanticResult::Abstracted};
  }
  std::vector<Symbol> wanted = e->form.variables();
  wanted.insert(std::upper_bound(wanted.begin(), wanted.end(), x), x);
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  detail::ensure_dimensions<Shape>(v, wanted);
  DimensionIndex index{v.dims};
  SemanticResult tag = Shape::assign(v.shape, PPL::Variable(index(x)), e->form, index);
  detail::Partial<Shape> r = std::move(v);
  detail::settle<Shape>(r);
  if (!r) return {bottom(), tag};
  return {std::make_shared<Cell>(Cell{std::move(*r)}), tag};
}

template <class Shape>
auto PplLattice<Shape>::meet(const t& a1, const t& a2) -> t {
  const auto* p1 = std::get_if<typename Cell::Abs>(&a1->v);
  const auto* p2 = std::get_if<typename Cell::Abs>(&a2->v);
  if (!p1 || !p2) return bottom();
  detail::Partial<Shape> m = *p1;
  typename Cell::Abs other = *p2;
  std::vector<Symbol> all = union_of(p1->dims, p2->dims);
  detail::ensure_dimensions<Shape>(*m, all);
  detail::ensure_dimensions<Shape>(other, all);
  m->shape.intersection_assign(other.shape);
  detail::settle<Shape>(m);
  if (!m) return bottom();
  return std::make_shared<Cell>(Cell{std::move(*m)});
}

template <class Shape>
auto PplLattice<Shape>::meet_list(const std::vector<t>& l) -> t {
  t r = top();
  for (const t& a : l) r = meet(r, a);
  return r;
}

template <class Shape>
std::vector<IntegerConstraint> PplLattice<Shape>::constraints(const t& a) {
  const auto* p = std::get_if<typename Cell::Abs>(&a->v);
  if (!p) return {};
  return listing(Shape::printed_constraints(p->shape), p->dims);
}

template <class Shape>
std::vector<std::string> PplLattice<Shape>::constraint_texts(const t& a) {
  std::vector<std::string> r;
  for (const IntegerConstraint& c : constraints(a)) r.push_back(constraint_text(c));
  return r;
}

template <class Shape>
void PplLattice<Shape>::print(Formatter& fmt, const t& a) {
  if (is_bottom(a)) {
    fprintf_dynamic(fmt, "BOTTOM");
    return;
  }
  bool first = true;
  for (const std::string& text : constraint_texts(a)) {
    if (first)
      fprintf(fmt, "%s", text);
    else
      fprintf(fmt, ",@ %s", text);
    first = false;
  }
}

template <class Shape>
bool PplLattice<Shape>::contains(const t& a, const std::map<Symbol, mpz_class>& point) {
  const auto* p = std::get_if<typename Cell::Abs>(&a->v);
  if (!p) return false;
  PPL::Linear_Expression e;
  for (std::size_t i = 0; i < p->dims.size(); ++i) {
    auto it = point.find(p->dims[i]);
    if (it == point.end())
      throw InvalidArgument("no value for dimension " + Symbol::to_string(p->dims[i]));
    PPL::add_mul_assign(e, PPL::Coefficient(it->second.get_mpz_t()), PPL::Variable(i));
  }
  PPL::Generator g = PPL::Generator::point(e);
  return p->shape.relation_with(g) == PPL::Poly_Gen_Relation::subsumes();
}

template <class Shape>
std::vector<Symbol> PplLattice<Shape>::dimensions(const t& a) {
  const auto* p = std::get_if<typename Cell::Abs>(&a->v);
  if (!p) return {};
  return p->dims;
}

}  // namespace tally::ppl
