#include "domains/ppl/octagons.hpp"

#include "domains/ppl/ppl_lattice_impl.hpp"

namespace tally::ppl {

namespace {

using Octagon = PPL::Octagonal_Shape<std::int64_t>;

mpq_class to_mpq(const PPL::Coefficient& n, const PPL::Coefficient& d) {
  mpq_class q{mpz_class(PPL::raw_value(n)), mpz_class(PPL::raw_value(d))};
  q.canonicalize();
  return q;
}

// A linear form over dimension numbers, without constant.
using Terms = std::vector<std::pair<PPL::dimension_type, mpz_class>>;

Terms terms_of(const IntegerForm& f, const DimensionIndex& index) {
  Terms r;
  for (const auto& [x, a] : f.terms) r.emplace_back(index(x), a);
  return r;
}

PPL::Linear_Expression expression_of(const Terms& terms) {
  PPL::Linear_Expression e;
  for (const auto& [x, a] : terms) PPL::add_mul_assign(e, PPL::Coefficient(a), PPL::Variable(x));
  return e;
}

// One variable, or two whose coefficients have the same magnitude: the
// shapes an octagon bounds exactly.
bool is_octagonal(const Terms& terms) {
  if (terms.size() <= 1) return true;
  return terms.size() == 2 && abs(terms[0].second) == abs(terms[1].second);
}

bool is_octagonal(const IntegerConstraint& c) {
  const auto& terms = c.form.terms;
  return terms.size() == 1 || (terms.size() == 2 && abs(terms[0].second) == abs(terms[1].second));
}

// The least upper bound of Σ a·x over the octagon (none when unbounded):
// exact for an octagonal form, which the library reads off its closed
// matrix; otherwise the sum of the bounds of the terms.
std::optional<mpq_class> supremum(const Octagon& s, const Terms& terms) {
  if (terms.empty()) return mpq_class(0);
  auto exact = [&s](const Terms& t) -> std::optional<mpq_class> {
    PPL::Coefficient n, d;
    bool attained = false;
    if (!s.maximize(expression_of(t), n, d, attained)) return std::nullopt;
    return to_mpq(n, d);
  };
  if (is_octagonal(terms)) return exact(terms);
  mpq_class sum = 0;
  for (const auto& term : terms) {
    auto b = exact({term});
    if (!b) return std::nullopt;
    sum += *b;
  }
  return sum;
}

Terms negated(Terms t) {
  for (auto& [x, a] : t) a = -a;
  return t;
}

// t + k >= 0 for a rational k, scaled to integers (t has integer
// coefficients): added when k is finite.
void add_at_least(Octagon& s, const Terms& t, const std::optional<mpq_class>& k) {
  if (!k) return;
  PPL::Linear_Expression e;
  const mpz_class& den = k->get_den();
  for (const auto& [x, a] : t) PPL::add_mul_assign(e, PPL::Coefficient(a * den), PPL::Variable(x));
  e += PPL::Coefficient(k->get_num());
  s.add_constraint(e >= 0);
}

// The octagonal consequences of Σ a_k x_k + c >= 0 on each variable alone
// and on each pair of equal magnitude: Σ_chosen + c + sup(Σ_others) >= 0.
// The bounds come from the octagon before any consequence is added.
void add_consequences(Octagon& s, const Terms& f, const mpz_class& c) {
  struct Consequence {
    Terms chosen;
    std::optional<mpq_class> k;
  };
  std::vector<Consequence> found;
  auto consider = [&](const std::vector<std::size_t>& chosen) {
    Terms in, out;
    for (std::size_t k = 0; k < f.size(); ++k)
      (std::find(chosen.begin(), chosen.end(), k) != chosen.end() ? in : out).push_back(f[k]);
    auto sup = supremum(s, out);
    if (sup) found.push_back({in, mpq_class(c) + *sup});
  };
  for (std::size_t i = 0; i < f.size(); ++i) {
    consider({i});
    for (std::size_t j = i + 1; j < f.size(); ++j)
      if (abs(f[i].second) == abs(f[j].second)) consider({i, j});
  }
  for (const Consequence& k : found) add_at_least(s, k.chosen, k.k);
}

}  // namespace

struct OctagonShape {
  using type = Octagon;

  // Not inlined: the compiler warns about the library's storage of the empty
  // matrix when it sees the dimension is zero.
  [[gnu::noinline]] static type universe(PPL::dimension_type n) { return type(n); }

  static SemanticResult add(type& s, const IntegerConstraint& c, const DimensionIndex& index) {
    if (is_octagonal(c)) {
      s.add_constraint(to_ppl(c, index));
      return SemanticResult::Exact;
    }
    Terms f = terms_of(c.form, index);
    add_consequences(s, f, c.form.constant);
    if (c.kind == IntegerConstraint::Kind::Equal) add_consequences(s, negated(f), -c.form.constant);
    return SemanticResult::Abstracted;
  }

