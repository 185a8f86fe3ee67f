// Systems of homogeneous linear equations with integer coefficients over
// named variables, sum_v c_v * v = 0, kept in reduced row-echelon form.
//
// `StandardLinearSystem<V>` is generic over an identifier component V (its
// type `t`, a total order `compare` and a printer `print`). A system is a
// record of a coefficient matrix (one row per equation, one column per
// variable) and the variables of its columns, in increasing order of V's
// `compare`. Every operation except `empty`, `copy`, `linear_union` and the
// read-only ones changes the system in place; every operation that adds or
// rewrites equations ends with `normalize`.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "domains/linear_system_columns.hpp"
#include "domains/linear_system_matrix.hpp"
#include "domains/sorted_merge.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"
#include "support/formatter.hpp"

namespace tally {

// What a linear system needs of its variables.
template <class V>
concept LinearSystemVariables = requires(const typename V::t& a, const typename V::t& b, Formatter& f) {
  { V::compare(a, b) } -> std::convertible_to<int>;
  V::print(f, a);
};

// The operations of a linear system component, in the order of its interface.
template <class S>
concept LinearSystem = requires(typename S::t& s, const typename S::t& cs, const typename S::var& v,
                                const std::vector<std::pair<typename S::var, typename S::Coef>>& coefs,
                                Formatter& f) {
  { S::empty() } -> std::same_as<typename S::t>;
  { S::copy(cs) } -> std::same_as<typename S::t>;
  S::add_variable(s, v);
  S::remove_variable(s, v);
  S::rename_variable(s, v, v);
  S::rename_list(s, std::vector<std::pair<typename S::var, typename S::var>>{});
  S::forget_variable(s, v);
  { S::mem(v, cs) } -> std::same_as<bool>;
  { S::variables(cs) } -> std::same_as<std::vector<typename S::var>>;
  S::add_equality(s, v, v);
  S::add_equation(s, coefs);
  S::substitute(s, v, coefs);
  { S::equations(cs) } -> std::same_as<std::vector<std::pair<typename S::var, typename S::var>>>;
  { S::equal_in_system(cs, v, v) } -> std::same_as<bool>;
  S::normalize(s);
  { S::linear_union(cs, cs) } -> std::same_as<typename S::t>;
  { S::is_leq(cs, cs) } -> std::same_as<bool>;
  S::print(f, cs);
};

template <LinearSystemVariables V>
struct StandardLinearSystem {
  using var = typename V::t;
  using Coef = CoefficientMatrix::Coef;

  struct t {
    CoefficientMatrix matrix;
    // The variable of each column, increasing; the column of a variable is
    // found by binary search. Copies share it until one changes its columns.
    SharedColumns<var> ind2idf;
  };

  // No rows, no columns.
  static t empty() { return t{}; }
  // An independent system with the same contents.
  static t copy(const t& s) { return s; }

  static std::size_t row_count(const t& s) { return s.matrix.row_count(); }

  // Inserts v as a zero column at its sorted position; v must be absent.
  static void add_variable(t& s, const var& v) {
    auto [pos, found] = locate(s, v);
    if (found) throw InvalidArgument("attempt to add to a linear system a variable already present");
    insert_at(s, pos, v);
  }

  // add_variable of each of `vars` in turn, at once: vars are increasing and
  // absent.
  static void add_variables(t& s, const std::vector<var>& vars) {
    if (vars.empty()) return;
    if (vars.size() == 1) return add_variable(s, vars.front());
    // target[j]: where column j goes among the merged columns.
    std::vector<std::size_t> target;
    std::vector<var> merged;
    target.reserve(s.ind2idf.size());
    merged.reserve(s.ind2idf.size() + vars.size());
    std::size_t k = 0;
    for (std::size_t j = 0; j < s.ind2idf.size(); ++j) {
      while (k < vars.size() && V::compare(vars[k], s.ind2idf[j]) < 0) merged.push_back(stored(vars[k++]));
      if (k < vars.size() && V::compare(vars[k], s.ind2idf[j]) == 0)
        throw InvalidArgument("attempt to add to a linear system a variable already present");
      target.push_back(merged.size());
      merged.push_back(s.ind2idf[j]);
    }
    while (k < vars.size()) merged.push_back(stored(vars[k++]));
    for (std::size_t n = 1; n < vars.size(); ++n)
      if (V::compare(vars[n - 1], vars[n]) >= 0) throw InvalidArgument("variables to add out of order");
    s.matrix = s.matrix.spread_columns(target, merged.size());
    s.ind2idf.assign(std::move(merged));
  }

