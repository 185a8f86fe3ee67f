// The convex polyhedra domain: conjunctions of linear constraints
// Σ a_i x_i + c >= 0 and = 0 with integer coefficients over the program's
// integer variables, as the Parma Polyhedra Library's C_Polyhedron. A
// strict guard is tightened by one and every constraint by the gcd of its
// coefficients, also those that the library derives (integer_form.hpp), so
// the constraints are tight for the integer points though the polyhedron
// need not be their integer hull. See ppl_lattice.hpp for values,
// dimensions and sharing. Widening is the standard H79 widening (the
// constraints of the old value that the new one satisfies). The library's
// BHRZ03 widening is more precise in principle, but its search for
// evolving points grows exponentially with the dimension (70 ms for one
// widening over 10 variables, bench/README.md), and on the published
// models it proved nothing that H79 does not.
#pragma once

#include "domains/lattice.hpp"
#include "domains/ppl/ppl_lattice.hpp"

namespace tally::ppl {

using Polyhedra = PplLattice<PolyhedronShape>;
extern template struct PplLattice<PolyhedronShape>;

static_assert(Lattice<Polyhedra>);

}  // namespace tally::ppl
