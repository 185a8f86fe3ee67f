// The lattice laws, one typed suite for every domain: zones, multisets,
// octagons, polyhedra and AddBottom over zones. Values are random (fixed
// seeds), built by applying random guards and commands to top. Where a
// domain can say which integer points a value holds, the laws are also
// checked point by point on a small box: inclusion implies containment of
// the points, meets keep exactly the common points, joins keep both sides'
// points, guards and assignments keep every point they should.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "domains/add_bottom.hpp"
#include "domains/dbm.hpp"
#include "domains/multiset.hpp"
#include "domains/ppl/octagons.hpp"
#include "domains/ppl/polyhedra.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

using Lin = LinearExpression<StdIdentificator>;
using E = Lin::Expression;
using F = Lin::Formula;
using C = Lin::Comparison;

constexpr int kVars = 3;
constexpr std::int64_t kLo = -4, kHi = 4;
using Point = std::array<std::int64_t, kVars>;

const std::array<Symbol, kVars>& vars() {
  static const std::array<Symbol, kVars> v = {Symbol::add("laws_a"), Symbol::add("laws_b"),
                                              Symbol::add("laws_c")};
  return v;
}

const std::vector<Point>& box() {
  static const std::vector<Point> r = [] {
    std::vector<Point> points;
    for (std::int64_t a = kLo; a <= kHi; ++a)
      for (std::int64_t b = kLo; b <= kHi; ++b)
        for (std::int64_t c = kLo; c <= kHi; ++c) points.push_back({a, b, c});
    return points;
  }();
  return r;
}

// ---------------------------------------------------------------------------
// Random guards and commands over the three variables, with their meaning
// on a point.

// A comparison in canonical form and its truth on a point.
struct RandomComparison {
  F formula;
  std::function<bool(const Point&)> holds;
};

// Σ k_i·v_i + c with constant c/den (den 1 or 2): a comparison scaled by
// den means the same.
RandomComparison make_comparison(std::mt19937& rng, const std::array<std::int64_t, kVars>& k,
                                 std::int64_t c, std::int64_t den) {
  Lin::Terms terms;
  for (int i = 0; i < kVars; ++i)
    if (k[i] != 0) terms.push_back({Const::integer(k[i]), E::variable(vars()[i])});
  Const constant = den == 1 ? Const::integer(c) : Const::rational(Rational::make(c, den));
  E e = Lin::build_expression(std::move(terms), constant);
  // den·(Σ k_i p_i) + c, the expression times den.
  auto eval = [=](const Point& p) {
    std::int64_t s = 0;
    for (int i = 0; i < kVars; ++i) s += k[i] * p[i];
    return den * s + c;
  };
  switch (rng() % 4) {
    case 0: return {F::make_comparison(C::nul(e)), [=](const Point& p) { return eval(p) == 0; }};
    case 1: return {F::make_comparison(C::positive(e)), [=](const Point& p) { return eval(p) > 0; }};
    case 2: return {F::make_comparison(C::not_nul(e)), [=](const Point& p) { return eval(p) != 0; }};
    default: return {F::make_comparison(C::positive_nul(e)), [=](const Point& p) { return eval(p) >= 0; }};
  }
}

// Mostly the shapes of zones (one variable, or two with opposite signs;
// sometimes the same signs, which zones do not interpret), sometimes a
// general one (coefficients up to 3 on every variable, a rational
// constant) that only polyhedra represent exactly.
RandomComparison random_comparison(std::mt19937& rng) {
  std::array<std::int64_t, kVars> k{};
  if (rng() % 4 != 0) {
    int i = static_cast<int>(rng() % kVars), j = static_cast<int>(rng() % kVars);
    if (i > j) std::swap(i, j);
    std::int64_t c = static_cast<std::int64_t>(rng() % 9) - 4;
    std::int64_t ki = rng() % 2 ? 1 : -1;
    std::int64_t kj = i == j ? 0 : rng() % 3 == 0 ? ki : -ki;
    k[i] = ki;
    if (kj != 0) k[j] = kj;
    return make_comparison(rng, k, c, 1);
  }
  for (int i = 0; i < kVars; ++i) k[i] = static_cast<std::int64_t>(rng() % 7) - 3;
  std::int64_t den = rng() % 3 == 0 ? 2 : 1;
  std::int64_t c = static_cast<std::int64_t>(rng() % 13) - 6;
  return make_comparison(rng, k, c, den);
}

