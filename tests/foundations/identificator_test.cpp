/*
 * Exercises the ordered set and map templates, then the symbol-based identifier that supplies its
 * own set and map types. Results are mostly turned into plain vectors of elements or keys, so one
 * comparison checks content, order and the absence of duplicates. Operations such as add, remove
 * and union_with hand back a new container, while insert changes the set it is called on, and
 * several tests look at the operand again afterwards to confirm this. Printing is tested by
 * passing sprintf a lambda that receives the formatter.
 */
#include "foundations/identificator.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

using IntSet = OrderedSet<int>;
using IntMap = OrderedMap<int, std::string>;

// Collects keys in iteration order without sorting them, so comparing with a literal vector also
// checks that the map iterates in ascending order.
std::vector<int> keys(const IntMap& m) {
  std::vector<int> out;
  for (const auto& b : m) out.push_back(b.first);
  return out;
}

TEST(OrderedSet, SetOperations) {
  // The repeated 1 collapses, which is why cardinal() is 3 below. The sets share 3 and 5, so
  // union, intersection and difference each give a different result.
  const IntSet a{5, 1, 3, 1}, b{3, 4, 5};
  EXPECT_EQ(a.elements(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(a.union_with(b).elements(), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(a.inter(b).elements(), (std::vector<int>{3, 5}));
  EXPECT_EQ(a.diff(b).elements(), (std::vector<int>{1}));
  EXPECT_TRUE((IntSet{3, 5}.subset(a)));
  EXPECT_FALSE(b.subset(a));
  EXPECT_TRUE(a.mem(3));
  EXPECT_FALSE(a.mem(4));
  EXPECT_EQ(a.cardinal(), 3u);
  EXPECT_EQ(a.min_elt(), 1);
  EXPECT_EQ(a.max_elt(), 5);
  EXPECT_EQ(a.choose(), 1);
  EXPECT_THROW(IntSet().min_elt(), NotFound);
  EXPECT_THROW(IntSet().choose(), NotFound);
  // The union is {1, 3, 4, 5}. Elements that satisfy the predicate go to the first result and the
  // rest to the second.
  auto [odd, even] = a.union_with(b).partition([](int x) { return x % 2 == 1; });
  EXPECT_EQ(odd.elements(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(even.elements(), (std::vector<int>{4}));
  EXPECT_EQ(a.filter([](int x) { return x > 1; }).elements(), (std::vector<int>{3, 5}));
  // The callback takes the element first and the accumulator second. Ascending order gives 0, 1,
  // 13, 135, so a different visiting order would change the number.
  EXPECT_EQ(a.fold([](int x, int acc) { return acc * 10 + x; }, 0), 135);
  EXPECT_TRUE(a.for_all([](int x) { return x % 2 == 1; }));
  EXPECT_FALSE(a.exists([](int x) { return x == 4; }));
}

TEST(OrderedSet, UpdatesLeaveTheOperandAsItWas) {
  const IntSet a{1, 2};
  IntSet b = a;
  // insert works in place on the copy, and the check on a below shows that the change does not
  // reach the set it was copied from.
  b.insert(3);
  IntSet c = a.add(0).remove(2);
  EXPECT_EQ(a.elements(), (std::vector<int>{1, 2}));
  EXPECT_EQ(b.elements(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c.elements(), (std::vector<int>{0, 1}));
  EXPECT_TRUE(IntSet::singleton(7).mem(7));
  EXPECT_TRUE(IntSet::empty().is_empty());
  // Removing an absent element is not an error and yields an equal set.
  EXPECT_TRUE(a.remove(9) == a);
  EXPECT_EQ(IntSet::of_elements({4, 2, 4, 9, 2}).elements(), (std::vector<int>{2, 4, 9}));
}

TEST(OrderedSet, CompareIsLexicographic) {
  // The first differing element decides, and a proper prefix sorts before the longer set. Length
  // alone does not count: {2} is greater than {1, 5}.
  EXPECT_LT(IntSet::compare(IntSet{1, 2}, IntSet{1, 3}), 0);
  EXPECT_LT(IntSet::compare(IntSet{1}, IntSet{1, 2}), 0);
  EXPECT_GT(IntSet::compare(IntSet{2}, IntSet{1, 5}), 0);
  EXPECT_EQ(IntSet::compare(IntSet{}, IntSet{}), 0);
  EXPECT_TRUE(IntSet::equal(IntSet{2, 1}, IntSet{1, 2}));
}

TEST(OrderedSet, PrintUsesTheDelimiters) {
  auto elt = [](Formatter& f, const int& x) { f.print_string(std::to_string(x)); };
  const IntSet s{3, 1, 2};
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { s.print(f, elt); }), "[1 2 3]");
  // The three strings are the opening text, the separator and the closing text. An empty set
  // prints just the outer two.
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { s.print(f, elt, "{", ", ", "}"); }), "{1, 2, 3}");
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { IntSet().print(f, elt); }), "[]");
}

