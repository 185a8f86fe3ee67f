#include "domains/multiset.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "support/depth_guard.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

namespace {

using LE = Multiset::LE;
using System = Multiset::System;
using Expr = LE::Expression;

// Fresh names of an invertible update are the variable's name followed by a
// suffix that starts with a character no identifier of the input contains.
constexpr const char* kToSolveSuffix = "#to_solve";
constexpr const char* kTempSuffix = "#temp";

Multiset::t make_cell(System::t s) { return std::make_shared<Multiset::val_t>(std::move(s)); }

System::t* system_of(const Multiset::t& a) { return std::get_if<System::t>(a.get()); }

// Whether x is among the identifiers of e (variables and array names, in
// subscripts too), as get_symbols_from_numerical_expression lists them. The
// walk visits the same nodes as that listing, without building the list.
bool mentions(const Expr& e, Symbol x) {
  DepthGuard depth;
  switch (e.kind()) {
    case LE::ExpressionKind::Value: {
      const LE::Value& v = *e.as_value();
      if (v.is_variable()) return v.name() == x;
      if (v.is_array()) {
        const bool in_index = mentions(v.index(), x);
        return v.name() == x || in_index;
      }
      return false;
    }
    case LE::ExpressionKind::Sum: {
      bool found = false;
      for (const LE::Term& t : e.as_sum()->terms()) found = mentions(t.term, x) || found;
      return found;
    }
    case LE::ExpressionKind::Mul:
    case LE::ExpressionKind::Div: {
      const bool left = mentions(e.left(), x);
      const bool right = mentions(e.right(), x);
      return left || right;
    }
  }
  return false;
}

bool mentions_singleton(const MultisetId& v, Symbol x) { return v.is_singleton() && mentions(v.expression(), x); }

// The cell b[i] of a Singleton {b[i]}, if it is one.
const LE::Value* plain_cell(const Expr& e) {
  const LE::Value* v = e.as_value();
  return v && v->is_array() ? v : nullptr;
}

// Appends the identifiers of e (those get_symbols_from_numerical_expression
// lists, here in no particular order) to `out`.
void collect_symbols(const Expr& e, std::vector<Symbol>& out) {
  DepthGuard depth;
  switch (e.kind()) {
    case LE::ExpressionKind::Value: {
      const LE::Value& v = *e.as_value();
      if (v.is_array()) {
        out.push_back(v.name());
        collect_symbols(v.index(), out);
      } else if (v.is_variable()) {
        out.push_back(v.name());
      }
      return;
    }
    case LE::ExpressionKind::Sum:
      for (const LE::Term& t : e.as_sum()->terms()) collect_symbols(t.term, out);
      return;
    case LE::ExpressionKind::Mul:
    case LE::ExpressionKind::Div:
      collect_symbols(e.left(), out);
      collect_symbols(e.right(), out);
      return;
  }
}

// One pass over the variables present: forgets every Singleton that mentions
// x, except `keep`.
void forget_mentioning(System::t& s, Symbol x, const MultisetId* keep = nullptr) {
  // Forgetting a present variable leaves the columns as they are, and
  // forgetting one whose column holds no coefficient changes nothing. An
  // elimination never puts a coefficient into an empty column, so the
  // columns that hold one are found once.
  const std::vector<bool> used = s.matrix.used_column_mask();
  for (std::size_t k = 0; k < s.ind2idf.size(); ++k) {
    if (!used[k]) continue;
    const MultisetId& v = s.ind2idf[k];
    if (!mentions_singleton(v, x)) continue;
    if (keep && *keep == v) continue;
    System::forget_column(s, k);
  }
}

// The variables of the sorted `vars` that the sorted `present` lacks, in
// order (one merge walk instead of a search per variable).
std::vector<MultisetId> missing_from(const std::vector<MultisetId>& vars, const std::vector<MultisetId>& present) {
  std::vector<MultisetId> out;
  std::size_t j = 0;
  for (const MultisetId& v : vars) {
    int c = -1;
    while (j < present.size() && (c = MultisetId::compare(present[j], v)) < 0) ++j;
    if (j == present.size() || c != 0) out.push_back(v);
  }
  return out;
}

bool in_sorted(const std::vector<MultisetId>& vars, const MultisetId& v) {
  auto it = std::lower_bound(vars.begin(), vars.end(), v, [](const MultisetId& a, const MultisetId& b) {
    return MultisetId::compare(a, b) < 0;
  });
  return it != vars.end() && *it == v;
}

// a[i] := e.
void assign_array(System::t& s, Symbol a, const LE::Value& dest, const Expr& source) {
  const MultisetId dest_id = MultisetId::singleton(Expr::value(dest));
  const MultisetId source_id = MultisetId::singleton(source);
  const MultisetId array = MultisetId::multiset(a);
  if (source.mentions_unknown()) {
    // The value written is unknown: a may no longer be a permutation of a0,
    // and no cell of a is known any more.
    System::forget_variable(s, array);
    forget_mentioning(s, a);
    return;
  }
  Multiset::system_use(s, array);
  // The contents before the write are the contents after it plus {a[i]} minus {e}.
  System::substitute(s, array, {{dest_id, 1}, {source_id, -1}});
  Multiset::restore_equations(s);
  // Every singleton that mentions a may have changed, except a source that is
  // a plain cell a[j] (its value is the one now stored in a[i]).
  const LE::Value* cell = plain_cell(source);
  const bool source_is_cell = cell && cell->name() == a;
  forget_mentioning(s, a, source_is_cell ? &source_id : nullptr);
  // A source that mentions a otherwise can no longer be named.
  if (source_is_cell || !mentions(source, a)) System::add_equality(s, dest_id, source_id);
  Multiset::restore_equations(s, a);
}

// x := e where x occurs in e: the old x is solved in terms of the new one and
// every singleton is rewritten accordingly.
void assign_invertible(System::t& s, Symbol x, const Expr& source) {
  const std::string& name = Symbol::to_string(x);
  const Expr vx = Expr::variable(x);
  const Symbol xs = Symbol::add(name + kToSolveSuffix);
  Expr r = vx;
  try {
    r = LE::solve(LE::minus(LE::substitute_term(source, vx, Expr::variable(xs)), vx),
                  LE::Value::variable(xs));
  } catch (const ExitError&) {
    forget_mentioning(s, x);
    return;
  }
  const Symbol xt = Symbol::add(name + kTempSuffix);
  const Expr temp = Expr::variable(xt);
  // First every singleton over the old x is moved to the temporary name...
  const std::vector<MultisetId> before = System::variables(s);
  for (const MultisetId& v : before) {
    if (!v.is_singleton()) continue;
    Expr e = LE::substitute_term(v.expression(), vx, temp);
    if (!(e == v.expression())) System::rename_variable(s, v, MultisetId::singleton(std::move(e)));
  }
  // ...then expressed over the new x: kept when the result was tracked
  // before the assignment, dropped otherwise.
  for (const MultisetId& v : System::variables(s)) {
    if (!v.is_singleton()) continue;
    Expr e = LE::substitute_term(v.expression(), temp, r);
    if (e == v.expression()) continue;
    MultisetId renamed = MultisetId::singleton(std::move(e));
    if (in_sorted(before, renamed)) System::rename_variable(s, v, renamed);
    else System::remove_variable(s, v);
  }
  System::normalize(s);
}

// x := e where x does not occur in e.
void assign_variable(System::t& s, Symbol x, const LE::Value& dest, const Expr& source) {
  const MultisetId dest_id = MultisetId::singleton(Expr::value(dest));
  System::forget_variable(s, dest_id);
  System::add_equality(s, dest_id, MultisetId::singleton(source));
  forget_mentioning(s, x, &dest_id);
  Multiset::apply_equation(s, LE::minus(source, Expr::value(dest)));
}

Transfer<Multiset::t> guard(const Multiset::t& a, const LE::Formula& g) {
  DepthGuard depth;
  const System::t* s = system_of(a);
  if (!s) return {a, SemanticResult::Exact};
  switch (g.kind()) {
    case LE::FormulaKind::True: return {a, SemanticResult::Exact};
    case LE::FormulaKind::False: return {Multiset::bottom(), SemanticResult::Exact};
    case LE::FormulaKind::And: {
      auto r1 = guard(a, g.left());
      auto r2 = guard(r1.value, g.right());
      return {r2.value, combine_semantic_result(r1.semantic_result, r2.semantic_result)};
    }
    case LE::FormulaKind::Or: {
      auto r1 = guard(a, g.left());
      auto r2 = guard(a, g.right());
      return {Multiset::join(r1.value, r2.value),
              combine_semantic_result(r1.semantic_result, r2.semantic_result)};
    }
    case LE::FormulaKind::Comparison: {
      const LE::Comparison& c = g.comparison();
      // Every "?" is a fresh value: an equation over one states nothing.
      if (c.kind() != LE::ComparisonKind::Nul || c.expression().mentions_unknown())
        return {a, SemanticResult::Abstracted};
      System::t copy = System::copy(*s);
      Multiset::apply_equation(copy, c.expression());
      return {make_cell(std::move(copy)), SemanticResult::Exact};
    }
    case LE::FormulaKind::Not:
    case LE::FormulaKind::Predicate: break;
  }
  return {a, SemanticResult::Abstracted};
}

}  // namespace