// An assignment and its image of a point; `unknown` when the new value is
// any integer.
struct RandomCommand {
  Lin::command command;
  int target;
  std::function<std::int64_t(const Point&)> value;
  bool unknown = false;
};

RandomCommand random_command(std::mt19937& rng) {
  const auto& v = vars();
  int x = static_cast<int>(rng() % kVars), y = static_cast<int>(rng() % kVars),
      z = static_cast<int>(rng() % kVars);
  std::int64_t n = static_cast<std::int64_t>(rng() % 5) - 2;
  auto lhs = Lin::Value::variable(v[x]);
  switch (rng() % 8) {
    case 0:  // x := n
      return {Lin::command::numerical(lhs, E::integer(n)), x, [=](const Point&) { return n; }};
    case 1: {  // x := ky + mz + n
      std::int64_t k = static_cast<std::int64_t>(rng() % 5) - 2, m = static_cast<std::int64_t>(rng() % 5) - 2;
      E e = Lin::build_expression({{Const::integer(k), E::variable(v[y])}, {Const::integer(m), E::variable(v[z])}},
                                  Const::integer(n));
      return {Lin::command::numerical(lhs, e), x, [=](const Point& p) { return k * p[y] + m * p[z] + n; }};
    }
    case 2:  // x := ?
      return {Lin::command::numerical(lhs, E::unknown()), x, [](const Point&) { return std::int64_t{0}; }, true};
    case 3:  // x := x * y
      return {Lin::command::numerical(lhs, E::mul(E::variable(v[x]), E::variable(v[y]))), x,
              [=](const Point& p) { return p[x] * p[y]; }};
    case 4:  // x := y / 2, truncated
      return {Lin::command::numerical(lhs, E::div(E::variable(v[y]), E::integer(2))), x,
              [=](const Point& p) { return p[y] / 2; }};
    default: {  // x := y + n
      E e = Lin::build_expression({{Const::integer(1), E::variable(v[y])}}, Const::integer(n));
      return {Lin::command::numerical(lhs, e), x, [=](const Point& p) { return p[y] + n; }};
    }
  }
}

// -4 <= v <= 4 for every variable.
F box_guard() {
  F g = F::make_true();
  for (const Symbol& s : vars()) {
    E up = Lin::build_expression({{Const::integer(-1), E::variable(s)}}, Const::integer(kHi));
    E down = Lin::build_expression({{Const::integer(1), E::variable(s)}}, Const::integer(-kLo));
    g = F::make_and(g, F::make_and(F::make_comparison(C::positive_nul(down)), F::make_comparison(C::positive_nul(up))));
  }
  return g;
}

// A value of the generic kind: from top (or from the box), a few guards,
// now and then a command.
template <class D>
typename D::t generic_value(std::mt19937& rng, bool bounded) {
  typename D::t a = bounded ? D::apply_guard(D::top(), box_guard()).value : D::top();
  for (int k = static_cast<int>(rng() % 4); k >= 0; --k) {
    if (!bounded && rng() % 5 == 0)
      a = D::apply_command(a, random_command(rng).command).value;
    else
      a = D::apply_guard(a, random_comparison(rng).formula).value;
  }
  return a;
}

