#include "domains/ppl/polyhedra.hpp"

#include "domains/ppl/ppl_lattice_impl.hpp"

namespace tally::ppl {

namespace {

using Polyhedron = PPL::C_Polyhedron;

// How an integer point sees a constraint a·x + b >= 0 (or = 0): with g the
// gcd of a, the same as (a/g)·x + floor(b/g) >= 0, and an equality with
// g not dividing b has no integer point.
enum class Tightening { Unchanged, Changed, Infeasible };

Tightening tighten_constraint(const PPL::Constraint& c, PPL::Constraint& out) {
  const PPL::dimension_type n = c.space_dimension();
  mpz_class g = 0;
  for (PPL::dimension_type i = 0; i < n; ++i) {
    mpz_class a(PPL::raw_value(c.coefficient(PPL::Variable(i))));
    mpz_gcd(g.get_mpz_t(), g.get_mpz_t(), a.get_mpz_t());
  }
  if (g <= 1) return Tightening::Unchanged;
  mpz_class b(PPL::raw_value(c.inhomogeneous_term()));
  if (c.is_equality()) {
    if (!mpz_divisible_p(b.get_mpz_t(), g.get_mpz_t())) return Tightening::Infeasible;
    return Tightening::Unchanged;
  }
  PPL::Linear_Expression e;
  for (PPL::dimension_type i = 0; i < n; ++i) {
    mpz_class a(PPL::raw_value(c.coefficient(PPL::Variable(i))));
    a /= g;
    if (a != 0) PPL::add_mul_assign(e, PPL::Coefficient(a), PPL::Variable(i));
  }
  mpz_class floor_b;
  mpz_fdiv_q(floor_b.get_mpz_t(), b.get_mpz_t(), g.get_mpz_t());
  e += PPL::Coefficient(floor_b);
  out = PPL::Constraint(e >= 0);
  return Tightening::Changed;
}

}  // namespace

struct PolyhedronShape {
  using type = Polyhedron;

  static type universe(PPL::dimension_type n) { return type(n, PPL::UNIVERSE); }

  static SemanticResult add(type& s, const IntegerConstraint& c, const DimensionIndex& index) {
    s.add_constraint(to_ppl(c, index));
    return SemanticResult::Exact;
  }

  // Every constraint of the minimal form tightened, until none changes (at
  // most a few rounds: each may expose constraints to tighten, and the
  // integer hull is not the goal).
  static void tighten(type& s) {
    for (int round = 0; round < 3; ++round) {
      if (s.is_empty()) return;
      PPL::Constraint_System out;
      bool changed = false;
      for (const PPL::Constraint& c : s.minimized_constraints()) {
        PPL::Constraint t = c;
        switch (tighten_constraint(c, t)) {
          case Tightening::Infeasible: s = type(s.space_dimension(), PPL::EMPTY); return;
          case Tightening::Changed: changed = true; break;
          case Tightening::Unchanged: break;
        }
        out.insert(t);
      }
      if (!changed) return;
      type r(s.space_dimension(), PPL::UNIVERSE);
      r.add_constraints(out);
      s = std::move(r);
    }
  }

  static SemanticResult assign(type& s, PPL::Variable x, const IntegerForm& e, const DimensionIndex& index) {
    s.affine_image(x, to_ppl(e, index));
    return SemanticResult::Exact;
  }

  static void widen(type& s, const type& previous) { s.H79_widening_assign(previous); }

  // The library keeps the minimal constraints once computed.
  static void minimize(const type& s) { (void)s.minimized_constraints(); }

  static PPL::Constraint_System printed_constraints(const type& s) { return s.minimized_constraints(); }
};

static_assert(PplShapePolicy<PolyhedronShape>);

template struct PplLattice<PolyhedronShape>;

}  // namespace tally::ppl