  // Eliminates v (forget_variable), then deletes its column; v must be present.
  static void remove_variable(t& s, const var& v) {
    auto [pos, found] = locate(s, v);
    if (!found) throw InvalidArgument("attempt to remove from a linear system an unknown variable");
    forget_variable(s, v);
    s.matrix.remove_column(pos);
    s.ind2idf.erase(pos);
  }

  // The column of `old` moves to the sorted position of `nw` among the other
  // variables and is labelled `nw`. `old` must be present and `nw` absent.
  static void rename_variable(t& s, const var& old, const var& nw) {
    auto [from, found] = locate(s, old);
    if (!found) throw InvalidArgument("attempt to rename an unknown variable of a linear system");
    if (locate(s, nw).second)
      throw InvalidArgument("attempt to rename a variable of a linear system to an existing one");
    s.ind2idf.erase(from);
    std::size_t to = lower_bound(s.ind2idf, nw);
    s.ind2idf.insert(to, stored(nw));
    s.matrix.move_column(from, to);
  }

  // A simultaneous relabelling: every old variable takes its new name, the
  // columns are reordered to stay sorted.
  static void rename_list(t& s, const std::vector<std::pair<var, var>>& renaming) {
    std::vector<std::pair<var, std::size_t>> bindings;
    std::vector<bool> renamed(s.ind2idf.size(), false);
    std::vector<std::pair<var, std::size_t>> added;
    for (const auto& [old, nw] : renaming) {
      auto [col, found] = locate(s, old);
      if (!found) throw InvalidArgument("attempt to rename an unknown variable of a linear system");
      renamed[col] = true;
      added.emplace_back(nw, col);
    }
    for (std::size_t j = 0; j < s.ind2idf.size(); ++j)
      if (!renamed[j]) bindings.emplace_back(s.ind2idf[j], j);
    // A later binding of the same new key replaces an earlier one.
    for (auto& b : added) {
      auto it = std::find_if(bindings.begin(), bindings.end(),
                             [&](const auto& x) { return V::compare(x.first, b.first) == 0; });
      if (it != bindings.end()) *it = b;
      else bindings.push_back(b);
    }
    if (bindings.size() != s.ind2idf.size())
      throw InvalidArgument("attempt to rename a variable of a linear system to an existing one");
    std::stable_sort(bindings.begin(), bindings.end(),
                     [](const auto& x, const auto& y) { return V::compare(x.first, y.first) < 0; });
    std::vector<std::size_t> from;
    std::vector<var> vars;
    for (auto& [v, col] : bindings) {
      vars.push_back(stored(v));
      from.push_back(col);
    }
    s.matrix.permute_columns(from);
    s.ind2idf.assign(std::move(vars));
  }

  // Relabels the columns at once: column j of the result is column from[j]
  // and holds vars[j]; the columns not listed must hold no coefficient and
  // are dropped. vars must be increasing (what a sequence of renames and
  // removals of variables leaves when none of its steps fails).
  static void set_columns(t& s, const std::vector<std::size_t>& from, std::vector<var> vars) {
    if (from.size() != vars.size()) throw InvalidArgument("index out of bounds");
    for (std::size_t k = 1; k < vars.size(); ++k)
      if (V::compare(vars[k - 1], vars[k]) >= 0)
        throw InvalidArgument("attempt to rename a variable of a linear system to an existing one");
    s.matrix.select_columns(from);
    for (var& v : vars) v = stored(v);
    s.ind2idf.assign(std::move(vars));
  }

  // Eliminates v: the system keeps exactly the equations that do not involve
  // it. v is added as a zero column first if absent. No normalisation.
  static void forget_variable(t& s, const var& v) {
    std::size_t j = column_of(s, v);
    s.matrix.eliminate_column(j);
  }