Multiset::t Multiset::bottom() { return std::make_shared<val_t>(Bottom{}); }

Multiset::t Multiset::top() { return make_cell(System::empty()); }

bool Multiset::is_bottom(const t& a) { return std::holds_alternative<Bottom>(*a); }

bool Multiset::is_leq(const t& a1, const t& a2) {
  const System::t* s1 = system_of(a1);
  const System::t* s2 = system_of(a2);
  if (!s1) return true;
  if (!s2) return false;
  // An absent Multiset variable means a = a0: compare copies in which each
  // side has the arrays that the other one tracks. When both track the same
  // arrays the copies would equal the operands, which the comparison leaves
  // unchanged.
  auto tracks_arrays_of = [](const System::t& s, const System::t& other) {
    for (const MultisetId& v : other.ind2idf)
      if (v.is_multiset() && !System::mem(v, s)) return false;
    return true;
  };
  if (tracks_arrays_of(*s1, *s2) && tracks_arrays_of(*s2, *s1)) return System::is_leq(*s1, *s2);
  System::t c1 = System::copy(*s1);
  System::t c2 = System::copy(*s2);
  const auto v1 = System::variables(c1);
  const auto v2 = System::variables(c2);
  for (const MultisetId& v : v2)
    if (v.is_multiset() && !System::mem(v, c1)) system_use(c1, v);
  for (const MultisetId& v : v1)
    if (v.is_multiset() && !System::mem(v, c2)) system_use(c2, v);
  return System::is_leq(c1, c2);
}