// ---------------------------------------------------------------------------
// The domains under test. Each says what it supports:
//   points       contains(a, p) tells whether the integer point p is in a;
//   exact_order  on bounded values, is_leq is exactly the inclusion of the
//                integer points (the polyhedra compare rational sets);
//   meet         meet and meet_list are defined;
//   any_widening widening is above both operands even when the first is
//                not below the second (the multiset widening is its second
//                operand, the engine only ever widens a value by a larger one);
//   complete_order  is_leq sees every inclusion between the domain's own
//                values (the multiset one may miss an equation between
//                array cells that the other side implies);
//   greatest_top top is above every value (the multiset top is the value
//                that the analysis starts from: every array holds its
//                initial contents, a = a0, which a value where an array
//                has changed does not state).

// The points that satisfy every printed constraint of a value, evaluated
// here with plain integers.
using Membership = std::function<bool(const Point&)>;

template <class D>
Membership listing_members(const typename D::t& a) {
  if (D::is_bottom(a)) return [](const Point&) { return false; };
  struct Row {
    std::array<std::int64_t, kVars> k{};
    std::int64_t c = 0;
    bool equality = false;
  };
  std::vector<Row> rows;
  for (const ppl::IntegerConstraint& c : D::constraints(a)) {
    Row r;
    r.c = c.form.constant.get_si();
    r.equality = c.kind == ppl::IntegerConstraint::Kind::Equal;
    for (const auto& [x, k] : c.form.terms) {
      int i = 0;
      while (i < kVars && vars()[i] != x) ++i;
      if (i == kVars) ADD_FAILURE() << "unexpected dimension " << Symbol::to_string(x);
      if (i < kVars) r.k[i] = k.get_si();
    }
    rows.push_back(r);
  }
  return [rows](const Point& p) {
    for (const Row& r : rows) {
      __int128 s = r.c;
      for (int i = 0; i < kVars; ++i) s += static_cast<__int128>(r.k[i]) * p[i];
      if (r.equality ? s != 0 : s < 0) return false;
    }
    return true;
  };
}

struct ZonesLaws {
  using D = Dbm;
  static constexpr const char* name = "zones";
  static constexpr bool points = true, exact_order = true, meet = true, any_widening = true,
                        greatest_top = true, complete_order = true;
  static D::t value(std::mt19937& rng, bool bounded) { return generic_value<D>(rng, bounded); }
  static Membership members(const D::t& a) {
    return [a](const Point& p) { return contains(a, p); };
  }
  // Whether the point satisfies every bound of the zone.
  static bool contains(const D::t& a, const Point& p) {
    const Dbm::Mat* m = Dbm::matrix(a);
    if (!m) return false;
    auto coordinate = [&](const Dbm::Var::t& id) -> std::int64_t {
      if (id.is_zero()) return 0;
      for (int k = 0; k < kVars; ++k)
        if (id.id == vars()[k]) return p[k];
      ADD_FAILURE() << "unexpected dimension";
      return 0;
    };
    for (int i = 0; i < m->size(); ++i)
      for (int j = 0; j < m->size(); ++j) {
        Bound b = m->at(i, j);
        if (b.is_finite() && coordinate(m->index_at(i)) - coordinate(m->index_at(j)) > b.value()) return false;
      }
    return true;
  }
};

struct AddBottomZonesLaws {
  using D = AddBottom<Dbm>;
  static constexpr const char* name = "completed zones";
  static constexpr bool points = true, exact_order = true, meet = true, any_widening = true,
                        greatest_top = true, complete_order = true;
  static D::t value(std::mt19937& rng, bool bounded) {
    D::t a = generic_value<D>(rng, bounded);
    // AddBottom sees emptiness once the value is canonical, as the engine
    // makes every value it computes.
    D::canonical(a);
    return a;
  }
  static Membership members(const D::t& a) {
    const Dbm::t* inner = D::content(a);
    if (!inner) return [](const Point&) { return false; };
    return ZonesLaws::members(*inner);
  }
};

