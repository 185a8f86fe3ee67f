#include "foundations/ident_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

using Table = IdentTable<int, std::string>;

std::vector<int> keys(const Table& t) {
  std::vector<int> out;
  t.iter([&](const int& k, const std::string&) { out.push_back(k); });
  return out;
}

Table table_of(std::int64_t size, const std::vector<int>& ks) {
  Table t(size);
  for (int k : ks) t.add(k, std::to_string(k));
  return t;
}

TEST(GraphTable, CreationAndGrowthFollowTheBucketRule) {
  struct Case {
    std::int64_t requested;
    std::vector<int> added;
    std::size_t buckets;
    std::vector<int> order;
  };
  const Case cases[] = {
      {0, {}, 1, {}},
      {-5, {0, 1}, 1, {1, 0}},
      // The third addition exceeds twice one bucket: 3 buckets.
      {0, {0, 1, 2}, 3, {0, 1, 2}},
      // Newest first within a bucket, buckets in increasing order.
      {3, {0, 1, 2, 3, 4, 5}, 3, {3, 0, 4, 1, 5, 2}},
      // Growth re-inserts old buckets in increasing order, each oldest
      // first, at the front of the new bucket: 0, 7 and 14 come from
      // buckets 0, 1 and 2 and end up in new bucket 0 as 14, 7, 0.
      {3, {0, 7, 14, 1, 2, 3, 4}, 7, {14, 7, 0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    Table t = table_of(c.requested, c.added);
    EXPECT_EQ(t.bucket_count(), c.buckets) << c.requested;
    EXPECT_EQ(t.size(), c.added.size());
    EXPECT_EQ(keys(t), c.order) << c.requested;
  }
}

TEST(GraphTable, ReplaceRemoveAndFind) {
  Table t(3);
  t.add(0, "a");
  t.add(3, "b");
  t.add(0, "c");  // hides "a"
  EXPECT_EQ(t.find(0), "c");
  EXPECT_EQ(t.find_all(0), (std::vector<std::string>{"c", "a"}));
  EXPECT_THROW(t.find(1), NotFound);
  EXPECT_FALSE(t.mem(1));

  t.replace(3, "B");  // in place: the order stays
  EXPECT_EQ(keys(t), (std::vector<int>{0, 3, 0}));
  EXPECT_EQ(t.find(3), "B");
  t.replace(1, "d");  // absent: added at the front of its bucket
  EXPECT_EQ(t.size(), 4u);

  t.remove(0);  // the newest entry only
  EXPECT_EQ(t.find(0), "a");
  EXPECT_EQ(t.size(), 3u);
  t.remove(42);  // absent: nothing happens
  EXPECT_EQ(t.size(), 3u);
  t.remove(0);
  EXPECT_FALSE(t.mem(0));

  // Slots freed by removals are reused without disturbing the order.
  t.add(6, "e");
  EXPECT_EQ(keys(t), (std::vector<int>{6, 3, 1}));

  t.clear();
  EXPECT_EQ(t.size(), 0u);
  EXPECT_EQ(t.bucket_count(), 3u);
  EXPECT_TRUE(keys(t).empty());
}

TEST(GraphTable, MapKeepsTheLayoutAndVisitsOldestFirst) {
  Table t = table_of(3, {0, 3, 1, 4, 9});
  t.remove(3);
  std::vector<int> calls;
  IdentTable<int, int> m = t.map([&](const int& k, const std::string& v) {
    calls.push_back(k);
    return static_cast<int>(v.size()) + k;
  });
  EXPECT_EQ(calls, (std::vector<int>{0, 9, 1, 4}));
  std::vector<int> order;
  m.iter([&](const int& k, const int&) { order.push_back(k); });
  EXPECT_EQ(order, keys(t));
  EXPECT_EQ(m.bucket_count(), t.bucket_count());
  EXPECT_EQ(m.find(9), 10);

  Table c = t;  // a copy is independent and keeps the order
  c.add(12, "x");
  EXPECT_EQ(keys(t), (std::vector<int>{9, 0, 4, 1}));
  EXPECT_EQ(keys(c), (std::vector<int>{12, 9, 0, 4, 1}));
}

TEST(GraphTable, RangeIterationMatchesIter) {
  Table t = table_of(2, {5, 2, 8, 1, 4});
  std::vector<int> seen;
  for (auto [k, v] : t) {
    seen.push_back(k);
    EXPECT_EQ(v, std::to_string(k));
  }
  EXPECT_EQ(seen, keys(t));
  Table empty(4);
  EXPECT_TRUE(empty.begin() == empty.end());
}

TEST(GraphTable, LargeTablesKeepLookupsWorking) {
  IdentTable<int, int> t(1);
  for (int i = 0; i < 100000; ++i) t.add(i, i * 2);
  EXPECT_EQ(t.size(), 100000u);
  for (int i = 0; i < 100000; i += 997) EXPECT_EQ(t.find(i), i * 2);
  EXPECT_LE(t.size(), 2 * t.bucket_count());
}

}  // namespace
}  // namespace tally
