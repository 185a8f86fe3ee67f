#include "domains/dbm.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>

#include "domains/dbm_closure.hpp"
#include "support/depth_guard.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

namespace {

using Mat = Dbm::Mat;
using Id = Dbm::Id;
using Var = Dbm::Var;
using Lin = Dbm::Lin;

const Bound kInf = Bound::pinfty();
const Bound kZero = Bound::finite(0);

Mat& abs_of(const Dbm::t& a) { return std::get<Mat>(*a); }

// The matrix over `target` (sorted): entries of m where both indices are
// in m, +infinity elsewhere and 0 on the new diagonal.
Mat reshape(const Mat& m, const std::vector<Id>& target) {
  if (target.size() == m.indexes().size() &&
      std::equal(target.begin(), target.end(), m.indexes().begin(),
                 [](const Id& a, const Id& b) { return Var::compare(a, b) == 0; }))
    return m;
  std::vector<int> pos = m.positions_of(target);
  std::size_t n = target.size(), old = static_cast<std::size_t>(m.size());
  std::vector<Bound> cells(n * n, kInf);
  const Bound* c = m.cells();
  for (std::size_t a = 0; a < n; ++a) {
    if (pos[a] < 0) {
      cells[a * n + a] = kZero;
      continue;
    }
    const Bound* row = c + pos[a] * old;
    for (std::size_t b = 0; b < n; ++b)
      if (pos[b] >= 0) cells[a * n + b] = row[pos[b]];
  }
  // Restricting a closed matrix or adding free dimensions keeps it closed.
  return Mat::from_cells(target, std::move(cells), m.is_closed());
}

std::vector<Id> merge_indices(const std::vector<Id>& a, const std::vector<Id>& b, bool keep_union) {
  std::vector<Id> r;
  r.reserve(keep_union ? a.size() + b.size() : std::min(a.size(), b.size()));
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    int c = i == a.size() ? 1 : j == b.size() ? -1 : Var::compare(a[i], b[j]);
    if (c == 0) {
      r.push_back(a[i]);
      ++i;
      ++j;
    } else if (c < 0) {
      if (keep_union) r.push_back(a[i]);
      ++i;
    } else {
      if (keep_union) r.push_back(b[j]);
      ++j;
    }
  }
  return r;
}

// Full closure in place; false when the matrix is inconsistent.
bool close_fully(Mat& m) { return dbm_closure::close(m.mutable_cells(), m.size()); }

// Tightens element (a, b) of a closed consistent matrix to `bound` and closes
// it again; false when the new edge closes a negative cycle.
bool add_to_closed(Mat& m, int a, int b, Bound bound) {
  if (Space::add(bound, m.at(b, a)) < kZero) return false;
  dbm_closure::add_edge(m.mutable_cells(), m.size(), a, b, bound);
  m.set_closed(true);
  return true;
}

// Positions that cover every element a widening loosened (each such element
// has its row or its column among them), chosen greedily: the position with
// the most elements not yet covered first. `loosened` is n x n.
std::vector<int> cover_of(const std::vector<char>& loosened, int n) {
  std::vector<int> degree(static_cast<std::size_t>(n), 0);
  std::size_t uncovered = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (loosened[static_cast<std::size_t>(i) * n + j]) {
        ++degree[i];
        if (j != i) ++degree[j];
        ++uncovered;
      }
  std::vector<char> chosen(static_cast<std::size_t>(n), 0);
  std::vector<int> cover;
  while (uncovered > 0) {
    int best = static_cast<int>(std::max_element(degree.begin(), degree.end()) - degree.begin());
    cover.push_back(best);
    chosen[best] = 1;
    for (int k = 0; k < n; ++k) {
      if (chosen[k] && k != best) continue;
      if (loosened[static_cast<std::size_t>(best) * n + k]) {
        --uncovered;
        if (k != best) --degree[k];
      }
      if (k != best && loosened[static_cast<std::size_t>(k) * n + best]) {
        --uncovered;
        --degree[k];
      }
    }
    degree[best] = 0;
  }
  return cover;
}