template <class L>
struct PplLaws {
  using D = L;
  static constexpr bool points = true, meet = true, any_widening = true, greatest_top = true,
                        complete_order = true;
  static typename D::t value(std::mt19937& rng, bool bounded) { return generic_value<D>(rng, bounded); }
  static Membership members(const typename D::t& a) { return listing_members<D>(a); }
};

struct OctagonsLaws : PplLaws<ppl::Octagons> {
  static constexpr const char* name = "octagons";
  static constexpr bool exact_order = true;
};

struct PolyhedraLaws : PplLaws<ppl::Polyhedra> {
  static constexpr const char* name = "polyhedra";
  static constexpr bool exact_order = false;
};

// Multisets: random straight-line programs over a few scalars and one
// array, every other step followed by `canonical`, as the analysis runs them.
struct MultisetLaws {
  using D = Multiset;
  using LE = Multiset::LE;
  static constexpr const char* name = "multisets";
  static constexpr bool points = false, meet = false, any_widening = false, greatest_top = false,
                        complete_order = false;
  // Read only where `points` holds.
  [[maybe_unused]] static constexpr bool exact_order = false;
  struct Names {
    Symbol x = Symbol::add("laws_ms_x"), y = Symbol::add("laws_ms_y"), z = Symbol::add("laws_ms_z"),
           i = Symbol::add("laws_ms_i"), j = Symbol::add("laws_ms_j"), a = Symbol::add("laws_ms_a");
  };
  static const Names& n() {
    static const Names names;
    return names;
  }
  static D::t value(std::mt19937& gen, bool) {
    const Names& s = n();
    const std::vector<Symbol> scalars = {s.x, s.y, s.z, s.i, s.j};
    auto pick = [&](const std::vector<Symbol>& v) { return v[gen() % v.size()]; };
    auto var = [](Symbol x) { return E::variable(x); };
    auto num = [](std::int64_t k) { return E::integer(k); };
    auto random_expr = [&]() -> E {
      switch (gen() % 6) {
        case 0: return var(pick(scalars));
        case 1: return LE::plus(var(pick(scalars)), num(static_cast<int>(gen() % 3) - 1));
        case 2: return E::array(s.a, var(pick(scalars)));
        case 3: return E::array(s.a, LE::plus(var(pick(scalars)), num(1)));
        case 4: return num(static_cast<int>(gen() % 3));
        default: return gen() % 2 ? E::unknown() : LE::plus(var(pick(scalars)), var(pick(scalars)));
      }
    };
    auto eq = [](E l, E r) { return F::make_comparison(C::nul(LE::minus(l, r))); };
    auto assign = [](LE::Value v, E e) { return LE::command::numerical(std::move(v), std::move(e)); };
    auto step = [&](const D::t& v) -> D::t {
      switch (gen() % 5) {
        case 0: return D::apply_guard(v, eq(var(pick(scalars)), random_expr())).value;
        case 1:
          return D::apply_command(v, assign(LE::Value::array(s.a, var(pick(scalars))), random_expr())).value;
        default: return D::apply_command(v, assign(LE::Value::variable(pick(scalars)), random_expr())).value;
      }
    };
    D::t v = D::top();
    for (int k = 0; k < 6; ++k) {
      v = step(v);
      if (k % 2 == 1) D::canonical(v);
    }
    return v;
  }
  static Membership members(const D::t&) { return [](const Point&) { return false; }; }
};

template <class T>
class LatticeLaws : public ::testing::Test {};

using Domains = ::testing::Types<ZonesLaws, AddBottomZonesLaws, MultisetLaws, OctagonsLaws, PolyhedraLaws>;
struct DomainName {
  template <class T>
  static std::string GetName(int) {
    std::string s = T::name;
    for (char& c : s)
      if (c == ' ') c = '_';
    return s;
  }
};
TYPED_TEST_SUITE(LatticeLaws, Domains, DomainName);

template <class T>
std::string show(const typename T::D::t& a) {
  return sprintf("@[<h>%a@]", [](Formatter& f, const typename T::D::t& v) { T::D::print(f, v); }, a);
}

