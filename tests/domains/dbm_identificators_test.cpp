/*
 * Checks that AddSpecialIdentificators orders its zero and command identificators before those of
 * a base type, here plain int, and hands comparison, printing and symbol conversion of the others
 * on to that base.
 */
#include "domains/zero_command_identificators.hpp"

#include <gtest/gtest.h>

#include "support/format.hpp"

namespace tally {
namespace {

struct Names {
  using t = int;
  using SetteId = OrderedSet<int>;
  template <class V>
  using MappeId = OrderedMap<int, V>;
  // Compares instead of subtracting, so distant values cannot overflow.
  static int compare(int a, int b) { return a < b ? -1 : a > b; }
  static void print(Formatter& f, const int& x) { fprintf(f, "n%d", x); }
  static int from_symbol(Symbol s) { return static_cast<int>(s.id()); }
};
using V = AddSpecialIdentificators<Names>;
static_assert(Identificator<V>);
static_assert(Identificator<AddSpecialIdentificators<StdIdentificator>>);

TEST(DbmIdentificators, ZeroCommandThenVariablesInBaseOrder) {
  EXPECT_LT(V::compare(V::zero(), V::command()), 0);
  EXPECT_LT(V::compare(V::command(), V::from_base(0)), 0);
  EXPECT_LT(V::compare(V::from_base(3), V::from_base(4)), 0);
  EXPECT_GT(V::compare(V::from_base(4), V::zero()), 0);
  EXPECT_EQ(V::compare(V::from_symbol(Symbol(5)), V::from_base(5)), 0);
  V::SetteId set{V::from_base(2), V::command(), V::zero()};
  EXPECT_TRUE(set.mem(V::command()));
  EXPECT_EQ(set.cardinal(), 3u);
  EXPECT_EQ(V::compare(V::command(), V::command()), 0);
  // Zero prints as 0, command as 1 and a base value through the base's own print, which is where
  // the n in n7 comes from.
  auto p = [](const V::t& v) { return sprintf("%a", &V::print, v); };
  EXPECT_EQ(p(V::zero()) + p(V::command()) + p(V::from_base(7)), "01n7");
}

}  // namespace
}  // namespace tally