std::optional<std::int64_t> integer_of(const Const& c) {
  if (!c.is_integer()) return std::nullopt;
  return c.integer();
}

bool fits(__int128 c) { return Bound::of(c).has_value(); }

std::string decimal(__int128 n) {
  if (n == 0) return "0";
  bool negative = n < 0;
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(n) : static_cast<unsigned __int128>(n);
  std::string s;
  while (u > 0) {
    s.push_back(static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  if (negative) s.push_back('-');
  return {s.rbegin(), s.rend()};
}

// An operand of a printed constraint: a dimension or an integer.
struct Operand {
  bool is_dimension;
  Id id;
  __int128 n;
};

void print_operand(Formatter& f, const Operand& o) {
  if (o.is_dimension)
    Var::print(f, o.id);
  else
    fprintf(f, "%s", decimal(o.n));
}

// " + n", " - |n|" or nothing.
void print_constant_term(Formatter& f, const __int128& n) {
  if (n > 0)
    fprintf(f, " + %s", decimal(n));
  else if (n < 0)
    fprintf(f, " - %s", decimal(-n));
}

// The text that Var::print writes for a dimension: one text, the symbol's
// name for a variable.
static_assert(std::is_same_v<Var, AddSpecialIdentificators<StdIdentificator>>);
std::string dimension_text(const Id& x) {
  switch (x.kind) {
    case Var::Kind::Zero: return "0";
    case Var::Kind::Command: return "1";
    case Var::Kind::Normal: break;
  }
  return Symbol::to_string(x.id);
}

// The text that print_constant_term prints.
std::string constant_term_text(__int128 n) {
  if (n > 0) return " + " + decimal(n);
  if (n < 0) return " - " + decimal(-n);
  return {};
}

}  // namespace

Dbm::t Dbm::bottom() { return std::make_shared<t_dbm>(Bottom{}); }

Dbm::t Dbm::top() { return make(Mat::from_cells({Var::zero()}, {kZero}, true)); }

bool Dbm::is_bottom(const t& a) { return std::holds_alternative<Bottom>(*a); }

Dbm::t Dbm::copy(const t& a) {
  if (const Mat* m = matrix(a)) return make(m->copy());
  return bottom();
}

std::pair<Mat, Mat> Dbm::contract_each_to_common_packvariable(const Mat& m1, const Mat& m2) {
  std::vector<Id> common = merge_indices(m1.indexes(), m2.indexes(), false);
  return {reshape(m1, common), reshape(m2, common)};
}

std::pair<Mat, Mat> Dbm::expand_each_to_same_packvariable(const Mat& m1, const Mat& m2) {
  std::vector<Id> all = merge_indices(m1.indexes(), m2.indexes(), true);
  return {reshape(m1, all), reshape(m2, all)};
}

bool Dbm::is_leq(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return true;
  const Mat* m2 = matrix(a2);
  if (!m2) return false;
  auto [e1, e2] = expand_each_to_same_packvariable(*m1, *m2);
  std::size_t n = static_cast<std::size_t>(e1.size()) * e1.size();
  const Bound *c1 = e1.cells(), *c2 = e2.cells();
  for (std::size_t k = 0; k < n; ++k)
    if (c2[k] < c1[k]) return false;
  return true;
}

Dbm::t Dbm::join(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return a2;
  const Mat* m2 = matrix(a2);
  if (!m2) return a1;
  auto [e1, e2] = contract_each_to_common_packvariable(*m1, *m2);
  std::size_t n = static_cast<std::size_t>(e1.size()) * e1.size();
  std::vector<Bound> cells(n);
  const Bound *c1 = e1.cells(), *c2 = e2.cells();
  for (std::size_t k = 0; k < n; ++k) cells[k] = Space::max(c1[k], c2[k]);
  // The maximum of two closed matrices is closed.
  return make(Mat::from_cells(e1.indexes(), std::move(cells), e1.is_closed() && e2.is_closed()));
}

Dbm::t Dbm::join_list(const std::vector<t>& l) {
  t r = bottom();
  for (const t& a : l) r = join(r, a);
  return r;
}

void Dbm::canonical(const t& a) {
  Mat* m = std::get_if<Mat>(a.get());
  if (!m || m->is_closed()) return;
  bool consistent;
  // Putting an open position back costs about three passes of the full
  // closure.
  if (std::vector<int> open = m->open_positions(); !open.empty() && 3 * open.size() < static_cast<std::size_t>(m->size()))
    consistent = dbm_closure::close_except(m->mutable_cells(), m->size(), open);
  else
    consistent = close_fully(*m);
  if (consistent)
    m->set_closed(true);
  else
    *a = Bottom{};
}

Dbm::t Dbm::widening(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return a2;
  const Mat* m2 = matrix(a2);
  if (!m2) throw InvalidArgument("second operand of widening is empty although first one is not");
  auto [e1, e2] = expand_each_to_same_packvariable(*m1, *m2);
  int n = e1.size();
  std::size_t size = static_cast<std::size_t>(n) * n;
  std::vector<Bound> cells(size);
  std::vector<char> loosened(size);
  bool any = false;
  const Bound *c1 = e1.cells(), *c2 = e2.cells();
  for (std::size_t k = 0; k < size; ++k) {
    loosened[k] = c1[k] < c2[k];
    any = any || loosened[k];
    cells[k] = loosened[k] ? kInf : c1[k];
  }
  // The elements it keeps are those of a1, which a closed a1 cannot improve
  // by any path: unchanged, a closed a1 stays closed, and otherwise only the
  // rows and columns of the loosened elements need closing again, when the
  // sums are exact (the result is then the same as by the full closure).
  bool exact = e1.is_closed() && dbm_closure::sums_are_exact(c1, n);
  Mat w = Mat::from_cells(e1.indexes(), std::move(cells), exact && !any);
  if (exact && any) w.set_open_positions(cover_of(loosened, n));
  return make(std::move(w));
}

Dbm::t Dbm::meet(const t& a1, const t& a2) {
  const Mat* m1 = matrix(a1);
  if (!m1) return a1;
  const Mat* m2 = matrix(a2);
  if (!m2) return a2;
  auto [e1, e2] = expand_each_to_same_packvariable(*m1, *m2);
  std::size_t n = static_cast<std::size_t>(e1.size()) * e1.size();
  std::vector<Bound> cells(n);
  const Bound *c1 = e1.cells(), *c2 = e2.cells();
  for (std::size_t k = 0; k < n; ++k) cells[k] = Space::min(c1[k], c2[k]);
  t r = make(Mat::from_cells(e1.indexes(), std::move(cells), false));
  canonical(r);
  return r;
}

Dbm::t Dbm::meet_list(const std::vector<t>& l) {
  t r = top();
  for (const t& a : l) r = meet(r, a);
  return r;
}

std::vector<Id> Dbm::dimensions(const t& a) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to ask for variables involved into an empty DBM");
  std::vector<Id> r;
  for (const Id& i : m->indexes())
    if (!i.is_zero()) r.push_back(i);
  return r;
}

