#include "foundations/identificator.hpp"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(OrderedMap, Smoke) {
  SymbolMap<int> m;
  m = m.add(Symbol(2), 1).add(Symbol(1), 2);
  auto n = SymbolMap<int>::merge([](int a, int b) { return a + b; }, m, m);
  auto c = SymbolMap<int>::combine(
      [](Symbol, const int* a, const int* b) -> std::optional<int> { return (a ? *a : 0) + (b ? *b : 0); }, m, n);
  auto k = SymbolMap<int>::common([](int a, int b) { return a * b; }, m, n);
  EXPECT_EQ(c.find(Symbol(1)), 6);
  EXPECT_EQ(k.find(Symbol(2)), 2);
  EXPECT_TRUE(SymbolMap<int>::subset([](int a, int b) { return a <= b; }, m, n));
  EXPECT_EQ(m.maptoset().cardinal(), 2u);
  EXPECT_EQ(m.map([](int v) { return v * 10; }).find(Symbol(1)), 20);
  EXPECT_EQ(SymbolMap<int>::compare([](int a, int b) { return a - b; }, m, n) < 0, true);
  EXPECT_EQ(m.interset(SymbolSet{Symbol(1)}).cardinal(), 1u);
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { m.print(f, &Symbol::print, [](Formatter& g, const int& v) { g.print_string(std::to_string(v)); }); }).size() > 0, true);
}

}  // namespace
}  // namespace tally
