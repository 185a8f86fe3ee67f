/*
 * Checks a hash of canonical expressions that can be added: the hash of a sum follows from those
 * of its terms. Gen draws random expressions, LinearHash::of gives an optional hash with a flag
 * small, and the additive rule is asked for when both operands are small. Equality under
 * compare_expression must imply equal hashes; that different expressions get different hashes is
 * tried on a few fixed ones.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "domains/multiset_linear_hash.hpp"
#include "foundations/symbol.hpp"

namespace tally {
namespace {

using LE = LinearHash::LE;
using E = LE::Expression;

// Random canonical expressions of the shapes that name singletons and
// subscripts: variables, array cells with such subscripts, sums with
// integer coefficients, products, quotients, "?" and constants, some of
// them large or rational.
class Gen {
 public:
  // Each test passes a constant seed, so a failing k can be reached again.
  explicit Gen(std::uint64_t seed) : g_(seed) {
    for (const char* n : {"hx", "hy", "hz"}) vars_.push_back(Symbol::add(n));
    for (const char* n : {"ha", "hb"}) arrays_.push_back(Symbol::add(n));
  }
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }

  E expr(int depth = 0) {
    // Beyond depth 2 only the two leaf cases can be drawn, which ends the recursion.
    switch (below(depth > 2 ? 2 : 10)) {
      case 0: return E::variable(vars_[below(vars_.size())]);
      case 1: return E::integer(static_cast<std::int64_t>(below(7)) - 3);
      case 2:
      case 3: return LE::plus(expr(depth + 1), expr(depth + 1));
      case 4: return LE::minus(expr(depth + 1), expr(depth + 1));
      case 5: return E::array(arrays_[below(arrays_.size())], expr(depth + 1));
      case 6: return below(4) == 0 ? E::unknown() : E::mul(expr(depth + 1), expr(depth + 1));
      case 7: return below(4) == 0 ? E::div(expr(depth + 1), E::integer(2)) : LE::invers(expr(depth + 1));
      case 8: return LE::plus(E::integer(static_cast<std::int64_t>(below(100))), expr(depth + 1));
      default:
        // Reached for a draw of 9. One in eight of these is an integer from 2^45 to 2^45 + 4,
        // above the bound for small, and one in eight is the rational 1/3.
        switch (below(8)) {
          case 0: return E::integer((std::int64_t(1) << 45) + static_cast<std::int64_t>(below(5)));
          case 1: return E::constant(Const::rational(Rational{1, 3}));
          default: return E::variable(vars_[below(vars_.size())]);
        }
    }
  }

 private:
  std::mt19937_64 g_;
  std::vector<Symbol> vars_, arrays_;
};

TEST(LinearHash, SumsOfSmallExpressionsHashToTheSumOfTheirHashes) {
  Gen g(17);
  for (int k = 0; k < 3000; ++k) {
    const E a = g.expr(), b = g.expr();
    const auto ha = LinearHash::of(a), hb = LinearHash::of(b);
    // The additive rule is not claimed for an operand without a hash or with one not marked small,
    // so such pairs are passed over.
    if (!ha || !hb || !ha->small || !hb->small) continue;
    const E sum = LE::plus(a, b);
    const auto hs = LinearHash::of(sum);
    ASSERT_TRUE(hs.has_value()) << k;
    EXPECT_EQ(hs->hash, LinearHash::add(ha->hash, hb->hash)) << k;
    // minus is plus of the inverse.
    const auto hd = LinearHash::of(LE::minus(sum, b));
    // Taking b away again must lead back to the hash of a.
    ASSERT_TRUE(hd.has_value()) << k;
    EXPECT_EQ(hd->hash, ha->hash) << k;
  }
}

TEST(LinearHash, ExpressionsThatCompareEqualHashEqual) {
  Gen g(23);
  for (int k = 0; k < 3000; ++k) {
    const E a = g.expr(), b = g.expr(), c = g.expr();
    // The same value built in different orders.
    const E x = LE::plus(LE::plus(a, b), c), y = LE::plus(a, LE::plus(c, b));
    // Nothing is asked of the hashes when the two orders compare different.
    if (LE::compare_expression(x, y) != 0) continue;
    const auto hx = LinearHash::of(x), hy = LinearHash::of(y);
    ASSERT_EQ(hx.has_value(), hy.has_value()) << k;
    if (hx) {
      EXPECT_EQ(hx->hash, hy->hash) << k;
    }
  }
  const Symbol i = Symbol::add("hx"), a = Symbol::add("ha");
  // Under a subscript too.
  const E c1 = E::array(a, LE::plus(E::variable(i), E::integer(1)));
  const E c2 = E::array(a, LE::plus(E::integer(1), E::variable(i)));
  ASSERT_EQ(LE::compare_expression(c1, c2), 0);
  EXPECT_EQ(LinearHash::of(c1)->hash, LinearHash::of(c2)->hash);
}

TEST(LinearHash, WhatHasAHash) {
  const Symbol x = Symbol::add("hx"), y = Symbol::add("hy"), a = Symbol::add("ha");
  const E vx = E::variable(x), vy = E::variable(y);
  // Rationals have none; constants beyond 2^40 have a hash but are not small.
  EXPECT_FALSE(LinearHash::of(LE::plus(vx, E::constant(Const::rational(Rational{1, 2})))).has_value());
  const auto big = LinearHash::of(LE::plus(vx, E::integer(std::int64_t(1) << 41)));
  ASSERT_TRUE(big.has_value());
  EXPECT_FALSE(big->small);
  // 2^40 itself still counts as small, so the bound is inclusive.
  EXPECT_TRUE(LinearHash::of(LE::plus(vx, E::integer(std::int64_t(1) << 40)))->small);
  // Distinct variables, cells and products tell apart.
  const E exprs[] = {vx, vy, E::array(a, vx), E::array(a, vy), E::mul(vx, vy), E::div(vx, vy), LE::plus(vx, vy)};
  // Both loops run over the same array by reference, so comparing addresses leaves out just the
  // pairing of an entry with itself.
  for (const E& p : exprs)
    for (const E& q : exprs)
      if (&p != &q) {
        EXPECT_NE(LinearHash::of(p)->hash, LinearHash::of(q)->hash);
      }
}

}  // namespace
}  // namespace tally