Dbm::t Dbm::dimension_add(const t& a, const Id& x) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to add a dimension on an empty DBM");
  if (m->mem(x)) throw InvalidArgument("attempt to add to a square matrix an index already present");
  std::vector<Id> indices = m->indexes();
  indices.insert(std::upper_bound(indices.begin(), indices.end(), x,
                                  [](const Id& p, const Id& q) { return Var::compare(p, q) < 0; }),
                 x);
  return make(reshape(*m, indices));
}

Dbm::t Dbm::dimension_remove(const t& a, const Id& x) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to remove a dimension on an empty DBM");
  return make(m->remove(x));
}

Dbm::t Dbm::dimension_rename(const t& a, const std::pair<Id, Id>& xy) {
  const Mat* m = matrix(a);
  if (!m) throw InvalidArgument("no sense to rename a dimension on an empty DBM");
  Mat r = m->rename(xy.first, xy.second);
  // A renaming only permutes the rows and columns.
  r.set_closed(m->is_closed());
  return make(std::move(r));
}

Dbm::t Dbm::dimension_use(const t& a, const Id& x) {
  const Mat* m = matrix(a);
  if (m && m->mem(x)) return a;
  return dimension_add(a, x);
}

Dbm::t Dbm::apply_potential_inequality(const t& a, const Id& i1, const Id& i2, std::int64_t c) {
  t a1 = dimension_use(a, i1);
  t a2 = dimension_use(a1, i2);
  Mat& m = abs_of(a2);
  int row = m.position(i2), column = m.position(i1);
  Bound bound = Bound::finite(c);
  if (!(m.at(row, column) <= bound)) {
    if (m.is_closed()) {
      if (!add_to_closed(m, row, column, bound)) *a2 = Bottom{};
      return a2;
    }
    m.mutable_cells()[row * m.size() + column] = bound;
  }
  canonical(a2);
  return a2;
}