  // forget_variable of the variable of column j, which is present: the
  // columns stay as they are.
  static void forget_column(t& s, std::size_t j) { s.matrix.eliminate_column(j); }

  static bool mem(const var& v, const t& s) { return locate(s, v).second; }

  // The variables in column (increasing) order.
  static std::vector<var> variables(const t& s) { return s.ind2idf.vars(); }

  // x1 - x2 = 0.
  static void add_equality(t& s, const var& x1, const var& x2) {
    add_equation(s, {{x1, 1}, {x2, -1}});
  }

  // Adds the row sum c_v * v = 0 (absent variables are added; the
  // coefficients of a variable listed twice add up), then normalises.
  static void add_equation(t& s, const std::vector<std::pair<var, Coef>>& coefs) {
    for (const auto& [v, c] : coefs) column_of(s, v);
    std::size_t row = s.matrix.add_row();
    for (const auto& [v, c] : coefs) {
      std::size_t j = locate(s, v).first;
      __int128 sum = __int128(s.matrix.get(row, j)) + c;
      if (sum > __int128(INT64_MAX) || sum < -__int128(INT64_MAX))
        throw Failure("linear system: coefficient overflow");
      s.matrix.set(row, j, static_cast<Coef>(sum));
    }
    normalize(s);
  }

  // Rewrites every equation under v_before = v + sum b_i * w_i, after which
  // v's column stands for the new value of v; then normalises.
  static void substitute(t& s, const var& v, const std::vector<std::pair<var, Coef>>& coefs) {
    for (const auto& [w, b] : coefs) column_of(s, w);
    column_of(s, v);
    const std::size_t jv = locate(s, v).first;
    for (const auto& [w, b] : coefs) {
      const std::size_t jw = locate(s, w).first;
      for (std::size_t r = 0; r < s.matrix.row_count(); ++r) s.matrix.add_column_multiple(r, jw, b, jv);
    }
    normalize(s);
  }

  // The equalities x1 = x2 that rows state directly (one +1 in x1's column,
  // one -1 in x2's, zeros elsewhere), the last row first.
  static std::vector<std::pair<var, var>> equations(const t& s) {
    std::vector<std::pair<var, var>> out;
    for (std::size_t r = s.matrix.row_count(); r-- > 0;) {
      if (s.matrix.row_size(r) != 2) continue;
      std::size_t plus = 0, minus = 0;
      int found = 0;
      s.matrix.for_each_in_row(r, [&](std::size_t j, Coef c) {
        if (c == 1) {
          plus = j;
          found |= 1;
        } else if (c == -1) {
          minus = j;
          found |= 2;
        }
      });
      if (found == 3) out.emplace_back(s.ind2idf[plus], s.ind2idf[minus]);
    }
    return out;
  }

  // Whether x1 = x2 is implied: adding it to a copy does not add a row.
  static bool equal_in_system(const t& s, const var& x1, const var& x2) {
    t c = copy(s);
    add_equality(c, x1, x2);
    return c.matrix.row_count() <= s.matrix.row_count();
  }

  // Gauss-Jordan elimination, then every row made primitive. Each call may
  // change the orientation (sign) of rows.
  static void normalize(t& s) { s.matrix.normalize(); }