template <class T>
bool equivalent(const typename T::D::t& a, const typename T::D::t& b) {
  return T::D::is_leq(a, b) && T::D::is_leq(b, a);
}

template <class T>
bool empty(typename T::D::t a) {
  T::D::canonical(a);
  return T::D::is_bottom(a);
}

TYPED_TEST(LatticeLaws, BottomAndTopBehave) {
  using T = TypeParam;
  using D = typename T::D;
  std::mt19937 rng(11);
  const F yes = F::make_true(), no = F::make_false();
  EXPECT_TRUE(D::is_bottom(D::bottom()));
  EXPECT_FALSE(D::is_bottom(D::top()));
  EXPECT_TRUE(D::is_leq(D::bottom(), D::top()));
  EXPECT_FALSE(D::is_leq(D::top(), D::bottom()));
  EXPECT_TRUE(D::is_bottom(D::join_list({})));
  EXPECT_TRUE(equivalent<T>(D::join(D::bottom(), D::bottom()), D::bottom()));
  if constexpr (T::meet) {
    EXPECT_TRUE(equivalent<T>(D::meet_list({}), D::top()));
  }
  for (int round = 0; round < 100; ++round) {
    typename D::t a = T::value(rng, round % 2 == 0);
    SCOPED_TRACE(show<T>(a));
    EXPECT_TRUE(D::is_leq(D::bottom(), a));
    if constexpr (T::greatest_top) {
      EXPECT_TRUE(D::is_leq(a, D::top()));
      EXPECT_TRUE(equivalent<T>(D::join(D::top(), a), D::top()));
    }
    EXPECT_EQ(D::is_leq(a, D::bottom()), empty<T>(a));
    EXPECT_TRUE(equivalent<T>(D::join(D::bottom(), a), a));
    EXPECT_TRUE(equivalent<T>(D::join(a, D::bottom()), a));
    EXPECT_TRUE(equivalent<T>(D::join_list({a}), a));
    EXPECT_TRUE(equivalent<T>(D::widening(D::bottom(), a), a));
    if constexpr (T::meet) {
      EXPECT_TRUE(equivalent<T>(D::meet(D::top(), a), a));
      EXPECT_TRUE(empty<T>(D::meet(D::bottom(), a)));
      EXPECT_TRUE(empty<T>(D::meet(a, D::bottom())));
      EXPECT_TRUE(equivalent<T>(D::meet_list({a}), a));
    }
    EXPECT_TRUE(empty<T>(D::apply_guard(D::bottom(), random_comparison(rng).formula).value));
    EXPECT_TRUE(empty<T>(D::apply_command(D::bottom(), random_command(rng).command).value));
    EXPECT_TRUE(empty<T>(D::apply_guard(a, no).value));
    EXPECT_TRUE(equivalent<T>(D::apply_guard(a, yes).value, a));
  }
  if constexpr (T::points) {
    Membership in_top = T::members(D::top()), in_bottom = T::members(D::bottom());
    for (const Point& p : box()) {
      EXPECT_TRUE(in_top(p));
      EXPECT_FALSE(in_bottom(p));
    }
  }
}