Multiset::t Multiset::join(const t& a1, const t& a2) {
  System::t* s1 = system_of(a1);
  System::t* s2 = system_of(a2);
  if (!s1 && !s2) return bottom();
  if (!s1) return make_cell(System::copy(*s2));
  if (!s2) return make_cell(System::copy(*s1));
  // Each side gets the variables of the other that it lacks, in column
  // order. Only those can be absent when their turn comes: the additions to
  // s1 are variables of s2 and existential multisets (which system_use
  // ignores), and s2 is left as it is until s1 is done.
  const auto missing_in_s1 = missing_from(s2->ind2idf, s1->ind2idf);
  const auto missing_in_s2 = missing_from(s1->ind2idf, s2->ind2idf);
  for (const MultisetId& v : missing_in_s1)
    if (!System::mem(v, *s1)) system_use(*s1, v);
  for (const MultisetId& v : missing_in_s2)
    if (!System::mem(v, *s2)) system_use(*s2, v);
  restore_equations(*s1);
  restore_equations(*s2);
  return make_cell(System::linear_union(*s1, *s2));
}

Multiset::t Multiset::join_list(const std::vector<t>& l) {
  t acc = bottom();
  for (const t& a : l) acc = join(acc, a);
  return acc;
}

void Multiset::canonical(t& a) {
  if (System::t* s = system_of(a)) System::normalize(*s);
}

Multiset::t Multiset::widening(const t&, const t& a2) { return a2; }

Multiset::t Multiset::meet(const t&, const t&) { throw NotImplemented("MultisetLattice.meet"); }

Multiset::t Multiset::meet_list(const std::vector<t>& l) {
  t acc = top();
  for (const t& a : l) acc = meet(acc, a);
  return acc;
}

Transfer<Multiset::t> Multiset::apply_guard(const t& a, const Guard::t& g) { return guard(a, g); }

