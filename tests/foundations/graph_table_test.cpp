#include "foundations/ident_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <string>
#include <utility>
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
  // The same order without building a table.
  std::vector<int> visited;
  t.iter_mapping_order([&](const int& k, const std::string& v) {
    visited.push_back(k);
    EXPECT_EQ(v, std::to_string(k));
  });
  EXPECT_EQ(visited, calls);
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

// The layout written out plainly: an array of bucket lists, newest entry
// first. Random interleavings of additions, replacements, removals and
// clears (removed entries' storage is reused by later additions) must give
// the same buckets, count, iteration order and mapping order.
class LayoutModel {
 public:
  explicit LayoutModel(std::int64_t requested) : buckets_(static_cast<std::size_t>(std::max<std::int64_t>(requested, 1))) {}
  void add(int k, int v) {
    buckets_[bucket(k)].emplace_front(k, v);
    if (++count_ > 2 * buckets_.size()) {
      std::vector<std::list<std::pair<int, int>>> grown(2 * buckets_.size() + 1);
      for (const auto& b : buckets_)
        for (auto it = b.rbegin(); it != b.rend(); ++it) grown[static_cast<std::size_t>(it->first) % grown.size()].push_front(*it);
      buckets_.swap(grown);
    }
  }
  void replace(int k, int v) {
    for (auto& e : buckets_[bucket(k)])
      if (e.first == k) {
        e.second = v;
        return;
      }
    add(k, v);
  }
  void remove(int k) {
    auto& b = buckets_[bucket(k)];
    for (auto it = b.begin(); it != b.end(); ++it)
      if (it->first == k) {
        b.erase(it);
        --count_;
        return;
      }
  }
  void clear() {
    for (auto& b : buckets_) b.clear();
    count_ = 0;
  }
  std::size_t size() const { return count_; }
  std::size_t bucket_count() const { return buckets_.size(); }
  std::vector<std::pair<int, int>> iteration() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& b : buckets_) out.insert(out.end(), b.begin(), b.end());
    return out;
  }
  std::vector<int> mapping() const {
    std::vector<int> out;
    for (const auto& b : buckets_)
      for (auto it = b.rbegin(); it != b.rend(); ++it) out.push_back(it->first);
    return out;
  }

 private:
  std::size_t bucket(int k) const { return static_cast<std::size_t>(k) % buckets_.size(); }
  std::vector<std::list<std::pair<int, int>>> buckets_;
  std::size_t count_ = 0;
};

TEST(GraphTable, RandomOperationsFollowTheLayoutModel) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 200; ++round) {
    const std::int64_t requested = static_cast<std::int64_t>(rng() % 6) - 1;
    LayoutModel model(requested);
    IdentTable<int, int> t(requested);
    for (int step = 0; step < 150; ++step) {
      const unsigned op = rng() % 40;
      const int k = static_cast<int>(rng() % 25), v = static_cast<int>(rng() % 1000);
      if (op < 20) {
        model.add(k, v);
        t.add(k, v);
      } else if (op < 28) {
        model.replace(k, v);
        t.replace(k, v);
      } else if (op < 39) {
        model.remove(k);
        t.remove(k);
      } else {
        model.clear();
        t.clear();
      }
      std::vector<std::pair<int, int>> seen;
      t.iter([&](const int& key, const int& value) { seen.emplace_back(key, value); });
      ASSERT_EQ(seen, model.iteration()) << "round " << round << " step " << step;
      ASSERT_EQ(t.size(), model.size());
      ASSERT_EQ(t.bucket_count(), model.bucket_count());
      std::vector<int> mapped;
      IdentTable<int, int> m = t.map([&](const int& key, const int& value) {
        mapped.push_back(key);
        return value + 1;
      });
      ASSERT_EQ(mapped, model.mapping());
      std::vector<std::pair<int, int>> copied;
      m.iter([&](const int& key, const int& value) { copied.emplace_back(key, value - 1); });
      ASSERT_EQ(copied, seen);
    }
  }
}

}  // namespace
}  // namespace tally