TYPED_TEST(LatticeLaws, OrderAndInclusionAgree) {
  using T = TypeParam;
  using D = typename T::D;
  std::mt19937 rng(7);
  for (int round = 0; round < 150; ++round) {
    // Bounded values, so that the box holds every point of them.
    typename D::t a = T::value(rng, true), b = T::value(rng, true), c = T::value(rng, true);
    SCOPED_TRACE(show<T>(a) + " / " + show<T>(b));
    EXPECT_TRUE(D::is_leq(a, a));
    // Transitivity on a chain a <= a join b <= (a join b) join c (made
    // canonical, as the engine compares only canonical values). The
    // multiset inclusion does not always see its own join above an
    // operand (a join may state a[y] = a[z] from y = z, which the operand
    // implies without tracking those cells), so the chain is checked as
    // far as the domain sees it.
    typename D::t ab = D::join(a, b);
    D::canonical(ab);
    typename D::t abc = D::join(ab, c);
    D::canonical(abc);
    if (D::is_leq(a, ab) && D::is_leq(ab, abc)) {
      EXPECT_TRUE(D::is_leq(a, abc));
    } else {
      EXPECT_FALSE(T::complete_order) << show<T>(ab) << " / " << show<T>(abc);
    }
    if constexpr (T::points) {
      bool included = true;
      Membership in_a = T::members(a), in_b = T::members(b);
      for (const Point& p : box())
        if (in_a(p) && !in_b(p)) included = false;
      // Inclusion of the values implies inclusion of their points, and for
      // the exactly ordered domains the converse holds too.
      if (D::is_leq(a, b)) {
        EXPECT_TRUE(included);
      }
      if constexpr (T::exact_order) {
        EXPECT_EQ(D::is_leq(a, b), included);
      }
    }
  }
}

TYPED_TEST(LatticeLaws, JoinAndMeetAreBounds) {
  using T = TypeParam;
  using D = typename T::D;
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    typename D::t a = T::value(rng, false), b = T::value(rng, false);
    SCOPED_TRACE(show<T>(a) + " / " + show<T>(b));
    typename D::t j = D::join(a, b);
    D::canonical(j);
    EXPECT_TRUE(D::is_leq(a, j) && D::is_leq(b, j));
    EXPECT_TRUE(D::is_leq(a, D::join_list({a, b})) && D::is_leq(b, D::join_list({a, b})));
    if constexpr (T::meet) {
      typename D::t m = D::meet(a, b);
      EXPECT_TRUE(D::is_leq(m, a) && D::is_leq(m, b));
      EXPECT_TRUE(equivalent<T>(D::meet_list({a, b}), m));
      // The meet is the greatest lower bound: a value below both sides
      // (a guard applied to the meet of them) is below it.
      typename D::t below = D::apply_guard(m, random_comparison(rng).formula).value;
      EXPECT_TRUE(D::is_leq(below, m));
      if constexpr (T::points) {
        Membership members_a = T::members(a), members_b = T::members(b), in_m = T::members(m),
                   in_j = T::members(j);
        for (const Point& p : box()) {
          bool in_a = members_a(p), in_b = members_b(p);
          EXPECT_EQ(in_m(p), in_a && in_b);
          EXPECT_TRUE(!(in_a || in_b) || in_j(p));
        }
      }
    }
  }
}

TYPED_TEST(LatticeLaws, WideningIsAboveJoin) {
  using T = TypeParam;
  using D = typename T::D;
  std::mt19937 rng(13);
  for (int round = 0; round < 200; ++round) {
    typename D::t a = T::value(rng, false), b = T::value(rng, false);
    if (empty<T>(a) || empty<T>(b)) continue;
    SCOPED_TRACE(show<T>(a) + " / " + show<T>(b));
    // As the engine widens: the old value by the new one, which includes it.
    typename D::t bigger = D::join(a, b);
    typename D::t w = D::widening(a, bigger);
    EXPECT_TRUE(D::is_leq(a, w) && D::is_leq(bigger, w) && D::is_leq(b, w));
    if constexpr (T::any_widening) {
      typename D::t v = D::widening(a, b);
      EXPECT_TRUE(D::is_leq(a, v) && D::is_leq(b, v));
    }
  }
}