Transfer<Multiset::t> Multiset::apply_command(const t& a, const Command::t& c) {
  const System::t* s0 = system_of(a);
  if (!s0) return {a, SemanticResult::Exact};
  const auto* assign = c.get_if<LE::command::NumericalAssign>();
  if (!assign) return {a, SemanticResult::Skip};
  const LE::Value& dest = assign->value;
  const Expr& source = assign->expression;
  System::t s = System::copy(*s0);
  // x := x changes nothing; a[?] := a[?] names two cells that may differ.
  if (const LE::Value* v = source.as_value(); v && *v == dest && !source.mentions_unknown())
    return {make_cell(std::move(s)), SemanticResult::Exact};
  switch (dest.kind()) {
    case LE::ValueKind::Unknown: throw InvalidArgument("Unknown cannot be the left part of an assignment");
    case LE::ValueKind::Const: throw InvalidArgument("Constants cannot be the left part of an assignment");
    case LE::ValueKind::Array: assign_array(s, dest.name(), dest, source); break;
    case LE::ValueKind::Variable: {
      const Symbol x = dest.name();
      if (source.mentions_unknown()) forget_mentioning(s, x);
      else if (mentions(source, x)) assign_invertible(s, x, source);
      else assign_variable(s, x, dest, source);
      break;
    }
  }
  return {make_cell(std::move(s)), SemanticResult::Exact};
}

void Multiset::print(Formatter& f, const t& a) {
  const System::t* s = system_of(a);
  if (!s) {
    fprintf(f, "%s", "BOTTOM");
    return;
  }
  // The terms of each side, in increasing variable order (printed reversed).
  struct Sides {
    std::vector<std::string> left, right;
  };
  auto term = [](const MultisetId& v, System::Coef c, Sides sides) {
    if (c == 0) return sides;
    Var::print(str_formatter(), v);
    std::string text = flush_str_formatter();
    System::Coef m = c > 0 ? c : -c;
    std::string t = m == 1 ? std::move(text) : std::to_string(m) + text;
    (c > 0 ? sides.left : sides.right).push_back(std::move(t));
    return sides;
  };
  auto side = [](const std::vector<std::string>& terms) {
    std::string out;
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
      if (it != terms.rbegin()) out += " + ";
      out += *it;
    }
    return out;
  };
  auto row = [&](Sides sides, std::vector<std::string> rows) {
    rows.push_back(side(sides.left) + " = " + side(sides.right));
    return rows;
  };
  std::vector<std::string> rows = System::foldi_nonzero(term, row, *s, Sides{}, std::vector<std::string>{});
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it == rows.rbegin()) fprintf(f, "%s", *it);
    else fprintf(f, ", %s", *it);
  }
}

void Multiset::system_use(System::t& s, const MultisetId& id) {
  switch (id.kind()) {
    case MultisetId::Kind::Singleton:
      if (!System::mem(id, s)) System::add_variable(s, id);
      return;
    case MultisetId::Kind::Multiset:
      if (!System::mem(id, s)) System::add_equality(s, id, MultisetId::existential(id.array(), 0));
      return;
    case MultisetId::Kind::ExistentialMultiset: return;
  }
}

std::optional<LE::Expression> Multiset::equation(const MultisetId& w1, const MultisetId& w2) {
  if (!w1.is_singleton() || !w2.is_singleton()) return std::nullopt;
  return LE::minus(w1.expression(), w2.expression());
}

namespace {

// The tracked cells of a system, with, per array, the symbols that occur in
// the subscripts of its tracked cells. Adding equalities between tracked
// variables does not change them.
struct TrackedCells {
  std::vector<MultisetId> cells;
  std::vector<std::pair<Symbol, std::vector<Symbol>>> index_symbols;  // sorted by array

  explicit TrackedCells(const System::t& s) {
    for (const MultisetId& v : s.ind2idf) {
      if (!v.is_singleton()) continue;
      const LE::Value* c = plain_cell(v.expression());
      if (!c) continue;
      cells.push_back(v);
      collect_symbols(c->index(), symbols_of(c->name()));
    }
    for (auto& [a, syms] : index_symbols) {
      std::sort(syms.begin(), syms.end());
      syms.erase(std::unique(syms.begin(), syms.end()), syms.end());
    }
  }

  // Whether b[e + i] can be a tracked cell for some tracked b[i]: every
  // symbol of e must occur in a subscript of b, since a term of e with
  // another symbol cannot cancel against a term of i and would stay in e + i.
  bool may_shift(Symbol b, const std::vector<Symbol>& e_symbols) const {
    auto it = std::lower_bound(index_symbols.begin(), index_symbols.end(), b,
                               [](const auto& entry, Symbol x) { return entry.first < x; });
    if (it == index_symbols.end() || it->first != b) return false;
    return std::all_of(e_symbols.begin(), e_symbols.end(),
                       [&](Symbol x) { return std::binary_search(it->second.begin(), it->second.end(), x); });
  }

