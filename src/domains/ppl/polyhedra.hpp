// The convex polyhedra domain: conjunctions of linear constraints
// Σ a_i x_i + c >= 0 and = 0 with integer coefficients over the program's
// integer variables, as the Parma Polyhedra Library's C_Polyhedron. A
// strict guard is tightened by one and every constraint by the gcd of its
// coefficients, also those that the library derives (integer_form.hpp), so
// the constraints are tight for the integer points though the polyhedron
// need not be their integer hull. See ppl_lattice.hpp for values,
// dimensions and sharing. Widening is the library's BHRZ03 widening, which
// is at least as precise as the standard H79 one and still stabilises every
// increasing chain.
#pragma once

#include "domains/lattice.hpp"
#include "domains/ppl/ppl_lattice.hpp"

namespace tally::ppl {

using Polyhedra = PplLattice<PolyhedronShape>;
extern template struct PplLattice<PolyhedronShape>;

static_assert(Lattice<Polyhedra>);

}  // namespace tally::ppl
