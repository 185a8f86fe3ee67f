// The domains offered by name. A domain is one line of the table below: its
// name and its adapter, with the function that reads a value's constraints.
#include <functional>

#include "domains/dbm.hpp"
#include "domains/manage.hpp"
#include "domains/multiset.hpp"
#include "domains/ppl/octagons.hpp"
#include "domains/ppl/polyhedra.hpp"
#include "verify/check_domain.hpp"
#include "verify/domain_adapter.hpp"

namespace tally::verify {

namespace {

Expression linear(std::int64_t coefficient, Symbol x) {
  if (coefficient == 1) return Expression::var(x);
  return Expression::mul(Expression::integer(coefficient), Expression::var(x));
}

// A zone is exactly a conjunction of bounds x_i - x_j <= c: every finite
// entry of its matrix off the diagonal is one constraint.
Guard zone_guard(const Manage<Dbm>::manager&, const Dbm::t& a) {
  const Dbm::Mat* m = Dbm::matrix(a);
  if (!m) return Guard::make_false();
  Guard g = Guard::make_true();
  const int n = m->size();
  auto conjoin = [&g](Guard c) { g = g.is<Guard::True>() ? std::move(c) : Guard::make_and(std::move(g), std::move(c)); };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      Bound e = m->at(i, j);
      if (!e.is_finite()) continue;
      const Dbm::Id& xi = m->index_at(i);
      const Dbm::Id& xj = m->index_at(j);
      if (xi.is_command() || xj.is_command()) continue;
      // x_i - x_j <= c, written c + x_j >= x_i with 0 for Zero.
      Expression left = Expression::integer(e.value());
      if (!xj.is_zero()) left = Expression::plus(left, linear(1, xj.id));
      Expression right = xi.is_zero() ? Expression::integer(0) : linear(1, xi.id);
      conjoin(Guard::comparison(Comparison::greater_eq(std::move(left), std::move(right))));
    }
  }
  return g;
}

// The multiset domain's relations are between multisets of cells, which
// guards cannot state; nothing is claimed.
Guard multiset_guard(const Manage<Multiset>::manager&, const Multiset::t&) { return Guard::make_true(); }

// Octagons and polyhedra are conjunctions of their printed constraints; a
// constraint with a number that guards cannot hold (beyond 64 bits) is
// left out, which keeps the conjunction implied.
template <class L>
Guard relational_guard(const typename Manage<L>::manager&, const typename L::t& a) {
  if (L::is_bottom(a)) return Guard::make_false();
  Guard g = Guard::make_true();
  for (const ppl::IntegerConstraint& c : L::constraints(a)) {
    if (!c.form.constant.fits_slong_p()) continue;
    Expression e = Expression::integer(c.form.constant.get_si());
    bool fits = true;
    for (const auto& [x, k] : c.form.terms) {
      if (!k.fits_slong_p()) fits = false;
      if (fits) e = Expression::plus(linear(k.get_si(), x), e);
    }
    if (!fits) continue;
    Comparison k = c.kind == ppl::IntegerConstraint::Kind::Equal
                       ? Comparison::eq(std::move(e), Expression::integer(0))
                       : Comparison::greater_eq(std::move(e), Expression::integer(0));
    Guard atom = Guard::comparison(std::move(k));
    g = g.is<Guard::True>() ? std::move(atom) : Guard::make_and(std::move(g), std::move(atom));
  }
  return g;
}

struct Entry {
  std::string name;
  std::function<std::unique_ptr<CheckDomain>()> make;
};

const std::vector<Entry>& table() {
  static const std::vector<Entry> entries{
      {"zones", [] { return std::make_unique<DomainAdapter<Manage<Dbm>>>("zones", zone_guard); }},
      {"multisets",
       [] { return std::make_unique<DomainAdapter<Manage<Multiset>>>("multisets", multiset_guard); }},
      {"octagons",
       [] {
         return std::make_unique<DomainAdapter<Manage<ppl::Octagons>>>("octagons", relational_guard<ppl::Octagons>);
       }},
      {"polyhedra",
       [] {
         return std::make_unique<DomainAdapter<Manage<ppl::Polyhedra>>>("polyhedra", relational_guard<ppl::Polyhedra>);
       }},
  };
  return entries;
}

}  // namespace

const std::vector<std::string>& domain_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Entry& e : table()) out.push_back(e.name);
    return out;
  }();
  return names;
}

std::unique_ptr<CheckDomain> make_check_domain(const std::string& name) {
  for (const Entry& e : table()) {
    if (e.name == name) return e.make();
  }
  return nullptr;
}

std::string one_line(const std::function<void(Formatter&)>& print) {
  Formatter f(Formatter::Sink::Buffer);
  f.open_box(BoxKind::H, 0);
  print(f);
  f.close_box();
  f.flush();
  return f.take_buffer();
}

std::string laid_out(const std::function<void(Formatter&)>& print) {
  Formatter f(Formatter::Sink::Buffer);
  print(f);
  f.flush();
  return f.take_buffer();
}

bool is_integer_overflow(const Failure& e) { return e.message() == "integer overflow"; }

std::vector<std::string> split_constraints(const std::string& printed) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    char c = printed[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') --depth;
    if (depth == 0 && c == ',' && i + 1 < printed.size() && printed[i + 1] == ' ') {
      out.push_back(cur);
      cur.clear();
      ++i;
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace tally::verify
