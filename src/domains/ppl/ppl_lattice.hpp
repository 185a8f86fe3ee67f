// PplLattice<Shape>: a relational domain of the Parma Polyhedra Library
// as a lattice of the analysis interface (domains/lattice.hpp), for the
// octagons (octagons.hpp) and the convex polyhedra (polyhedra.hpp).
//
// A value is a shared mutable cell holding either Bottom or Abs of a shape
// over named dimensions: the program variables that the value constrains,
// in increasing symbol order, each the PPL dimension of its position. A
// variable that is not a dimension is unconstrained. Dimensions enter when
// a guard or an assignment mentions them and leave when a variable is
// forgotten (assigned a value the domain cannot follow), so values stay as
// small as the program allows. Two values over different dimensions are
// first brought to the union of them (the missing ones unconstrained), or,
// for join, to their common ones.
//
// Variables hold integers: guards are tightened over the integers
// (integer_form.hpp) and the shapes keep integer-tight bounds. Guards and
// assignments are read with exact (GMP) coefficients; polyhedra compute
// exactly, octagons with checked bounds that drop what overflows
// (octagons.hpp). What the domain cannot
// read is over-approximated soundly: a comparison that is not linear in the
// variables (array cells, "?", products, quotients) or a predicate is
// ignored; an assignment whose right-hand side is not linear with integer
// coefficients forgets the assigned variable; an array cell or a boolean
// assigned leaves the value as it is.
//
// Who returns what: every operation returns a fresh cell, except that join
// with an empty side, and widening from an empty first operand, return the
// other operand itself; `canonical` is the only one that overwrites its
// argument's cell (emptiness shows as Bottom, the shape gets its minimal
// form), and guards and commands never change their input. Every value an
// operation returns is Bottom exactly when it is empty, so `is_bottom` is
// exact without `canonical`.
//
// The operations and the shape-specific parts (which PPL class, how a
// constraint is added, which widening) are in ppl_lattice_impl.hpp; the two
// instances are compiled once, in octagons.cpp and polyhedra.cpp.
#pragma once

#include <gmpxx.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "domains/lattice.hpp"
#include "domains/linear_compilers.hpp"
#include "domains/ppl/integer_form.hpp"
#include "domains/semantic_result.hpp"
#include "foundations/symbol.hpp"
#include "support/formatter.hpp"

namespace tally::ppl {

template <class Shape>
struct PplLattice {
  // Bottom or Abs of a shape; defined in ppl_lattice_impl.hpp.
  struct Cell;
  using t = std::shared_ptr<Cell>;

  // Guards and commands in the canonical linear form over plain symbols.
  using Guard = LinearGuardCompiler<StdIdentificator>;
  using Command = LinearCommandCompiler<StdIdentificator>;

  // A fresh cell holding Bottom.
  static t bottom();
  // A fresh cell holding the shape without dimensions.
  static t top();
  static bool is_bottom(const t& a);
  // Inclusion, over the union of the dimensions.
  static bool is_leq(const t& a1, const t& a2);
  // An empty side gives the other operand itself; otherwise a fresh cell
  // with the shape's least upper bound over the common dimensions.
  static t join(const t& a1, const t& a2);
  // join folded from the left, starting from bottom.
  static t join_list(const std::vector<t>& l);
  // In place: Bottom when empty, the shape minimised otherwise.
  static void canonical(const t& a);
  // a1 empty: a2 itself; a2 empty: InvalidArgument; otherwise a fresh cell
  // with the shape's widening of a1 by the join of a1 and a2 (so its
  // result is above both).
  static t widening(const t& a1, const t& a2);
  static Transfer<t> apply_guard(const t& a, const Guard::t& g);
  static Transfer<t> apply_command(const t& a, const Command::t& c);
  // "BOTTOM", or the constraint texts separated by ",@ " (no box is opened).
  static void print(Formatter& fmt, const t& a);
  // A fresh cell with the intersection, over the union of the dimensions.
  static t meet(const t& a1, const t& a2);
  // meet folded from the left, starting from top.
  static t meet_list(const std::vector<t>& l);

  // The constraints of a value in printed order (none for Bottom), and
  // their texts.
  static std::vector<IntegerConstraint> constraints(const t& a);
  static std::vector<std::string> constraint_texts(const t& a);
  // Whether the integer point (every dimension of a given a value) belongs
  // to a; variables of the point that are not dimensions are free.
  // InvalidArgument when a dimension of a has no value in the point.
  static bool contains(const t& a, const std::map<Symbol, mpz_class>& point);
  // The dimensions of a non-empty value, in order (none for Bottom).
  static std::vector<Symbol> dimensions(const t& a);
};

// The shape tags of the two instances.
struct OctagonShape;
struct PolyhedronShape;

}  // namespace tally::ppl
