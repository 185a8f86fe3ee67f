// Lattice laws and soundness of the zone domain on random zones, checked
// against the integer points of a small box.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "domains/dbm.hpp"

namespace tally {
namespace {

using Lin = Dbm::Lin;
using E = Lin::Expression;
using F = Lin::Formula;
using V = Dbm::Var;

// The box has 9 values per variable, so 9^3 = 729 points are tried for each random zone.
constexpr int kVars = 3;
constexpr int kLo = -4, kHi = 4;

const std::array<Symbol, kVars>& vars() {
  // The braced list is evaluated left to right, so the symbols are interned in index order;
  // random_comparison relies on i < j meaning increasing variables.
  static const std::array<Symbol, kVars> v = {Symbol::add("laws_a"), Symbol::add("laws_b"),
                                              Symbol::add("laws_c")};
  return v;
}

using Point = std::array<std::int64_t, kVars>;

// A random comparison in canonical form with its truth on a point.
struct RandomComparison {
  // The same comparison twice: as a formula for the domain, and as plain arithmetic that serves as
  // the truth.
  F formula;
  std::function<bool(const Point&)> holds;
};

RandomComparison random_comparison(std::mt19937& rng) {
  int i = static_cast<int>(rng() % kVars), j = static_cast<int>(rng() % kVars);
  // Canonical form wants the variables in increasing order, so the pair is sorted before the terms
  // are built.
  if (i > j) std::swap(i, j);
  std::int64_t c = static_cast<std::int64_t>(rng() % 9) - 4;
  std::int64_t ki = rng() % 2 ? 1 : -1;
  // One variable, or two with opposite signs; sometimes the same signs,
  // which the domain does not interpret.
  std::int64_t kj = i == j ? 0 : rng() % 3 == 0 ? ki : -ki;
  Lin::Terms terms = {{Const::integer(ki), E::variable(vars()[i])}};
  if (kj != 0) terms.push_back({Const::integer(kj), E::variable(vars()[j])});
  // Captured by value because the closure outlives this call. With ki = 1, kj = -1 and c = 2 it
  // computes p[i] - p[j] + 2.
  auto eval = [=](const Point& p) { return ki * p[i] + kj * p[j] + c; };
  E e = E::sum(std::move(terms), Const::integer(c));
  using C = Lin::Comparison;
  switch (rng() % 4) {
    case 0: return {F::make_comparison(C::nul(e)), [=](const Point& p) { return eval(p) == 0; }};
    case 1: return {F::make_comparison(C::positive(e)), [=](const Point& p) { return eval(p) > 0; }};
    case 2: return {F::make_comparison(C::not_nul(e)), [=](const Point& p) { return eval(p) != 0; }};
    default: return {F::make_comparison(C::positive_nul(e)), [=](const Point& p) { return eval(p) >= 0; }};
  }
}

// Whether the point satisfies every bound of the zone.
bool contains(const Dbm::t& a, const Point& p) {
  const Dbm::Mat* m = Dbm::matrix(a);
  // An empty zone has no matrix and contains no point.
  if (!m) return false;
  auto coordinate = [&](const V::t& id) -> std::int64_t {
    // The zero index stands for the constant 0, so a bound on x_i - 0 is a plain upper bound of
    // x_i and one on 0 - x_j a lower bound of x_j. Variables without a dimension are not looked up
    // and stay unconstrained.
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

std::vector<Point> box() {
  std::vector<Point> r;
  for (std::int64_t a = kLo; a <= kHi; ++a)
    for (std::int64_t b = kLo; b <= kHi; ++b)
      for (std::int64_t c = kLo; c <= kHi; ++c) r.push_back({a, b, c});
  return r;
}

// A random zone: top restricted by a few comparisons; also its points.
std::pair<Dbm::t, std::vector<RandomComparison>> random_zone(std::mt19937& rng) {
  Dbm::t a = Dbm::top();
  std::vector<RandomComparison> used;
  // k starts in 0..3 and the loop includes 0, so one to four comparisons are applied; the result
  // may be empty.
  for (int k = static_cast<int>(rng() % 4); k >= 0; --k) {
    used.push_back(random_comparison(rng));
    a = Dbm::apply_guard(a, used.back().formula).value;
  }
  return {a, used};
}

TEST(DbmLaws, OrderJoinMeetWidening) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    Dbm::t a = random_zone(rng).first, b = random_zone(rng).first;
    Dbm::t j = Dbm::join(a, b), m = Dbm::meet(a, b);
    EXPECT_TRUE(Dbm::is_leq(a, a));
    EXPECT_TRUE(Dbm::is_leq(a, j) && Dbm::is_leq(b, j));
    EXPECT_TRUE(Dbm::is_leq(m, a) && Dbm::is_leq(m, b));
    EXPECT_TRUE(Dbm::is_leq(a, Dbm::top()));
    EXPECT_TRUE(Dbm::is_leq(Dbm::bottom(), a));
    // Widening a non-empty value by an empty one is an error, so rounds with an empty operand skip
    // it.
    if (!Dbm::is_bottom(a) && !Dbm::is_bottom(b)) {
      Dbm::t w = Dbm::widening(a, b);
      EXPECT_TRUE(Dbm::is_leq(a, w) && Dbm::is_leq(b, w));
    }
    for (const Point& p : box()) {
      bool in_a = contains(a, p), in_b = contains(b, p);
      // Meet is exact on points, while join may add some: it only has to contain the points of
      // both operands.
      EXPECT_EQ(contains(m, p), in_a && in_b);
      EXPECT_TRUE(!(in_a || in_b) || contains(j, p));
    }
  }
}

TEST(DbmLaws, GuardsAndAssignmentsAreSound) {
  std::mt19937 rng(5);
  const auto& v = vars();
  for (int round = 0; round < 200; ++round) {
    Dbm::t a = random_zone(rng).first;
    RandomComparison g1 = random_comparison(rng), g2 = random_comparison(rng);
    auto conj_result = Dbm::apply_guard(a, F::make_and(g1.formula, g2.formula));
    Dbm::t conj = conj_result.value;
    // Read from the conjunction only; the disjunction joins its sides and may add points, so it
    // gets the one-way check.
    bool exact = conj_result.semantic_result == SemanticResult::Exact;
    Dbm::t disj = Dbm::apply_guard(a, F::make_or(g1.formula, g2.formula)).value;
    int x = static_cast<int>(rng() % kVars), y = static_cast<int>(rng() % kVars);
    std::int64_t n = static_cast<std::int64_t>(rng() % 5) - 2;
    Lin::command inc = Lin::command::numerical(
        Lin::Value::variable(v[x]), E::sum({{Const::integer(1), E::variable(v[y])}}, Const::integer(n)));
    Lin::command set = Lin::command::numerical(Lin::Value::variable(v[x]), E::integer(n));
    Dbm::t after_inc = Dbm::apply_command(a, inc).value;
    Dbm::t after_set = Dbm::apply_command(a, set).value;
    for (const Point& p : box()) {
      if (!contains(a, p)) {
        // A guard can only remove points, so one outside a stays outside.
        EXPECT_FALSE(contains(conj, p));
        continue;
      }
      bool h1 = g1.holds(p), h2 = g2.holds(p);
      // An exact guard keeps exactly the points that satisfy it.
      if (exact) {
        EXPECT_EQ(contains(conj, p), h1 && h2);
      }
      EXPECT_TRUE(!(h1 && h2) || contains(conj, p));
      EXPECT_TRUE(!(h1 || h2) || contains(disj, p));
      Point q = p;
      // Reads p and not q, so the right-hand side sees the old state even when x == y. q may leave
      // the box, for example 4 + 2 = 6, which contains() accepts.
      q[x] = p[y] + n;
      EXPECT_TRUE(contains(after_inc, q));
      // Restarts from p, since the second command is applied to a and not after the first.
      q = p;
      q[x] = n;
      EXPECT_TRUE(contains(after_set, q));
    }
  }
}

}  // namespace
}  // namespace tally
