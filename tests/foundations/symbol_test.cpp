/*
 * Checks the table that gives a name its number when it is first interned and finds it again in
 * both directions. The table outlives a single test, so the tests use names of their own and take
 * expected numbers relative to Symbol::count(); fixed numbers are expected only for the three
 * start-up names.
 */
#include "foundations/symbol.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "foundations/identificator.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

TEST(Symbol, StartUpNamesComeFirst) {
  EXPECT_EQ(Symbol::of_string("vertex dummy"), vertex_dummy());
  EXPECT_EQ(Symbol::of_string("hedge dummy"), hedge_dummy());
  EXPECT_EQ(Symbol::of_string("init"), init_symbol());
  EXPECT_EQ(vertex_dummy().id(), 0u);
  EXPECT_EQ(hedge_dummy().id(), 1u);
  EXPECT_EQ(init_symbol().id(), 2u);
  EXPECT_EQ(Symbol::add("init").id(), 2u);
  EXPECT_GE(Symbol::count(), 3u);
}

TEST(Symbol, NumbersFollowTheOrderOfFirstInterning) {
  // Must be read before the first add: new names are numbered densely, so they get before and
  // before + 1.
  std::size_t before = Symbol::count();
  Symbol z = Symbol::add("symbol_test_zeta");
  Symbol a = Symbol::add("symbol_test_alpha");
  EXPECT_EQ(z.id(), before);
  EXPECT_EQ(a.id(), before + 1);
  EXPECT_EQ(Symbol::add("symbol_test_zeta"), z);
  // Order follows the numbers, so zeta, interned first, sorts before alpha.
  EXPECT_LT(z, a);
  EXPECT_LT(Symbol::compare(z, a), 0);
  EXPECT_GT(Symbol::compare(a, z), 0);
  EXPECT_EQ(Symbol::compare(a, a), 0);
  EXPECT_EQ(Symbol::to_string(a), "symbol_test_alpha");
  EXPECT_EQ(std::hash<Symbol>{}(a), a.id());
  // A set iterates in interning order, not alphabetically.
  SymbolSet s{a, z};
  EXPECT_EQ(s.elements(), (std::vector<Symbol>{z, a}));
  EXPECT_EQ(sprintf("%a", &Symbol::print, a), "symbol_test_alpha");
}

TEST(Symbol, UnknownNamesAndNumbersAreNotFound) {
  EXPECT_FALSE(Symbol::exists("symbol_test_never_interned"));
  EXPECT_THROW(Symbol::of_string("symbol_test_never_interned"), NotFound);
  EXPECT_FALSE(Symbol::exists("symbol_test_never_interned"));  // looking up does not intern
  // Numbers start at 0, so count() is the first one not handed out yet.
  EXPECT_THROW(Symbol::to_string(Symbol(static_cast<std::uint32_t>(Symbol::count()))), NotFound);
  Symbol::add("symbol_test_late");
  EXPECT_TRUE(Symbol::exists("symbol_test_late"));
}

TEST(Symbol, NamesStayValidWhileTheTableGrows) {
  // Held by reference across 5000 insertions: the stored string must not move when the table
  // grows.
  const std::string& name = Symbol::to_string(Symbol::add("symbol_test_stable"));
  std::vector<Symbol> added;
  for (int i = 0; i < 5000; ++i) added.push_back(Symbol::add("symbol_test_growth_" + std::to_string(i)));
  EXPECT_EQ(name, "symbol_test_stable");
  for (int i = 0; i < 5000; ++i) {
    const std::string n = "symbol_test_growth_" + std::to_string(i);
    ASSERT_EQ(Symbol::of_string(n), added[i]);
    ASSERT_EQ(Symbol::add(n), added[i]);
    ASSERT_EQ(Symbol::to_string(added[i]), n);
  }
}

}  // namespace
}  // namespace tally