Dbm::t Dbm::apply_potential_equality(const t& a, const Id& i1, const Id& i2, std::int64_t c) {
  if (!fits(-static_cast<__int128>(c))) throw InvalidArgument("bound out of range");
  t r = apply_potential_inequality(a, i1, i2, c);
  if (is_bottom(r)) return r;
  return apply_potential_inequality(r, i2, i1, -c);
}

void Dbm::forget_variable(const t& a, const Id& x) {
  Mat* m = std::get_if<Mat>(a.get());
  if (!m || !m->mem(x)) return;
  bool closed = m->is_closed();
  m->project(x, kInf);
  m->set(x, x, kZero);
  // Dropping every bound of one dimension keeps a closed matrix closed.
  m->set_closed(closed);
}

// x := y - c on a closed matrix, in O(n): the closure of the five steps
// below has row x equal to row y minus c and column x equal to column y
// plus c, everything else unchanged (the paths through x are those
// through y, shifted). A consistent zone has one closure, so this is the
// same matrix.
Dbm::t Dbm::apply_assignment(const t& a, const Id& x, const Id& y, std::int64_t c) {
  if (!fits(c) || !fits(-static_cast<__int128>(c))) throw InvalidArgument("bound out of range");
  if (const Mat* m0 = matrix(a); m0 && m0->is_closed()) {
    t a1 = dimension_use(dimension_use(a, x), y);
    // A fresh cell from dimension_use gives its matrix up.
    Mat m = a1 == a ? *matrix(a1) : std::move(abs_of(a1));
    int n = m.size(), px = m.position(x), py = m.position(y);
    Bound minus_c = Bound::finite(-c), plus_c = Bound::finite(c);
    Bound* cells = m.mutable_cells();
    std::vector<Bound> row(cells + py * n, cells + (py + 1) * n), column(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) column[j] = cells[j * n + py];
    for (int j = 0; j < n; ++j) {
      cells[px * n + j] = Space::add(row[j], minus_c);
      cells[j * n + px] = Space::add(column[j], plus_c);
    }
    cells[px * n + px] = kZero;
    m.set_closed(true);
    return make(std::move(m));
  }
  t a1 = dimension_add(a, Var::command());
  t a2 = apply_potential_equality(a1, Var::command(), y, c);
  forget_variable(a2, x);
  t a3 = apply_potential_equality(a2, Var::command(), x, 0);
  return dimension_remove(a3, Var::command());
}