  // The equations valid in both systems (the affine hull of the union of
  // their solution sets), over the union of their variables. The operands
  // are left unchanged.
  static t linear_union(const t& s1, const t& s2) {
    if (s1.ind2idf.same(s2.ind2idf)) return t{CoefficientMatrix::union_of(s1.matrix, s2.matrix), s1.ind2idf};
    // The merged columns: t1 and t2 give each side's positions in them,
    // `only2` the columns that only s2 has.
    std::vector<std::size_t> t1, t2, only2;
    std::size_t merged = 0;
    merge_columns(s1.ind2idf, s2.ind2idf, t1, t2, only2, merged);
    // When one side has all the variables, the result shares its columns.
    CoefficientMatrix m1 = merged == s1.ind2idf.size() ? s1.matrix : s1.matrix.spread_columns(t1, merged);
    CoefficientMatrix m2 = merged == s2.ind2idf.size() ? s2.matrix : s2.matrix.spread_columns(t2, merged);
    t out{CoefficientMatrix::union_of(std::move(m1), std::move(m2)), {}};
    if (merged == s1.ind2idf.size()) {
      out.ind2idf = s1.ind2idf;
    } else if (merged == s2.ind2idf.size()) {
      out.ind2idf = s2.ind2idf;
    } else {
      std::vector<var> vars;
      vars.reserve(merged);
      std::size_t k = 0, o = 0;
      for (std::size_t p = 0; p < merged; ++p) {
        if (k < t1.size() && t1[k] == p) vars.push_back(s1.ind2idf[k++]);
        else vars.push_back(s2.ind2idf[only2[o++]]);
      }
      out.ind2idf.assign(std::move(vars));
    }
    return out;
  }

  // Whether both systems have the same variables; if so they share one
  // block of columns from then on (s2 takes s1's), which changes nothing
  // else.
  static bool share_columns(t& s1, t& s2) {
    if (s1.ind2idf.same(s2.ind2idf)) return true;
    if (s1.ind2idf.size() != s2.ind2idf.size()) return false;
    for (std::size_t k = 0; k < s1.ind2idf.size(); ++k)
      if (V::compare(s1.ind2idf[k], s2.ind2idf[k]) != 0) return false;
    s2.ind2idf = s1.ind2idf;
    return true;
  }

  // Inclusion of the solution sets: the union with s2 has as many rows as s2.
  static bool is_leq(const t& s1, const t& s2) {
    // Over the same columns, two reduced systems compare row by row.
    if (s1.ind2idf.same(s2.ind2idf))
      if (std::optional<bool> in = s1.matrix.spans(s2.matrix)) return *in;
    // Over different columns, the union is that of both matrices spread
    // over the merged columns, which stay reduced.
    if (!s1.ind2idf.same(s2.ind2idf) && s1.matrix.is_reduced() && s2.matrix.is_reduced()) {
      std::vector<std::size_t> t1, t2, only2;
      std::size_t merged = 0;
      merge_columns(s1.ind2idf, s2.ind2idf, t1, t2, only2, merged);
      const bool all1 = merged == s1.ind2idf.size(), all2 = merged == s2.ind2idf.size();
      const CoefficientMatrix spread1 = all1 ? CoefficientMatrix() : s1.matrix.spread_columns(t1, merged);
      const CoefficientMatrix spread2 = all2 ? CoefficientMatrix() : s2.matrix.spread_columns(t2, merged);
      const CoefficientMatrix& m1 = all1 ? s1.matrix : spread1;
      const CoefficientMatrix& m2 = all2 ? s2.matrix : spread2;
      if (std::optional<bool> in = m1.spans(m2)) return *in;
    }
    return linear_union(s1, s2).matrix.row_count() == s2.matrix.row_count();
  }

  // For each row in order, r is the fold of f (variable, coefficient, r)
  // over all columns in order from row_init; then acc becomes g (r, acc).
  template <class R, class A, class F, class G>
  static A foldi(F&& f, G&& g, const t& s, const R& row_init, A acc) {
    const std::size_t n = s.matrix.row_count(), m = s.matrix.column_count();
    for (std::size_t r = 0; r < n; ++r) {
      R row = row_init;
      for (std::size_t j = 0; j < m; ++j) row = f(s.ind2idf[j], s.matrix.at(r, j), std::move(row));
      acc = g(std::move(row), std::move(acc));
    }
    return acc;
  }

  // foldi over the non-zero coefficients only: the same result for an f
  // that leaves its row unchanged for a zero coefficient.
  template <class R, class A, class F, class G>
  static A foldi_nonzero(F&& f, G&& g, const t& s, const R& row_init, A acc) {
    for (std::size_t r = 0; r < s.matrix.row_count(); ++r) {
      R row = row_init;
      s.matrix.for_each_in_row(r, [&](std::size_t j, Coef c) { row = f(s.ind2idf[j], c, std::move(row)); });
      acc = g(std::move(row), std::move(acc));
    }
    return acc;
  }