TYPED_TEST(LatticeLaws, WideningStabilizesIncreasingChains) {
  using T = TypeParam;
  using D = typename T::D;
  std::mt19937 rng(17);
  constexpr int kSteps = 40;
  for (int round = 0; round < 20; ++round) {
    // x(k+1) = x(k) widened by x(k) join y(k), where y grows without end:
    // each y joins a fresh bounded random value moved further out with k,
    // so that joins alone would grow at every few steps.
    typename D::t x = T::value(rng, false), y = D::bottom();
    int last_growth = -1;
    for (int k = 0; k < kSteps; ++k) {
      typename D::t fresh = T::value(rng, true);
      // Shifted by k along a random direction: x := x + k on one variable.
      Lin::command shift = Lin::command::numerical(
          Lin::Value::variable(vars()[k % kVars]),
          Lin::build_expression({{Const::integer(1), E::variable(vars()[k % kVars])}}, Const::integer(k)));
      fresh = D::apply_command(fresh, shift).value;
      y = D::join(y, fresh);
      typename D::t next = D::join(x, y);
      if (empty<T>(x)) {
        x = next;
        continue;
      }
      next = D::widening(x, next);
      ASSERT_TRUE(D::is_leq(x, next));
      if (!D::is_leq(next, x)) last_growth = k;
      x = next;
    }
    // Stable for the second half of the chain at the latest.
    EXPECT_LT(last_growth, kSteps / 2) << "round " << round << ": " << show<T>(x);
  }
}

TYPED_TEST(LatticeLaws, GuardsAndAssignmentsAreSound) {
  using T = TypeParam;
  using D = typename T::D;
  std::mt19937 rng(5);
  const auto& v = vars();
  for (int round = 0; round < 200; ++round) {
    typename D::t a = T::value(rng, false);
    RandomComparison g1 = random_comparison(rng), g2 = random_comparison(rng);
    auto conj_result = D::apply_guard(a, F::make_and(g1.formula, g2.formula));
    typename D::t conj = conj_result.value;
    bool exact = conj_result.semantic_result == SemanticResult::Exact;
    typename D::t disj = D::apply_guard(a, F::make_or(g1.formula, g2.formula)).value;
    EXPECT_TRUE(D::is_leq(conj, a));
    EXPECT_TRUE(D::is_leq(conj, disj));
    RandomCommand cmd = random_command(rng);
    typename D::t after = D::apply_command(a, cmd.command).value;
    int x = static_cast<int>(rng() % kVars), y = static_cast<int>(rng() % kVars);
    std::int64_t n = static_cast<std::int64_t>(rng() % 5) - 2;
    Lin::command inc = Lin::command::numerical(
        Lin::Value::variable(v[x]), E::sum({{Const::integer(1), E::variable(v[y])}}, Const::integer(n)));
    Lin::command set = Lin::command::numerical(Lin::Value::variable(v[x]), E::integer(n));
    typename D::t after_inc = D::apply_command(a, inc).value;
    typename D::t after_set = D::apply_command(a, set).value;
    if constexpr (T::points) {
      Membership in_a = T::members(a), in_conj = T::members(conj), in_disj = T::members(disj),
                 in_inc = T::members(after_inc), in_set = T::members(after_set), in_after = T::members(after);
      for (const Point& p : box()) {
        if (!in_a(p)) {
          EXPECT_FALSE(in_conj(p));
          continue;
        }
        bool h1 = g1.holds(p), h2 = g2.holds(p);
        // An exact guard keeps exactly the points that satisfy it.
        if (exact) {
          EXPECT_EQ(in_conj(p), h1 && h2);
        }
        EXPECT_TRUE(!(h1 && h2) || in_conj(p));
        EXPECT_TRUE(!(h1 || h2) || in_disj(p));
        Point q = p;
        q[x] = p[y] + n;
        EXPECT_TRUE(in_inc(q));
        q = p;
        q[x] = n;
        EXPECT_TRUE(in_set(q));
        q = p;
        for (std::int64_t value : {cmd.value(p), kLo, std::int64_t{0}, kHi, 1000 * kHi}) {
          if (!cmd.unknown && value != cmd.value(p)) continue;
          q[cmd.target] = value;
          EXPECT_TRUE(in_after(q));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tally