namespace {

// A comparison the domain interprets: x_i2 - x_i1 <= c, or = c when
// `equality` (a strict comparison has already lost 1 from its constant).
struct Constraint {
  Id i1, i2;
  std::int64_t c;
  bool equality;
};

// The constraint of e = 0, e >= 0 or e > 0 when e has one of the
// interpreted shapes and its constant gives finite bounds; nothing otherwise
// (the comparison is then left uninterpreted).
std::optional<Constraint> classify(const Lin::Comparison& cmp) {
  using K = Lin::ComparisonKind;
  if (cmp.kind() == K::NotNul) return std::nullopt;
  const Lin::Expression& e = cmp.expression();
  Id i1, i2;
  __int128 c = 0;
  auto variable_term = [](const Lin::Term& t, std::int64_t coefficient) -> const Lin::Value* {
    auto k = integer_of(t.coefficient);
    if (!k || *k != coefficient) return nullptr;
    const Lin::Value* v = t.term.as_value();
    return v && v->is_variable() ? v : nullptr;
  };
  if (const Lin::Value* v = e.as_value()) {
    if (!v->is_variable()) return std::nullopt;
    i1 = Var::from_base(v->name());
    i2 = Var::zero();
  } else if (const Lin::Sum* s = e.as_sum()) {
    auto n = integer_of(s->constant());
    if (!n) return std::nullopt;
    c = *n;
    const auto& terms = s->terms();
    if (terms.size() == 1) {
      if (const Lin::Value* x = variable_term(terms[0], 1)) {
        i1 = Var::from_base(x->name());
        i2 = Var::zero();
      } else if (const Lin::Value* y = variable_term(terms[0], -1)) {
        i1 = Var::zero();
        i2 = Var::from_base(y->name());
      } else {
        return std::nullopt;
      }
    } else if (terms.size() == 2) {
      if (const Lin::Value *x = variable_term(terms[0], 1), *y = variable_term(terms[1], -1); x && y) {
        i1 = Var::from_base(x->name());
        i2 = Var::from_base(y->name());
      } else if (const Lin::Value *mx = variable_term(terms[0], -1), *py = variable_term(terms[1], 1);
                 mx && py) {
        i1 = Var::from_base(py->name());
        i2 = Var::from_base(mx->name());
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  switch (cmp.kind()) {
    case K::Nul:
      if (!fits(c) || !fits(-c)) return std::nullopt;
      return Constraint{i1, i2, static_cast<std::int64_t>(c), true};
    case K::PositiveNul:
      if (!fits(c)) return std::nullopt;
      return Constraint{i1, i2, static_cast<std::int64_t>(c), false};
    case K::Positive:
      // e > 0 is e - 1 >= 0 over the integers.
      if (!fits(c - 1)) return std::nullopt;
      return Constraint{i1, i2, static_cast<std::int64_t>(c - 1), false};
    case K::NotNul: break;
  }
  return std::nullopt;
}

Dbm::t apply_constraint(const Dbm::t& a, const Constraint& k) {
  return k.equality ? Dbm::apply_potential_equality(a, k.i1, k.i2, k.c)
                    : Dbm::apply_potential_inequality(a, k.i1, k.i2, k.c);
}

using FK = Lin::FormulaKind;

// The operands of the nested And nodes at the top of g, left to right (g
// itself when it is no And). Iterative: a conjunction may be very long.
std::vector<const Lin::Formula*> conjuncts(const Lin::Formula& g) {
  std::vector<const Lin::Formula*> leaves, todo{&g};
  while (!todo.empty()) {
    const Lin::Formula* f = todo.back();
    todo.pop_back();
    if (f->kind() == FK::And) {
      todo.push_back(&f->right());
      todo.push_back(&f->left());
    } else {
      leaves.push_back(f);
    }
  }
  return leaves;
}

}  // namespace

// The conjunction of a non-empty value with guards g1 and g2 is the closed
// meet of the value restricted by each, both from the same value. Meets are
// associative and a consistent zone has one closure, determined by its
// solutions and its dimensions, so a whole chain of conjunctions is one
// closed meet of all its conjuncts: the comparisons among them are added one
// after the other to a single copy (each closing in O(n^2)), the other
// conjuncts are applied to the value itself, left to right, and their results
// taken in by minimum before one final closure. The tag of a comparison
// depends only on its shape.
Transfer<Dbm::t> Dbm::apply_guard(const t& a, const Guard::t& g) {
  DepthGuard depth;
  t av = copy(a);
  if (is_bottom(av)) return {av, SemanticResult::Exact};
  switch (g.kind()) {
    case FK::True: return {av, SemanticResult::Exact};
    case FK::False: return {bottom(), SemanticResult::Exact};
    case FK::And: {
      std::vector<const Lin::Formula*> leaves = conjuncts(g);
      SemanticResult tag = SemanticResult::Exact;
      // First the conjuncts that are not comparisons, from the value as given.
      std::vector<t> others;
      for (const Lin::Formula* leaf : leaves) {
        FK kind = leaf->kind();
        if (kind == FK::Comparison || kind == FK::True || kind == FK::False) continue;
        auto r = apply_guard(av, *leaf);
        tag = combine_semantic_result(tag, r.semantic_result);
        others.push_back(std::move(r.value));
      }
      t r = av;
      for (const Lin::Formula* leaf : leaves) {
        switch (leaf->kind()) {
          case FK::True: continue;
          case FK::False: r = bottom(); continue;
          case FK::Comparison: break;
          default: continue;
        }
        auto k = classify(leaf->comparison());
        if (!k) {
          tag = combine_semantic_result(tag, SemanticResult::Abstracted);
          continue;
        }
        if (!is_bottom(r)) r = apply_constraint(r, *k);
      }
      for (const t& o : others) {
        if (is_bottom(r)) break;
        const Mat* mo = matrix(o);
        if (!mo) {
          r = bottom();
          break;
        }
        auto [e1, e2] = expand_each_to_same_packvariable(*matrix(r), *mo);
        std::size_t n = static_cast<std::size_t>(e1.size()) * e1.size();
        std::vector<Bound> cells(n);
        const Bound *c1 = e1.cells(), *c2 = e2.cells();
        for (std::size_t i = 0; i < n; ++i) cells[i] = Space::min(c1[i], c2[i]);
        r = make(Mat::from_cells(e1.indexes(), std::move(cells), false));
      }
      // A meet is closed, also when no conjunct was interpreted.
      canonical(r);
      return {r, tag};
    }
    case FK::Or: {
      auto r1 = apply_guard(av, g.left());
      auto r2 = apply_guard(av, g.right());
      return {join(r1.value, r2.value), combine_semantic_result(r1.semantic_result, r2.semantic_result)};
    }
    case FK::Not:
    case FK::Predicate: throw NotImplemented("guard not admitted by the analysis");
    case FK::Comparison: {
      if (auto k = classify(g.comparison())) return {apply_constraint(av, *k), SemanticResult::Exact};
      return {av, SemanticResult::Abstracted};
    }
  }
  return {av, SemanticResult::Abstracted};
}

Transfer<Dbm::t> Dbm::apply_command(const t& a, const Command::t& cmd) {
  t av = copy(a);
  if (is_bottom(av)) return {av, SemanticResult::Exact};
  const auto* assignment = cmd.get_if<Command::t::NumericalAssign>();
  if (!assignment) throw NotImplemented("command not admitted for assignment by the analysis");
  const Lin::Value& lhs = assignment->value;
  if (!lhs.is_variable()) return {av, SemanticResult::Skip};
  Id x = Var::from_base(lhs.name());
  const Lin::Expression& e = assignment->expression;
  // x := y - c with y and c, when the right-hand side has an interpreted shape.
  std::optional<std::pair<Id, __int128>> source;
  if (const Lin::Value* v = e.as_value()) {
    if (const Const* k = v->as_const()) {
      if (auto n = integer_of(*k)) source = {{Var::zero(), -static_cast<__int128>(*n)}};
    } else if (v->is_variable()) {
      source = {{Var::from_base(v->name()), 0}};
    }
  } else if (const Lin::Sum* s = e.as_sum()) {
    const auto& terms = s->terms();
    if (terms.size() == 1) {
      auto k = integer_of(terms[0].coefficient);
      auto n = integer_of(s->constant());
      const Lin::Value* y = terms[0].term.as_value();
      if (k && *k == 1 && n && y && y->is_variable())
        source = {{Var::from_base(y->name()), -static_cast<__int128>(*n)}};
    }
  }
  // The constant and its negation must both be finite bounds.
  if (source && fits(source->second) && fits(-source->second))
    return {apply_assignment(av, x, source->first, static_cast<std::int64_t>(source->second)),
            SemanticResult::Exact};
  forget_variable(av, x);
  return {av, SemanticResult::Abstracted};
}

void Dbm::print(Formatter& fmt, const t& a) {
  const Mat* mp = matrix(a);
  if (!mp) {
    fprintf_dynamic(fmt, "BOTTOM");
    return;
  }
  const Mat& m = *mp;
  int n = m.size();
  auto operand_text = [](const Operand& o) -> std::string {
    return o.is_dimension ? dimension_text(o.id) : decimal(o.n);
  };
  // Visited from the largest row down and, within a row, from the largest
  // column down; each text is put at the front of the list.
  std::vector<std::string> texts;
  for (int i = n - 1; i >= 0; --i) {
    for (int j = n - 1; j >= 0; --j) {
      Bound e = m.at(i, j);
      if (!e.is_finite()) continue;
      const Id& ri = m.index_at(i);
      const Id& cj = m.index_at(j);
      if (ri.is_command() || cj.is_command())
        throw InvalidArgument("Command special identificator should not be here");
      if (i == j) continue;
      __int128 c = e.value();
      Operand p, q;
      __int128 k = 0;
      if (ri.is_zero()) {  // x >= -c
        p = {true, cj, 0};
        q = {false, {}, -c};
      } else if (cj.is_zero()) {  // c >= x
        p = {false, {}, c};
        q = {true, ri, 0};
      } else {  // y >= x - c
        p = {true, cj, 0};
        q = {true, ri, 0};
        k = c;
      }
      Bound back = m.at(j, i);
      bool equality = back.is_finite() && static_cast<__int128>(back.value()) == -c;
      if (equality && i > j) continue;
      const char* relation = equality ? " = " : k == 0 ? " >= " : " > ";
      const __int128 constant = equality || k == 0 ? -k : -k - 1;
      if (texts.empty()) {
        // The first text is built in the shared string formatter, which is
        // then emptied. Each further one would be built there from the same
        // emptied state, with no box and no break hint, so it is the plain
        // concatenation of its parts and leaves that state unchanged.
        Formatter& sf = str_formatter();
        if (equality) {
          fprintf(sf, "%a = %a%a", &print_operand, p, &print_operand, q, &print_constant_term, constant);
        } else if (k == 0) {
          fprintf(sf, "%a >= %a%a", &print_operand, p, &print_operand, q, &print_constant_term, constant);
        } else {
          fprintf(sf, "%a > %a%a", &print_operand, p, &print_operand, q, &print_constant_term, constant);
        }
        texts.push_back(flush_str_formatter());
      } else {
        texts.push_back(operand_text(p) + relation + operand_text(q) + constant_term_text(constant));
      }
    }
  }
  for (std::size_t t = texts.size(); t-- > 0;) {
    if (t + 1 == texts.size())
      fprintf(fmt, "%s", texts[t]);
    else
      fprintf(fmt, ",@ %s", texts[t]);
  }
}

}  // namespace tally
