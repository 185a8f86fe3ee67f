// The zone domain of the analysis "reachability-dbm".
//
// A value is a zone: a conjunction of constraints x - y <= c, x <= c and
// x >= c over the program's integer variables, or the empty value. It is a
// shared mutable cell holding either Bottom or Abs of a difference-bound
// matrix over named dimensions (`Var`: Zero, Command and the variables),
// whose element at row i, column j bounds x_i - x_j (x_Zero is 0, +infinity
// is no bound). A dimension that is not an index, or whose row and column
// are +infinity off the diagonal, is unconstrained.
//
// Who returns what: operations return either an operand itself (the same
// cell) or a fresh cell, as each comment says; `canonical` is the only one
// that overwrites its argument's cell, and guards and commands start from a
// copy (free: the matrices are persistent) and never change their input.
//
// Entry points for the analyses, usually through Manage<Dbm> (manage.hpp):
//   Dbm::Guard::from_guard (guard)       compile a program-graph guard
//   Dbm::Command::from_command (command) compile a program-graph command
//   bottom, top, is_bottom, is_leq, join, join_list, canonical, widening,
//   apply_guard, apply_command, print, meet, meet_list (Lattice), then the
//   dimension operations of DimensionalLattice.
//
// Closures (dbm_closure.hpp): every matrix carries a flag telling that it is
// closed (every element the shortest path between its indices, the diagonal
// >= 0). A constraint added to a closed matrix improves only the elements
// whose row and column the new edge improves; a widening of a closed matrix
// computes the closure of the bounds it dropped only, and keeps it for
// canonical; any other matrix gets the full O(n^3) pass. The result is the
// same: a consistent matrix has one closure, and the partial closures run
// only where no sum can saturate.
//
// Storage (square_matrix.hpp): the matrices are persistent and tiled, so
// the values of an analysis share most of their elements; operations on
// two values skip the tiles they share and make equal tiles shared, and an
// update copies only the tiles it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "domains/linear_compilers.hpp"
#include "domains/zero_command_identificators.hpp"
#include "domains/dbm_bound.hpp"
#include "domains/lattice.hpp"
#include "domains/semantic_result.hpp"
#include "domains/square_matrix.hpp"
#include "foundations/identificator.hpp"
#include "foundations/linear_expression.hpp"
#include "support/formatter.hpp"

namespace tally {

struct Dbm {
  using Var = AddSpecialIdentificators<StdIdentificator>;
  using Id = Var::t;
  using Mat = MappeSquareMatrix<Var, Bound>;
  using Lin = LinearExpression<StdIdentificator>;

  struct Bottom {};
  // Abs m | Bottom.
  using t_dbm = std::variant<Mat, Bottom>;
  using t = std::shared_ptr<t_dbm>;

  // Guards and commands in the canonical linear form over plain symbols.
  using Guard = LinearGuardCompiler<StdIdentificator>;
  using Command = LinearCommandCompiler<StdIdentificator>;

  // A fresh cell holding Bottom.
  static t bottom();
  // A fresh cell holding the matrix whose only index is Zero.
  static t top();
  // Whether the cell holds Bottom (no closure is run).
  static bool is_bottom(const t& a);
  // Inclusion, over the union of the dimensions; neither side is closed first.
  static bool is_leq(const t& a1, const t& a2);
  // An empty side gives the other operand itself; otherwise a fresh cell with
  // the element-wise maximum over the common dimensions.
  static t join(const t& a1, const t& a2);
  // join folded from the left, starting from bottom.
  static t join_list(const std::vector<t>& l);
  // Closes the matrix; the cell becomes Bottom when it is inconsistent.
  static void canonical(const t& a);
  // a1 empty: a2 itself; a2 empty: InvalidArgument; otherwise a fresh cell
  // in which every bound that grew is dropped (not closed).
  static t widening(const t& a1, const t& a2);
  static Transfer<t> apply_guard(const t& a, const Guard::t& g);
  static Transfer<t> apply_command(const t& a, const Command::t& c);
  // "BOTTOM", or the constraints separated by ",@ " (no box is opened).
  static void print(Formatter& fmt, const t& a);
  // An empty side gives that operand itself; otherwise a fresh cell with the
  // element-wise minimum over the union of the dimensions, closed.
  static t meet(const t& a1, const t& a2);
  // meet folded from the left, starting from top.
  static t meet_list(const std::vector<t>& l);

  // The indices except Zero, in increasing order.
  static std::vector<Id> dimensions(const t& a);
  // Fresh cells: x added unconstrained, x projected away, x renamed to y.
  static t dimension_add(const t& a, const Id& x);
  static t dimension_remove(const t& a, const Id& x);
  static t dimension_rename(const t& a, const std::pair<Id, Id>& xy);

  // The operations the transfer functions rest on.
  // A fresh cell holding Bottom or the same (persistent) matrix.
  static t copy(const t& a);
  // dimension_add when x is not an index, a itself otherwise.
  static t dimension_use(const t& a, const Id& x);
  // Adds x_i2 - x_i1 <= c and closes; the result may be a itself.
  static t apply_potential_inequality(const t& a, const Id& i1, const Id& i2, std::int64_t c);
  // Adds x_i2 - x_i1 = c (c and -c must be finite bounds).
  static t apply_potential_equality(const t& a, const Id& i1, const Id& i2, std::int64_t c);
  // In place: x becomes unconstrained.
  static void forget_variable(const t& a, const Id& x);
  // x := y - c, through the temporary dimension Command; c and -c must be
  // finite bounds (InvalidArgument "bound out of range" otherwise).
  static t apply_assignment(const t& a, const Id& x, const Id& y, std::int64_t c);
  // Both matrices restricted to their common indices / extended to the union.
  static std::pair<Mat, Mat> contract_each_to_common_packvariable(const Mat& m1, const Mat& m2);
  static std::pair<Mat, Mat> expand_each_to_same_packvariable(const Mat& m1, const Mat& m2);

  // The matrix of a non-empty value (null for Bottom).
  static const Mat* matrix(const t& a) { return std::get_if<Mat>(a.get()); }
  static t make(Mat m) { return std::make_shared<t_dbm>(std::move(m)); }
};

static_assert(Lattice<Dbm>);
static_assert(DimensionalLattice<Dbm>);

}  // namespace tally