 private:
  std::vector<Symbol>& symbols_of(Symbol a) {
    auto it = std::lower_bound(index_symbols.begin(), index_symbols.end(), a,
                               [](const auto& entry, Symbol x) { return entry.first < x; });
    if (it == index_symbols.end() || it->first != a) it = index_symbols.insert(it, {a, {}});
    return it->second;
  }
};

void restore_with(System::t& s, const TrackedCells& tracked, const Expr& e, std::optional<Symbol> array) {
  const auto e_symbols = LE::get_symbols_from_numerical_expression(e);
  for (const MultisetId& v : tracked.cells) {
    const LE::Value* cell = plain_cell(v.expression());
    if (array && cell->name() != *array) continue;
    if (!tracked.may_shift(cell->name(), e_symbols)) continue;
    MultisetId shifted = MultisetId::singleton(Expr::array(cell->name(), LE::plus(e, cell->index())));
    if (System::mem(shifted, s)) System::add_equality(s, v, shifted);
  }
}

}  // namespace

void Multiset::restore_equation(System::t& s, const LE::Expression& e, std::optional<Symbol> array) {
  restore_with(s, TrackedCells(s), e, array);
}

void Multiset::restore_equations(System::t& s, std::optional<Symbol> array) {
  const auto equations = System::equations(s);
  if (equations.empty()) return;
  const TrackedCells tracked(s);
  if (tracked.cells.empty()) return;
  for (const auto& [w1, w2] : equations)
    if (auto d = equation(w1, w2)) restore_with(s, tracked, *d, array);
}

namespace {

// The terms of an expression seen as a sum, as `plus` reads them: none for a
// constant, the terms of a Sum, the expression itself otherwise.
struct SumTerms {
  const LE::Term* sum_terms = nullptr;
  const Expr* single = nullptr;
  std::size_t size = 0;

  explicit SumTerms(const Expr& e) {
    if (const LE::Value* v = e.as_value(); v && v->is_const()) return;
    if (const LE::Sum* s = e.as_sum()) {
      sum_terms = s->terms().data();
      size = s->terms().size();
      return;
    }
    single = &e;
    size = 1;
  }
  const Expr& operator[](std::size_t i) const { return single ? *single : sum_terms[i].term; }

  bool strictly_increasing() const {
    for (std::size_t i = 1; i < size; ++i)
      if (LE::compare_expression((*this)[i - 1], (*this)[i]) >= 0) return false;
    return true;
  }
};

// The number of terms of plus (e, w), found without building it, when no
// term of w compares equal to a term of e: nothing merges and the sum keeps
// all |e| + |w| terms. 0 when some terms compare equal or w is not strictly
// sorted (e must be), so that the caller computes the sum.
std::size_t unmerged_sum_size(const SumTerms& e, const SumTerms& w) {
  if (!w.strictly_increasing()) return 0;
  std::size_t i = 0, j = 0;
  while (i < e.size && j < w.size) {
    int c = LE::compare_expression(e[i], w[j]);
    if (c == 0) return 0;
    if (c < 0) ++i;
    else ++j;
  }
  return e.size + w.size;
}

}  // namespace

void Multiset::apply_equation(System::t& s, const LE::Expression& e) {
  // A shifted singleton {e + w} is looked for among the tracked ones. A Sum
  // of n terms compares equal only to a Sum of n terms, so when e + w is a
  // sum of at least two terms and no tracked singleton is a sum of that
  // length, it is not tracked and is not built. Equating two present
  // variables leaves the columns as they are, so the lengths stay valid.
  std::vector<bool> sum_lengths;
  for (const MultisetId& v : s.ind2idf) {
    if (!v.is_singleton()) continue;
    if (const LE::Sum* sum = v.expression().as_sum()) {
      const std::size_t n = sum->terms().size();
      if (sum_lengths.size() <= n) sum_lengths.resize(n + 1, false);
      sum_lengths[n] = true;
    }
  }
  const SumTerms e_terms(e);
  const bool e_sorted = e_terms.strictly_increasing();
  for (std::size_t k = 0; k < s.ind2idf.size(); ++k) {
    const MultisetId v = s.ind2idf[k];
    if (!v.is_singleton()) continue;
    if (e_sorted) {
      const std::size_t n = unmerged_sum_size(e_terms, SumTerms(v.expression()));
      if (n >= 2 && (n >= sum_lengths.size() || !sum_lengths[n])) continue;
    }
    MultisetId shifted = MultisetId::singleton(LE::plus(e, v.expression()));
    if (System::mem(shifted, s)) System::add_equality(s, v, shifted);
  }
  restore_equation(s, e);
}

}  // namespace tally