TEST(OrderedMap, BindingsAndLookups) {
  // The second add for key 3 replaces "c" with "C", so the map ends with three bindings.
  IntMap m = IntMap().add(3, "c").add(1, "a").add(2, "b").add(3, "C");
  EXPECT_EQ(keys(m), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m.find(3), "C");
  EXPECT_THROW(m.find(4), NotFound);
  // find throws on an absent key, whereas find_opt reports it with a null pointer.
  EXPECT_EQ(m.find_opt(4), nullptr);
  EXPECT_TRUE(m.mem(2));
  EXPECT_EQ(keys(m.remove(2)), (std::vector<int>{1, 3}));
  EXPECT_EQ(keys(m), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m.min_key(), 1);
  EXPECT_EQ(m.max_key(), 3);
  EXPECT_EQ(m.choose().second, "a");
  EXPECT_THROW(IntMap().max_key(), NotFound);
  EXPECT_EQ(m.cardinal(), 3u);
  EXPECT_EQ(m.maptoset().elements(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(IntMap::mapofset([](int k) { return std::string(k, 'x'); }, IntSet{2}).find(2), "xx");
  EXPECT_EQ(m.mapi([](int k, const std::string& v) { return v + std::to_string(k); }).find(2), "b2");
  EXPECT_EQ(m.fold([](int, const std::string& v, std::string acc) { return acc + v; }, std::string()), "abC");
  // The key 9 is in the set but not in the map, and both calls ignore it. Together the two results
  // split m by membership in the set.
  EXPECT_EQ(keys(m.interset(IntSet{2, 3, 9})), (std::vector<int>{2, 3}));
  EXPECT_EQ(keys(m.diffset(IntSet{2, 3, 9})), (std::vector<int>{1}));
  auto [small, big] = m.partition([](int k, const std::string&) { return k < 2; });
  EXPECT_EQ(keys(small), (std::vector<int>{1}));
  EXPECT_EQ(keys(big), (std::vector<int>{2, 3}));
}

TEST(OrderedMap, CombiningTwoMaps) {
  const IntMap m1 = IntMap().add(1, "a").add(2, "b");
  const IntMap m2 = IntMap().add(2, "B").add(3, "C");
  auto cat = [](const std::string& x, const std::string& y) { return x + y; };
  // The function runs for the shared key 2 with the value from m1 first, giving "bB". Keys found
  // in one map keep their value.
  const IntMap merged = IntMap::merge(cat, m1, m2);
  EXPECT_EQ(keys(merged), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(merged.find(2), "bB");
  // On a shared key the second map wins.
  EXPECT_EQ(IntMap::addmap(m1, m2).find(2), "B");
  const IntMap common = IntMap::common(cat, m1, m2);
  EXPECT_EQ(keys(common), (std::vector<int>{2}));
  EXPECT_EQ(common.find(2), "bB");
  // The function also receives the key, so key 2 gives 2 + 1 + 1 = 4. The values of the result
  // take the function's return type.
  auto lengths = IntMap::commoni([](int k, const std::string& x, const std::string& y) { return k + x.size() + y.size(); },
                                 m1, m2);
  EXPECT_EQ(lengths.find(2), 4u);
  // combine: keep the keys of m1 only, marking those also in m2.
  const IntMap combined = IntMap::combine(
      [](int, const std::string* a, const std::string* b) -> std::optional<std::string> {
        // A null pointer means that map lacks the key, and returning nullopt drops the key. Key 3
        // exists only in m2 and disappears.
        if (!a) return std::nullopt;
        return *a + (b ? "+" : "");
      },
      m1, m2);
  EXPECT_EQ(keys(combined), (std::vector<int>{1, 2}));
  EXPECT_EQ(combined.find(2), "b+");
  EXPECT_EQ(combined.find(1), "a");
}

TEST(OrderedMap, OrdersAndInclusion) {
  auto cmp = [](const std::string& a, const std::string& b) { return a.compare(b); };
  auto le = [](const std::string& a, const std::string& b) { return a <= b; };
  const IntMap m1 = IntMap().add(1, "a").add(2, "b");
  const IntMap m2 = IntMap().add(1, "a").add(2, "c").add(3, "z");
  EXPECT_LT(IntMap::compare(cmp, m1, m2), 0);
  EXPECT_GT(IntMap::compare(cmp, m2, m1), 0);
  EXPECT_EQ(IntMap::compare(cmp, m1, m1), 0);
  EXPECT_LT(IntMap::compare(cmp, IntMap().add(1, "z"), IntMap().add(2, "a")), 0);  // keys first
  // Inclusion needs the keys of the first map to be present in the second and le to hold between
  // the paired values. The last case has its key but fails because "d" <= "c" is false.
  EXPECT_TRUE(IntMap::subset(le, m1, m2));
  EXPECT_FALSE(IntMap::subset(le, m2, m1));
  EXPECT_FALSE(IntMap::subset(le, IntMap().add(2, "d"), m2));
  EXPECT_TRUE(IntMap::equal([](const std::string& a, const std::string& b) { return a == b; }, m1, m1.add(2, "b")));
  EXPECT_FALSE(m1 == m2);
}

TEST(OrderedMap, PrintUsesTheDelimiters) {
  auto key = [](Formatter& f, const int& k) { f.print_string(std::to_string(k)); };
  auto val = [](Formatter& f, const std::string& v) { f.print_string(v); };
  const IntMap m = IntMap().add(2, "b").add(1, "a");
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { m.print(f, key, val); }), "[1 => a; 2 => b]");
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { m.print(f, key, val, "{", ",", "}", "(", ":", ")"); }), "{(1:a),(2:b)}");
}

TEST(StdIdentificator, OrdersByInterning) {
  // Declarators are initialised left to right, so "ident_test_aaa" is interned first and sorts
  // first, although "ident_test_000" precedes it alphabetically. This relies on neither name
  // having been interned earlier in the process.
  const Symbol late = Symbol::add("ident_test_aaa"), later = Symbol::add("ident_test_000");
  EXPECT_LT(StdIdentificator::compare(late, later), 0);
  StdIdentificator::SetteId s{later, late};
  EXPECT_EQ(s.min_elt(), late);
  StdIdentificator::MappeId<int> m = StdIdentificator::MappeId<int>().add(later, 1).add(late, 2);
  EXPECT_EQ(m.min_key(), late);
  EXPECT_EQ(StdIdentificator::from_symbol(late), late);
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { s.print(f, &StdIdentificator::print); }),
            "[ident_test_aaa ident_test_000]");
}

}  // namespace
}  // namespace tally