  // The tight closure of the integer points. With integer bounds only a
  // variable's own bounds can be halves (the matrix bounds 2x, and the
  // closure adds x - y <= a to x + y <= b); the bounds of the closed
  // octagon are read exactly through the library's rational boxes (its
  // maximize rounds them), those that are halves are rounded to integers,
  // and the next closure propagates them, which gives the tight closure.
  static void tighten(type& s) {
    if (s.is_empty()) return;
    const PPL::dimension_type n = s.space_dimension();
    PPL::Rational_Box box(s);
    std::vector<PPL::Constraint> rounded;
    for (PPL::dimension_type i = 0; i < n; ++i) {
      PPL::Coefficient num, den;
      bool closed = false;
      if (box.has_upper_bound(PPL::Variable(i), num, den, closed) && den != 1) {
        mpz_class q;
        mpz_fdiv_q(q.get_mpz_t(), PPL::raw_value(num).get_mpz_t(), PPL::raw_value(den).get_mpz_t());
        rounded.push_back(PPL::Variable(i) <= PPL::Coefficient(q));
      }
      if (box.has_lower_bound(PPL::Variable(i), num, den, closed) && den != 1) {
        mpz_class q;
        mpz_cdiv_q(q.get_mpz_t(), PPL::raw_value(num).get_mpz_t(), PPL::raw_value(den).get_mpz_t());
        rounded.push_back(PPL::Variable(i) >= PPL::Coefficient(q));
      }
    }
    for (const PPL::Constraint& c : rounded) s.add_constraint(c);
  }

  // An octagonal right-hand side (a constant, or ±y + c) is the library's
  // exact image. Otherwise the value goes through a fresh dimension t = e:
  // the library's image into t (from the bounds of the terms), refined by
  // the bounds of e and of e ± v for each variable v of e, each exact when
  // octagonal (x := x + y keeps x <= 5 from x + y <= 5); then x = t.
  static SemanticResult assign(type& s, PPL::Variable x, const IntegerForm& e, const DimensionIndex& index) {
    Terms terms = terms_of(e, index);
    if (terms.empty() || (terms.size() == 1 && abs(terms[0].second) == 1)) {
      s.affine_image(x, to_ppl(e, index));
      return SemanticResult::Exact;
    }
    const PPL::dimension_type n = s.space_dimension();
    const PPL::dimension_type t = n;
    const mpq_class c(e.constant);
    // Bounds of t ± v, from the octagon as it is.
    struct Refinement {
      Terms lhs;
      std::optional<mpq_class> k;
    };
    std::vector<Refinement> found;
    auto bound = [&](const Terms& side, mpz_class sign_t) {
      // sign_t·t + side <= sup(sign_t·e + side) + sign_t·c, i.e.
      // -sign_t·t - side + sup + sign_t·c >= 0.
      Terms combined = side;
      for (const auto& [y, a] : terms) combined.emplace_back(y, a * sign_t);
      // Like terms merged.
      std::sort(combined.begin(), combined.end());
      Terms merged;
      for (const auto& [y, a] : combined) {
        if (!merged.empty() && merged.back().first == y)
          merged.back().second += a;
        else
          merged.emplace_back(y, a);
      }
      std::erase_if(merged, [](const auto& p) { return p.second == 0; });
      auto sup = supremum(s, merged);
      if (!sup) return;
      Terms lhs = negated(side);
      lhs.emplace_back(t, -sign_t);
      found.push_back({lhs, *sup + mpq_class(sign_t) * c});
    };
    for (mpz_class sign : {mpz_class(1), mpz_class(-1)}) {
      bound({}, sign);
      for (const auto& [y, a] : terms) {
        bound({{y, mpz_class(1)}}, sign);
        bound({{y, mpz_class(-1)}}, sign);
      }
    }
    s.add_space_dimensions_and_embed(1);
    s.affine_image(PPL::Variable(t), to_ppl(e, index));
    for (const Refinement& r : found) add_at_least(s, r.lhs, r.k);
    s.unconstrain(x);
    s.add_constraint(PPL::Variable(x) == PPL::Variable(t));
    s.remove_higher_space_dimensions(n);
    return SemanticResult::Abstracted;
  }

  static void widen(type& s, const type& previous) { s.BHMZ05_widening_assign(previous); }

  // The closure (which the emptiness test has made) is the octagon's form.
  static void minimize(const type&) {}

  // Through the polyhedron of the same constraints, whose minimal form
  // shows the equalities that the reduced octagon leaves implicit.
  static PPL::Constraint_System printed_constraints(const type& s) {
    PPL::C_Polyhedron p(s.constraints());
    return p.minimized_constraints();
  }
};

static_assert(PplShapePolicy<OctagonShape>);

template struct PplLattice<OctagonShape>;

}  // namespace tally::ppl
