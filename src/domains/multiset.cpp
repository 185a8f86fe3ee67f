#include "domains/multiset.hpp"

#include "domains/multiset_linear_hash.hpp"
#include "domains/sorted_merge.hpp"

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
  // Leaves take no guarded frame: only the walks into subterms nest.
  switch (e.kind()) {
    case LE::ExpressionKind::Value: {
      const LE::Value& v = *e.as_value();
      if (v.is_variable()) return v.name() == x;
      if (v.is_array()) {
        DepthGuard depth;
        const bool in_index = mentions(v.index(), x);
        return v.name() == x || in_index;
      }
      return false;
    }
    case LE::ExpressionKind::Sum: {
      DepthGuard depth;
      bool found = false;
      for (const LE::Term& t : e.as_sum()->terms()) found = mentions(t.term, x) || found;
      return found;
    }
    case LE::ExpressionKind::Mul:
    case LE::ExpressionKind::Div: {
      DepthGuard depth;
      const bool left = mentions(e.left(), x);
      const bool right = mentions(e.right(), x);
      return left || right;
    }
  }
  return false;
}

// The cell b[i] of a Singleton {b[i]}, if it is one.
const LE::Value* plain_cell(const Expr& e) {
  const LE::Value* v = e.as_value();
  return v && v->is_array() ? v : nullptr;
}

// Whether the Singleton v mentions x.
bool singleton_mentions(const MultisetId& v, Symbol x) {
  if (const SingletonFacts* f = v.facts()) return std::binary_search(f->symbols.begin(), f->symbols.end(), x);
  return mentions(v.expression(), x);
}

// One pass over the variables present: forgets every Singleton that mentions
// x, except `keep`.
void forget_mentioning(System::t& s, Symbol x, const MultisetId* keep = nullptr) {
  // Forgetting a present variable leaves the columns as they are, and
  // forgetting one whose column holds no coefficient changes nothing. An
  // elimination never puts a coefficient into an empty column, so only the
  // columns that hold one before the pass are visited, in increasing order.
  for (const std::size_t k : s.matrix.used_column_list()) {
    const MultisetId& v = s.ind2idf[k];
    if (!v.is_singleton() || !singleton_mentions(v, x)) continue;
    if (keep && *keep == v) continue;
    System::forget_column(s, k);
  }
}