  // The variables between "[|\t" and "\t|]\n", then one line per row.
  static void print(Formatter& f, const t& s) {
    fprintf(f, "%s", "[|\t");
    for (std::size_t j = 0; j < s.ind2idf.size(); ++j) {
      if (j > 0) fprintf(f, "%s", "\t");
      V::print(f, s.ind2idf[j]);
    }
    fprintf(f, "%s", "\t|]\n");
    const std::size_t n = s.matrix.row_count(), m = s.matrix.column_count();
    for (std::size_t r = 0; r < n; ++r) {
      if (r > 0) fprintf(f, "%s", "\n");
      fprintf(f, "%s", "[|\t");
      for (std::size_t j = 0; j < m; ++j) {
        if (j > 0) fprintf(f, "%s", "\t");
        fprintf(f, "%d", s.matrix.get(r, j));
      }
      fprintf(f, "%s", "\t|]");
    }
    fprintf(f, "%s", "\n");
  }

 private:
  static int compare_vars(const var& a, const var& b) { return V::compare(a, b); }

  // The merge of two increasing lists of columns: t1 and t2 give the
  // position of each column of c1 and c2 in the merged list, `only2` the
  // columns of c2 that c1 lacks, `merged` the merged list's length. The
  // shorter list is placed among the longer one's columns; when it holds
  // none but theirs, the merged list is the longer one, and the longer
  // one's positions (the identity) and `only2` are left empty.
  static void merge_columns(const SharedColumns<var>& c1, const SharedColumns<var>& c2, std::vector<std::size_t>& t1,
                            std::vector<std::size_t>& t2, std::vector<std::size_t>& only2, std::size_t& merged) {
    const bool swapped = c2.size() > c1.size();
    const SharedColumns<var>& a = swapped ? c2 : c1;
    const SharedColumns<var>& b = swapped ? c1 : c2;
    Placement p = place_sorted(a, b, compare_vars);
    std::vector<std::size_t>& ta = swapped ? t2 : t1;
    std::vector<std::size_t>& tb = swapped ? t1 : t2;
    if (std::all_of(p.equal.begin(), p.equal.end(), [](char e) { return e != 0; })) {
      merged = a.size();
      tb = std::move(p.position);
      return;
    }
    ta.reserve(a.size());
    tb.reserve(b.size());
    std::size_t i = 0;
    merged = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      for (; i < p.position[j]; ++i) {
        if (swapped) only2.push_back(i);
        ta.push_back(merged++);
      }
      if (p.equal[j]) {
        ta.push_back(merged);
        ++i;
      } else if (!swapped) {
        only2.push_back(j);
      }
      tb.push_back(merged++);
    }
    for (; i < a.size(); ++i) {
      if (swapped) only2.push_back(i);
      ta.push_back(merged++);
    }
  }

  static std::size_t lower_bound(const SharedColumns<var>& vars, const var& v) {
    auto it = std::lower_bound(vars.begin(), vars.end(), v,
                               [](const var& a, const var& b) { return V::compare(a, b) < 0; });
    return static_cast<std::size_t>(it - vars.begin());
  }
  // The position of v (or where it would go) and whether it is present.
  static std::pair<std::size_t, bool> locate(const t& s, const var& v) {
    std::size_t pos = lower_bound(s.ind2idf, v);
    return {pos, pos < s.ind2idf.size() && V::compare(s.ind2idf[pos], v) == 0};
  }
  // The variable as a column keeps it: V's shared copy of it, when V keeps
  // one (so that columns of different systems compare equal at once).
  static var stored(const var& v) {
    if constexpr (requires { V::intern(v); }) return V::intern(v);
    else return v;
  }
  static void insert_at(t& s, std::size_t pos, const var& v) {
    s.ind2idf.insert(pos, stored(v));
    s.matrix.insert_column(pos);
  }
  // The column of v, added as a zero column when absent.
  static std::size_t column_of(t& s, const var& v) {
    auto [pos, found] = locate(s, v);
    if (!found) insert_at(s, pos, v);
    return pos;
  }
};

}  // namespace tally
