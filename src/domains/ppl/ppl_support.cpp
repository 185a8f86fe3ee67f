// The parts of PplLattice that do not depend on the shape: dimension lists,
// conversions between integer constraints and PPL constraints, the listing.
#include <algorithm>
#include <iterator>

#include "domains/ppl/ppl_lattice_impl.hpp"

namespace tally::ppl {

namespace {

// The library sets the processor's rounding mode for its floating-point
// shapes when it starts; the domains use exact numbers only, so the rest
// of the program gets the rounding it had (the library's own start-up,
// declared by the header above, has run by then: it comes first in this
// file).
struct RestoreRounding {
  RestoreRounding() { PPL::restore_pre_PPL_rounding(); }
};
const RestoreRounding restore_rounding;

mpz_class to_mpz(const PPL::Coefficient& c) { return mpz_class(PPL::raw_value(c)); }

}  // namespace

PPL::dimension_type DimensionIndex::operator()(const Symbol& x) const {
  auto it = std::lower_bound(dims.begin(), dims.end(), x);
  if (it == dims.end() || *it != x) throw InvalidArgument("not a dimension: " + Symbol::to_string(x));
  return static_cast<PPL::dimension_type>(it - dims.begin());
}

PPL::Linear_Expression to_ppl(const IntegerForm& f, const DimensionIndex& index) {
  PPL::Linear_Expression e(PPL::Coefficient(f.constant));
  for (const auto& [x, a] : f.terms) PPL::add_mul_assign(e, PPL::Coefficient(a), PPL::Variable(index(x)));
  return e;
}

PPL::Constraint to_ppl(const IntegerConstraint& c, const DimensionIndex& index) {
  PPL::Linear_Expression e = to_ppl(c.form, index);
  if (c.kind == IntegerConstraint::Kind::Equal) return e == 0;
  return e >= 0;
}

IntegerConstraint from_ppl(const PPL::Constraint& c, const std::vector<Symbol>& dims) {
  IntegerConstraint r;
  r.kind = c.is_equality() ? IntegerConstraint::Kind::Equal : IntegerConstraint::Kind::GreaterEq;
  for (std::size_t i = 0; i < dims.size() && i < c.space_dimension(); ++i) {
    const PPL::Coefficient& k = c.coefficient(PPL::Variable(i));
    if (k != 0) r.form.terms.emplace_back(dims[i], to_mpz(k));
  }
  r.form.constant = to_mpz(c.inhomogeneous_term());
  return r;
}

std::vector<IntegerConstraint> listing(const PPL::Constraint_System& cs, const std::vector<Symbol>& dims) {
  std::vector<IntegerConstraint> r;
  for (const PPL::Constraint& c : cs) {
    Tightened t = tighten(from_ppl(c, dims));
    if (t.status == Tightened::Status::Constraint) r.push_back(std::move(t.constraint));
  }
  std::sort(r.begin(), r.end(), constraint_order);
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

std::vector<Symbol> union_of(const std::vector<Symbol>& a, const std::vector<Symbol>& b) {
  std::vector<Symbol> r;
  r.reserve(a.size() + b.size());
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
  return r;
}

std::vector<Symbol> intersection_of(const std::vector<Symbol>& a, const std::vector<Symbol>& b) {
  std::vector<Symbol> r;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r));
  return r;
}

}  // namespace tally::ppl
