/*
 * Checks a store of key and value bindings kept in order, where a key may occur more than once and
 * a read takes its first binding, and then some helpers for lists and arrays. Setting puts a
 * binding in front and appending puts it behind, so set values win over appended ones. The array
 * helpers that edit return a new vector, except array_move, which changes its argument.
 */
#include "support/configuration.hpp"

#include <gtest/gtest.h>

#include "support/list_utils.hpp"

namespace tally {
namespace {

using V = ConfigValue;

TEST(Configuration, InitKeepsBindingsAsGiven) {
  ConfigValues vs{{"a", V::Int(1)}, {"a", V::Int(2)}, {"b", V::Bool(true)}};
  Configuration c = Configuration::init(vs);
  EXPECT_EQ(c.values(), vs);
  EXPECT_EQ(c.get_int("a"), 1);
}

TEST(Configuration, SetOnKeyBoundTwiceRemovesOnlyTheFirstBinding) {
  Configuration c = Configuration::init({{"x", V::Int(1)}, {"y", V::Bool(false)}, {"x", V::Int(2)}});
  // set_int drops the first x, which held 1, and puts the new binding in front; the later x with 2
  // stays hidden until an unset uncovers it.
  c.set_int("x", 3);
  ConfigValues expected{{"x", V::Int(3)}, {"y", V::Bool(false)}, {"x", V::Int(2)}};
  EXPECT_EQ(c.values(), expected);
  EXPECT_EQ(c.get_int("x"), 3);
  c.unset("x");
  EXPECT_EQ(c.get_int("x"), 2);
  c.unset("x");
  EXPECT_FALSE(c.isset("x"));
  c.unset("x");  // nothing left to remove
  EXPECT_EQ(c.values().size(), 1u);
}

TEST(Configuration, AppendNeverOverridesAnExistingKey) {
  Configuration c = Configuration::init({{"analysis", V::String("ms")}});
  c.append({{"analysis", V::String("dbm")}, {"widening", V::Int(1)}});
  EXPECT_EQ(c.get_string("analysis"), "ms");
  EXPECT_EQ(c.get_int("widening"), 1);
  // Two appended bindings join the one present, and the second analysis sits at index 1, hidden
  // from reads by key while the first one stands.
  ASSERT_EQ(c.values().size(), 3u);
  EXPECT_EQ(c.values()[1].second, V::String("dbm"));
}

TEST(Configuration, FlagsAndTypedReads) {
  Configuration c;
  EXPECT_FALSE(c.get_flag("stats"));
  c.set_flag("stats");
  EXPECT_TRUE(c.get_flag("stats"));
  c.reset_flag("stats");
  EXPECT_FALSE(c.get_flag("stats"));
  // The reset stores false in place of true and does not drop the key, so one binding remains.
  EXPECT_EQ(c.values().size(), 1u);
  c.set_string("file", "m.fst");
  EXPECT_EQ(c.values().front().first, "file");  // most recent first
  EXPECT_EQ(c.get("file"), V::String("m.fst"));
}

TEST(Configuration, ReadErrors) {
  Configuration c = Configuration::init({{"verbose", V::Int(0)}, {"file", V::String("f")}});
  EXPECT_THROW(c.get("missing"), NotFound);
  EXPECT_THROW(c.get_int("missing"), NotFound);
  // An Int 0 is not converted to false. The exception is caught by hand because its key and value
  // are checked too.
  try {
    c.get_flag("verbose");
    FAIL() << "get_flag on an Int must throw";
  } catch (const WrongType& e) {
    EXPECT_EQ(e.describe(), "Utils.Configuration.WrongType(\"verbose\", _)");
    EXPECT_EQ(e.key(), "verbose");
    EXPECT_EQ(e.found(), V::Int(0));
  }
  EXPECT_THROW(c.get_int("file"), WrongType);
  EXPECT_THROW(c.get_bool("file"), WrongType);
  EXPECT_THROW(c.get_string("verbose"), WrongType);
}

TEST(ListUtils, Compare) {
  auto cmp = [](int a, int b) { return a < b ? -1 : a > b ? 1 : 0; };
  struct Case {
    std::vector<int> a, b;
    int expected;
  };
  // The first unequal pair decides before the lengths do, so {2} is greater than {1, 9}; with no
  // such pair the shorter list is less.
  for (const Case& k : std::vector<Case>{{{}, {}, 0},
                                         {{}, {1}, -1},
                                         {{1}, {}, 1},
                                         {{1, 2}, {1, 2}, 0},
                                         {{1, 2}, {1, 3}, -1},
                                         {{2}, {1, 9}, 1},
                                         {{1, 2}, {1, 2, 0}, -1}})
    EXPECT_EQ(list_compare(cmp, k.a, k.b), k.expected) << k.a.size() << " " << k.b.size();
  std::pair<int, int> p{1, 5}, q{1, 7}, r{0, 9};
  EXPECT_EQ(lexicographic_compare(cmp, cmp, p, q), -1);
  EXPECT_EQ(lexicographic_compare(cmp, cmp, p, r), 1);
  EXPECT_EQ(lexicographic_compare(cmp, cmp, p, p), 0);
}

TEST(ListUtils, ArrayEditing) {
  std::vector<int> a{10, 20, 30, 20};
  EXPECT_EQ(array_find(20, a), 1u);
  EXPECT_THROW(array_find(5, a), NotFound);
  EXPECT_EQ(array_remove(a, 0), (std::vector<int>{20, 30, 20}));
  EXPECT_EQ(array_remove(a, 3), (std::vector<int>{10, 20, 30}));
  // Removal accepts indices 0 to 3 for these four elements, insertion also 4, which means at the
  // end.
  EXPECT_THROW(array_remove(a, 4), InvalidArgument);
  EXPECT_EQ(array_insert(a, 0, 1), (std::vector<int>{1, 10, 20, 30, 20}));
  EXPECT_EQ(array_insert(a, 4, 1), (std::vector<int>{10, 20, 30, 20, 1}));
  EXPECT_THROW(array_insert(a, 5, 1), InvalidArgument);
  EXPECT_EQ(array_add(std::vector<int>{}, 7), (std::vector<int>{7}));
  EXPECT_EQ(a, (std::vector<int>{10, 20, 30, 20}));  // none of the above changes a
}

TEST(ListUtils, ArrayMove) {
  struct Case {
    std::size_t i1, i2;
    std::vector<int> expected;
  };
  // i2 is the index the element has after the move: 1 to 3 takes out the 1, shifts 2 and 3 left
  // and puts it back behind them.
  for (const Case& k : std::vector<Case>{{2, 2, {0, 1, 2, 3, 4}},
                                         {1, 3, {0, 2, 3, 1, 4}},
                                         {3, 1, {0, 3, 1, 2, 4}},
                                         {0, 4, {1, 2, 3, 4, 0}},
                                         {4, 0, {4, 0, 1, 2, 3}}}) {
    std::vector<int> a{0, 1, 2, 3, 4};
    array_move(a, k.i1, k.i2);
    EXPECT_EQ(a, k.expected) << k.i1 << " -> " << k.i2;
  }
  std::vector<int> a{0};
  EXPECT_THROW(array_move(a, 0, 1), InvalidArgument);
}

TEST(ListUtils, SortedListUnique) {
  EXPECT_EQ(sorted_list_unique(std::vector<int>{}), std::vector<int>{});
  // Only equal neighbours are merged, so the 1 at the end of this unsorted input survives.
  EXPECT_EQ(sorted_list_unique(std::vector<int>{1, 1, 2, 3, 3, 3, 1}), (std::vector<int>{1, 2, 3, 1}));
}

}  // namespace
}  // namespace tally