// The variables of the sorted `vars` that the sorted `present` lacks, in
// order: the shorter list is placed among the longer one's variables.
std::vector<MultisetId> missing_from(const std::vector<MultisetId>& vars, const std::vector<MultisetId>& present) {
  std::vector<MultisetId> out;
  if (present.size() >= vars.size()) {
    const Placement p = place_sorted(present, vars, MultisetId::compare);
    for (std::size_t k = 0; k < vars.size(); ++k)
      if (!p.equal[k]) out.push_back(vars[k]);
  } else {
    const Placement p = place_sorted(vars, present, MultisetId::compare);
    std::vector<char> found(vars.size(), 0);
    for (std::size_t k = 0; k < present.size(); ++k)
      if (p.equal[k]) found[p.position[k]] = 1;
    for (std::size_t k = 0; k < vars.size(); ++k)
      if (!found[k]) out.push_back(vars[k]);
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

// The renamings of assign_invertible done at once. Its two passes rename
// (first every singleton over x to the temporary name, then every one over
// the temporary name to its expression over the new x) and remove columns
// one at a time, each keeping the columns sorted; a removal forgets the
// variable first. Renaming moves columns without touching a row, so the
// same system comes from the forgets in the order of the second pass, then
// one relabelling. The substitutions are made in the same order, on the
// same expressions. Returns false, having changed nothing, when a step of
// the passes would meet a name already present (the renaming would fail):
// the passes then run one step at a time.
bool rename_at_once(System::t& s, const std::vector<MultisetId>& before, const Expr& vx, const Expr& temp,
                    const Expr& r) {
  const std::size_t m = before.size();
  auto less = [](const MultisetId& a, const MultisetId& b) { return MultisetId::compare(a, b) < 0; };
  // Merges the columns in `stay` (already in order of their names) with
  // those in `go` (sorted here) by the names `names`; false when two names
  // are equal.
  auto merge = [&](const std::vector<std::size_t>& stay, std::vector<std::size_t> go,
                   const std::vector<const MultisetId*>& names, std::vector<std::size_t>& out) {
    std::stable_sort(go.begin(), go.end(), [&](std::size_t a, std::size_t b) { return less(*names[a], *names[b]); });
    for (std::size_t k = 1; k < go.size(); ++k)
      if (*names[go[k - 1]] == *names[go[k]]) return false;
    out.clear();
    std::size_t i = 0, j = 0;
    while (i < stay.size() || j < go.size()) {
      if (j == go.size()) {
        out.push_back(stay[i++]);
        continue;
      }
      if (i == stay.size()) {
        out.push_back(go[j++]);
        continue;
      }
      const int c = MultisetId::compare(*names[stay[i]], *names[go[j]]);
      if (c == 0) return false;
      out.push_back(c < 0 ? stay[i++] : go[j++]);
    }
    return true;
  };
  // First pass, in column order.
  std::vector<std::optional<MultisetId>> renamed1(m);
  std::vector<const MultisetId*> first(m);
  std::vector<std::size_t> stay, go;
  for (std::size_t k = 0; k < m; ++k) {
    first[k] = &before[k];
    if (before[k].is_singleton()) {
      Expr e = LE::substitute_term(before[k].expression(), vx, temp);
      if (!(e == before[k].expression())) {
        renamed1[k] = MultisetId::singleton(std::move(e));
        first[k] = &*renamed1[k];
        go.push_back(k);
        continue;
      }
    }
    stay.push_back(k);
  }
  // The order of the columns after it. No new name may be present when it
  // is given: another new name, a name that stays, or the old name of a
  // column renamed later.
  std::vector<std::size_t> order;
  if (!merge(stay, go, first, order)) return false;
  std::vector<char> moved(m, 0);
  for (std::size_t k : go) moved[k] = 1;
  for (std::size_t k : go) {
    auto it = std::lower_bound(before.begin(), before.end(), *first[k], less);
    if (it != before.end() && *it == *first[k] && moved[static_cast<std::size_t>(it - before.begin())]) return false;
  }
  // Second pass, in the column order after the first.
  std::vector<std::size_t> rank(m);
  for (std::size_t k = 0; k < m; ++k) rank[order[k]] = k;
  std::vector<std::optional<MultisetId>> renamed2(m);
  std::vector<const MultisetId*> last = first;

  std::vector<std::size_t> forgets, stay2, go2;
  for (std::size_t k : order) {
    if (first[k]->is_singleton()) {
      Expr e = LE::substitute_term(first[k]->expression(), temp, r);
      if (!(e == first[k]->expression())) {
        MultisetId nw = MultisetId::singleton(std::move(e));
        if (in_sorted(before, nw)) {
          renamed2[k] = std::move(nw);
          last[k] = &*renamed2[k];
          go2.push_back(k);
        } else {
          forgets.push_back(k);
        }
        continue;
      }
    }
    stay2.push_back(k);
  }
  // A new name of the second pass may not be present when it is given: a
  // name that stays, another new name, or the first-pass name of a column
  // visited and changed later.
  std::vector<std::size_t> final_order;
  if (!merge(stay2, go2, last, final_order)) return false;
  for (std::size_t k : go2) {
    auto it = std::lower_bound(order.begin(), order.end(), *last[k],
                               [&](std::size_t a, const MultisetId& b) { return less(*first[a], b); });
    if (it != order.end() && *first[*it] == *last[k] && (*it == k || rank[*it] > rank[k])) return false;
  }
  // Nothing fails from here on but the forgets themselves, as they would.
  // A column without a coefficient needs no forget, and forgets put none
  // into an empty column.
  const std::vector<bool> used = s.matrix.used_column_mask();
  for (std::size_t k : forgets)
    if (used[k]) System::forget_column(s, k);
  std::vector<MultisetId> vars;
  vars.reserve(final_order.size());
  for (std::size_t k : final_order) vars.push_back(*last[k]);
  System::set_columns(s, final_order, std::move(vars));
  System::normalize(s);
  return true;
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
  const std::vector<MultisetId> before = System::variables(s);
  if (rename_at_once(s, before, vx, temp, r)) return;
  // First every singleton over the old x is moved to the temporary name...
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
  System::t* s1 = system_of(a1);
  System::t* s2 = system_of(a2);
  if (!s1) return true;
  if (!s2) return false;
  // Over the same variables, both track the same arrays.
  if (System::share_columns(*s1, *s2)) return System::is_leq(*s1, *s2);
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

namespace {

// system_use of each variable of the increasing `vars` that is absent when
// its turn comes. The multisets come first in that order; a singleton only
// adds a zero column, which changes no row and which no other use adds, so
// the singletons are added at once.
void use_all(System::t& s, const std::vector<MultisetId>& vars) {
  std::vector<MultisetId> singletons;
  for (const MultisetId& v : vars) {
    if (v.is_singleton()) singletons.push_back(v);
    else if (!System::mem(v, s)) Multiset::system_use(s, v);
  }
  std::erase_if(singletons, [&](const MultisetId& v) { return System::mem(v, s); });
  System::add_variables(s, singletons);
}

}  // namespace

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
  if (!s1->ind2idf.same(s2->ind2idf)) {
    const auto missing_in_s1 = missing_from(s2->ind2idf.vars(), s1->ind2idf.vars());
    const auto missing_in_s2 = missing_from(s1->ind2idf.vars(), s2->ind2idf.vars());
    use_all(*s1, missing_in_s1);
    use_all(*s2, missing_in_s2);
  }
  // Over the same variables both share one block of columns, and what is
  // derived from it is derived once.
  System::share_columns(*s1, *s2);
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

namespace {

// The printed texts of a block's variables, kept once printed when they are
// short and on one line: those come out the same whatever the state of the
// string formatter (only a line break depends on it), and leave it the
// same (a text was printed last), which an empty text reproduces. A
// singleton kept as a column keeps its text for every block; the text of a
// multiset is its array's name, that of an existential one the name and
// the number.
struct ColumnTexts {
  static constexpr std::size_t kShort = 60;
  mutable std::vector<std::optional<std::string>> texts;
  explicit ColumnTexts(const std::vector<MultisetId>& vars) : texts(vars.size()) {}

  static bool is_plain(const std::string& text) {
    return text.size() < kShort && text.find('\n') == std::string::npos &&
           text.find_first_not_of(' ') != std::string::npos;
  }

  // The text of v known without printing it, if any.
  static std::optional<std::string> known(const MultisetId& v) {
    std::optional<std::string> text;
    switch (v.kind()) {
      case MultisetId::Kind::Multiset: text = Symbol::to_string(v.array()); break;
      case MultisetId::Kind::ExistentialMultiset:
        text = Symbol::to_string(v.array()) + std::to_string(v.index());
        break;
      case MultisetId::Kind::Singleton:
        if (const SingletonFacts* f = v.facts())
          if (const std::string* kept = f->text.load(std::memory_order_acquire)) text = *kept;
        break;
    }
    if (text && !is_plain(*text)) text.reset();
    return text;
  }

  // Keeps a singleton's plain text with its facts; the first of two threads wins.
  static void keep(const MultisetId& v, const std::string& text) {
    const SingletonFacts* f = v.is_singleton() ? v.facts() : nullptr;
    if (!f) return;
    auto* copy = new std::string(text);
    const std::string* expected = nullptr;
    if (!f->text.compare_exchange_strong(expected, copy, std::memory_order_acq_rel)) delete copy;
  }

  // The text of column j's variable v. `plain` tells whether the string
  // formatter is known to be as a short text leaves it, and is updated.
  const std::string& text(const MultisetId& v, std::size_t j, bool& plain, std::string& scratch) const {
    if (!texts[j]) texts[j] = known(v);
    if (texts[j]) {
      if (!plain) {
        str_formatter().print_string(std::string_view{});
        flush_str_formatter();
        plain = true;
      }
      return *texts[j];
    }
    Multiset::Var::print(str_formatter(), v);
    scratch = flush_str_formatter();
    plain = is_plain(scratch);
    if (plain) {
      texts[j] = scratch;
      keep(v, scratch);
    }
    return scratch;
  }
};

}  // namespace

void Multiset::print(Formatter& f, const t& a) {
  const System::t* s = system_of(a);
  if (!s) {
    fprintf(f, "%s", "BOTTOM");
    return;
  }
  const auto texts = s->ind2idf.derived<ColumnTexts>([](const auto& vars) { return ColumnTexts(vars); });
  // The terms of each side, in increasing variable order (printed reversed).
  struct Term {
    const std::string* text;
    System::Coef multiple;
  };
  std::vector<Term> left, right;
  std::vector<std::string> rows, scratch;
  bool plain = false;
  auto side = [](std::string& out, const std::vector<Term>& terms) {
    for (auto it = terms.rbegin(); it != terms.rend(); ++it) {
      if (it != terms.rbegin()) out += " + ";
      if (it->multiple != 1) out += std::to_string(it->multiple);
      out += *it->text;
    }
  };
  for (std::size_t r = 0; r < s->matrix.row_count(); ++r) {
    left.clear();
    right.clear();
    // Texts not kept live in `scratch` until the row is put together.
    scratch.assign(s->matrix.row_size(r), std::string());
    std::size_t n = 0;
    s->matrix.for_each_in_row(r, [&](std::size_t j, System::Coef c) {
      const std::string& text = texts->text(s->ind2idf[j], j, plain, scratch[n++]);
      (c > 0 ? left : right).push_back({&text, c > 0 ? c : -c});
    });
    std::string row;
    side(row, left);
    row += " = ";
    side(row, right);
    rows.push_back(std::move(row));
  }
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

// The hashes of a set of expressions, for the look-ups that may be skipped:
// an open-addressing table of the hashes (below 2^61, so that all ones mark
// an empty slot).
class HashSet {
 public:
  HashSet() = default;
  explicit HashSet(const std::vector<std::uint64_t>& hashes) {
    std::size_t size = 8;
    shift_ = 61;
    while (size < 2 * hashes.size()) {
      size *= 2;
      --shift_;
    }
    slots_.assign(size, kEmpty);
    for (std::uint64_t h : hashes) {
      std::size_t i = slot(h);
      while (slots_[i] != kEmpty && slots_[i] != h) i = (i + 1) & (size - 1);
      slots_[i] = h;
    }
  }
  bool contains(std::uint64_t h) const {
    if (slots_.empty()) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot(h);; i = (i + 1) & mask) {
      if (slots_[i] == h) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }
  // Whether plus (e, t) may compare equal to one of the expressions, given
  // the hashes of e and t: it cannot when both are small and the sum of
  // their hashes is not in the set.
  bool may_hold(const std::optional<LinearHash::Result>& e, LinearHash::Packed t) const {
    if (!e || !e->small || !t.small()) return true;
    return contains(LinearHash::add(e->hash, t.hash()));
  }

 private:
  // Hashes of neighbouring subscripts differ by small amounts: the slot is
  // taken from the high bits of a multiple, which spreads them.
  std::size_t slot(std::uint64_t h) const { return static_cast<std::size_t>((h * 0x9e3779b97f4a7c15ULL) >> shift_); }
  static constexpr std::uint64_t kEmpty = ~std::uint64_t(0);
  std::vector<std::uint64_t> slots_;
  int shift_ = 61;
};

// The tracked cells of a system's columns, with, per array, the symbols that
// occur in the subscripts of its tracked cells and the hashes of those
// subscripts (an array's hash is kept with the subscript's, so one table
// serves every array); derived once per block of columns (adding equalities
// between tracked variables does not change them).
struct TrackedCells {
  struct Cell {
    std::uint32_t column;
    Symbol array;
    LinearHash::Packed index_hash;
  };
  // The cells of an array are cells[first, end), in increasing columns; its
  // subscripts' symbols symbols[first_symbol, end_symbol), sorted.
  struct Array {
    Symbol name;
    std::uint32_t first, end, first_symbol, end_symbol;
  };
  std::vector<Cell> cells;  // by array, then column
  std::vector<Array> arrays;  // increasing names
  std::vector<Symbol> symbols;
  HashSet index_hashes;  // hashes of (array, subscript)
  // (subscript symbol, array), sorted.
  std::vector<std::pair<Symbol, Symbol>> arrays_by_symbol;

  explicit TrackedCells(const std::vector<MultisetId>& vars) {
    for (std::size_t k = 0; k < vars.size(); ++k) {
      const MultisetId& v = vars[k];
      if (!v.is_singleton()) continue;
      if (const SingletonFacts* f = v.facts()) {
        if (f->cell) cells.push_back({static_cast<std::uint32_t>(k), f->array, f->index_hash});
        continue;
      }
      const LE::Value* c = plain_cell(v.expression());
      if (!c) continue;
      cells.push_back({static_cast<std::uint32_t>(k), c->name(), LinearHash::Packed(LinearHash::of(c->index()))});
    }
    // Columns order cells by array first, so they usually come grouped.
    const auto by_array = [](const Cell& x, const Cell& y) { return x.array < y.array; };
    if (!std::is_sorted(cells.begin(), cells.end(), by_array)) std::stable_sort(cells.begin(), cells.end(), by_array);
    std::vector<std::uint64_t> hashes;
    for (std::size_t k = 0; k < cells.size();) {
      Array a{cells[k].array, static_cast<std::uint32_t>(k), 0, static_cast<std::uint32_t>(symbols.size()), 0};
      for (; k < cells.size() && cells[k].array == a.name; ++k) {
        const MultisetId& v = vars[cells[k].column];
        if (const SingletonFacts* f = v.facts()) symbols.insert(symbols.end(), f->index_symbols.begin(), f->index_symbols.end());
        else collect_symbols(plain_cell(v.expression())->index(), symbols);
        if (cells[k].index_hash.known()) hashes.push_back(keyed(a.name, cells[k].index_hash.hash()));
      }
      a.end = static_cast<std::uint32_t>(k);
      std::sort(symbols.begin() + a.first_symbol, symbols.end());
      symbols.erase(std::unique(symbols.begin() + a.first_symbol, symbols.end()), symbols.end());
      a.end_symbol = static_cast<std::uint32_t>(symbols.size());
      for (std::size_t n = a.first_symbol; n < a.end_symbol; ++n) arrays_by_symbol.emplace_back(symbols[n], a.name);
      arrays.push_back(a);
    }
    index_hashes = HashSet(hashes);
    std::sort(arrays_by_symbol.begin(), arrays_by_symbol.end());
  }

  // The hash of subscript hash h in array b.
  static std::uint64_t keyed(Symbol b, std::uint64_t h) {
    std::uint64_t x = (std::uint64_t(b.id()) + 1) * 0x9e3779b97f4a7c15ULL;
    return LinearHash::add(h, (x ^ (x >> 29)) % LinearHash::kPrime);
  }

  // Whether b[plus (e, t)] may be one of b's tracked cells, given the hashes
  // of e and of a subscript t.
  bool may_hold(Symbol b, const std::optional<LinearHash::Result>& e, LinearHash::Packed t) const {
    if (!e || !e->small || !t.small()) return true;
    return index_hashes.contains(keyed(b, LinearHash::add(e->hash, t.hash())));
  }

  // The arrays b (increasing) for which b[e + i] can be a tracked cell for
  // some tracked b[i]: every symbol of e must occur in a subscript of b,
  // since a term of e with another symbol cannot cancel against a term of i
  // and would stay in e + i.
  std::vector<const Array*> shiftable(const std::vector<Symbol>& e_symbols) const {
    std::vector<const Array*> out;
    if (e_symbols.empty()) {
      for (const Array& a : arrays) out.push_back(&a);
      return out;
    }
    std::vector<Symbol> names;
    for (std::size_t n = 0; n < e_symbols.size(); ++n) {
      std::vector<Symbol> with;
      auto lo = std::lower_bound(arrays_by_symbol.begin(), arrays_by_symbol.end(), e_symbols[n],
                                 [](const auto& p, Symbol y) { return p.first < y; });
      for (; lo != arrays_by_symbol.end() && lo->first == e_symbols[n]; ++lo)
        if (n == 0 || std::binary_search(names.begin(), names.end(), lo->second)) with.push_back(lo->second);
      names = std::move(with);
      if (names.empty()) return out;
    }
    for (Symbol b : names) out.push_back(find(b));
    return out;
  }

  const Array* find(Symbol b) const {
    auto it = std::lower_bound(arrays.begin(), arrays.end(), b, [](const Array& a, Symbol y) { return a.name < y; });
    return it != arrays.end() && it->name == b ? &*it : nullptr;
  }
};

std::shared_ptr<const TrackedCells> tracked_cells(const System::t& s) {
  return s.ind2idf.derived<TrackedCells>([](const auto& vars) { return TrackedCells(vars); });
}

void restore_with(System::t& s, const TrackedCells& tracked, const Expr& e, std::optional<Symbol> array) {
  std::vector<const TrackedCells::Array*> arrays = tracked.shiftable(LE::get_symbols_from_numerical_expression(e));
  if (array) std::erase_if(arrays, [&](const TrackedCells::Array* a) { return a->name != *array; });
  if (arrays.empty()) return;
  // The cells of those arrays whose shift may be tracked, in column order.
  const auto e_hash = LinearHash::of(e);
  std::vector<const TrackedCells::Cell*> cells;
  for (const TrackedCells::Array* a : arrays)
    for (std::size_t k = a->first; k < a->end; ++k)
      if (tracked.may_hold(a->name, e_hash, tracked.cells[k].index_hash)) cells.push_back(&tracked.cells[k]);
  if (arrays.size() > 1)
    std::sort(cells.begin(), cells.end(), [](const auto* x, const auto* y) { return x->column < y->column; });
  // Equating two present variables leaves the columns as they are.
  for (const TrackedCells::Cell* c : cells) {
    const MultisetId& v = s.ind2idf[c->column];
    const LE::Value* cell = plain_cell(v.expression());
    MultisetId shifted = MultisetId::singleton(Expr::array(cell->name(), LE::plus(e, cell->index())));
    if (System::mem(shifted, s)) System::add_equality(s, v, shifted);
  }
}

}  // namespace

void Multiset::restore_equation(System::t& s, const LE::Expression& e, std::optional<Symbol> array) {
  restore_with(s, *tracked_cells(s), e, array);
}

void Multiset::restore_equations(System::t& s, std::optional<Symbol> array) {
  const auto equations = System::equations(s);
  if (equations.empty()) return;
  const auto tracked = tracked_cells(s);
  if (tracked->cells.empty()) return;
  for (const auto& [w1, w2] : equations)
    if (auto d = equation(w1, w2)) restore_with(s, *tracked, *d, array);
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

namespace {

// What apply_equation needs of the singleton columns, derived once per block
// of columns: their hashes, and which lengths of sums occur among them.
struct Singletons {
  std::vector<LinearHash::Packed> hash;  // per column
  HashSet hashes;
  std::vector<bool> sum_lengths;

  explicit Singletons(const std::vector<MultisetId>& vars) : hash(vars.size()) {
    std::vector<std::uint64_t> known;
    for (std::size_t k = 0; k < vars.size(); ++k) {
      if (!vars[k].is_singleton()) continue;
      std::size_t n = 0;
      if (const SingletonFacts* f = vars[k].facts()) {
        hash[k] = f->hash;
        n = f->sum_terms;
      } else {
        hash[k] = LinearHash::Packed(LinearHash::of(vars[k].expression()));
        if (const LE::Sum* sum = vars[k].expression().as_sum()) n = sum->terms().size();
      }
      if (hash[k].known()) known.push_back(hash[k].hash());
      if (n > 0) {
        if (sum_lengths.size() <= n) sum_lengths.resize(n + 1, false);
        sum_lengths[n] = true;
      }
    }
    hashes = HashSet(known);
  }
};

}  // namespace

void Multiset::apply_equation(System::t& s, const LE::Expression& e) {
  // A shifted singleton {e + w} is looked for among the tracked ones; it is
  // not built when no tracked singleton can compare equal to it: when the
  // hashes tell so, or when e + w is a sum of at least two terms and no
  // tracked singleton is a sum of that length (a Sum of n terms compares
  // equal only to a Sum of n terms). Equating two present variables leaves
  // the columns as they are, so what is derived from them stays valid.
  const auto singletons = s.ind2idf.derived<Singletons>([](const auto& vars) { return Singletons(vars); });
  const std::vector<bool>& sum_lengths = singletons->sum_lengths;
  const auto e_hash = LinearHash::of(e);
  const SumTerms e_terms(e);
  const bool e_sorted = e_terms.strictly_increasing();
  for (std::size_t k = 0; k < s.ind2idf.size(); ++k) {
    const MultisetId& v = s.ind2idf[k];
    if (!v.is_singleton()) continue;
    if (!singletons->hashes.may_hold(e_hash, singletons->hash[k])) continue;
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
