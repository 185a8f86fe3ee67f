#include "foundations/tree_node.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "foundations/expr.hpp"

namespace tally {
namespace {

// A node that counts the live nodes and may hold a child.
std::atomic<int> live{0};
struct Counted {
  int value;
  tree_detail::NodeRef<Counted> child;
  Counted(int v, tree_detail::NodeRef<Counted> c) : value(v), child(std::move(c)) { ++live; }
  Counted(Counted&& o) noexcept : value(o.value), child(std::move(o.child)) { ++live; }
  ~Counted() { --live; }
};
using Ref = tree_detail::NodeRef<Counted>;

TEST(TreeNode, TheLastHandleFreesTheNode) {
  {
    Ref a = Ref::make(1, Ref());
    Ref b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(live, 1);
    a = Ref();
    EXPECT_EQ(live, 1);
    EXPECT_EQ((*b).value, 1);
    Ref c = std::move(b);
    EXPECT_FALSE(static_cast<bool>(b));
    EXPECT_EQ(c.get()->value, 1);
  }
  EXPECT_EQ(live, 0);
  // Freed blocks are used again: building and dropping in turn keeps the
  // count of live nodes at one.
  for (int k = 0; k < 100000; ++k) {
    Ref r = Ref::make(k, Ref::make(k + 1, Ref()));
    EXPECT_EQ(live, 2);
  }
  EXPECT_EQ(live, 0);
}

TEST(TreeNode, LongChainsAreFreedWithoutRecursion) {
  {
    Ref chain;
    for (int k = 0; k < 3000000; ++k) chain = Ref::make(k, std::move(chain));
    EXPECT_EQ(live, 3000000);
    // A second handle on an inner node keeps that part alive.
    Ref inner = chain;
    for (int k = 0; k < 1000; ++k) inner = Ref((*inner).child);
    chain = Ref();
    EXPECT_EQ(live, 3000000 - 1000);
  }
  EXPECT_EQ(live, 0);
}

TEST(TreeNode, NodesMayBeDroppedOnAnotherThread) {
  constexpr int kTrees = 200;
  std::vector<Ref> trees;
  std::thread builder([&] {
    for (int t = 0; t < kTrees; ++t) {
      Ref r;
      for (int k = 0; k < 500; ++k) r = Ref::make(k, std::move(r));
      trees.push_back(std::move(r));
    }
  });
  builder.join();
  EXPECT_EQ(live, kTrees * 500);
  std::thread dropper([&] { trees.clear(); });
  dropper.join();
  EXPECT_EQ(live, 0);
  // The blocks freed there serve new nodes here.
  Ref r = Ref::make(7, Ref());
  EXPECT_EQ(live, 1);
}

TEST(TreeNode, SharedLeavesAreOneNodeForEveryThread) {
  using E = Expression;
  const Symbol x = Symbol::add("tree_node_x");
  std::vector<E> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[static_cast<std::size_t>(t)] = E::var(x); });
  for (auto& th : threads) th.join();
  for (const E& e : seen) EXPECT_TRUE(e.same(seen[0]));
  EXPECT_TRUE(E::integer(5).same(E::integer(5)));
  EXPECT_TRUE(E::integer(-64).same(E::integer(-64)));
  EXPECT_TRUE(Formula::make_false().same(Formula::make_false()));
  // Larger integers and trees over other identifiers get nodes of their
  // own, equal all the same.
  EXPECT_FALSE(E::integer(1 << 20).same(E::integer(1 << 20)));
  EXPECT_EQ(E::integer(1 << 20), E::integer(1 << 20));
  using SE = PExpression<std::string>;
  EXPECT_FALSE(SE::var("a").same(SE::var("a")));
  EXPECT_EQ(SE::var("a"), SE::var("a"));
}

}  // namespace
}  // namespace tally
