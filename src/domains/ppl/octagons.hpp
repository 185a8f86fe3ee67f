// The octagon domain: conjunctions of constraints ±x ± y <= c and ±x <= c
// over the program's integer variables, as the Parma Polyhedra Library's
// Octagonal_Shape kept integer-tight (the bounds of the integer points they
// contain). See ppl_lattice.hpp for values, dimensions and sharing.
//
// Bounds are the library's checked 64-bit integers: a bound whose
// computation overflows becomes no bound (every rounding is outward), so
// numbers past about 2^62 lose precision but never soundness. Exact
// integers made every closure several times slower (bench/README.md),
// and the closure is most of an octagon's cost.
//
// A constraint that is not octagonal (x + 2y <= 5) is not dropped: the
// octagonal constraints it implies given the current bounds of the other
// variables are added (for each variable alone, and for each pair with
// coefficients of equal magnitude), and the guard is Abstracted. An
// assignment with a non-octagonal right-hand side is the library's
// over-approximation. Widening is the library's BHMZ05 widening: the CC76
// extrapolation applied to the reduced form, which makes it a widening
// (every increasing chain stabilises) while the plain extrapolation is not
// one, the closure bringing dropped bounds back.
#pragma once

#include "domains/lattice.hpp"
#include "domains/ppl/ppl_lattice.hpp"

namespace tally::ppl {

using Octagons = PplLattice<OctagonShape>;
extern template struct PplLattice<OctagonShape>;

static_assert(Lattice<Octagons>);

}  // namespace tally::ppl
