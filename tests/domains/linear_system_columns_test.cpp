#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/linear_system_columns.hpp"

namespace tally {
namespace {

using Columns = SharedColumns<std::string>;

// Data derived from the variables, counting how often it is computed.
struct Joined {
  std::string text;
  static inline int made = 0;
  explicit Joined(const std::vector<std::string>& vars) {
    ++made;
    for (const auto& v : vars) text += v;
  }
};

auto joined(const Columns& c) {
  return c.derived<Joined>([](const auto& vars) { return Joined(vars); });
}

TEST(SharedColumns, CopiesShareUntilOneChanges) {
  Columns a;
  a.insert(0, "x");
  a.insert(1, "z");
  a.insert(1, "y");
  Columns b = a;
  EXPECT_TRUE(a.same(b));
  b.insert(3, "w");
  EXPECT_FALSE(a.same(b));
  EXPECT_EQ(a.vars(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(b.vars(), (std::vector<std::string>{"x", "y", "z", "w"}));
  Columns c = b;
  c.erase(0);
  EXPECT_EQ(b.size(), 4u);
  EXPECT_EQ(c.vars(), (std::vector<std::string>{"y", "z", "w"}));
  c.assign({"p"});
  EXPECT_EQ(c[0], "p");
  // Two empty column lists are the same.
  EXPECT_TRUE(Columns().same(Columns()));
}

TEST(SharedColumns, DerivedDataIsComputedOncePerBlock) {
  Joined::made = 0;
  Columns a;
  a.insert(0, "x");
  Columns b = a;
  EXPECT_EQ(joined(a)->text, "x");
  EXPECT_EQ(joined(b)->text, "x");
  EXPECT_EQ(Joined::made, 1);
  // A change of a shared block copies it for the changed system only.
  auto kept = joined(a);
  b.insert(1, "y");
  EXPECT_EQ(joined(b)->text, "xy");
  EXPECT_EQ(joined(a)->text, "x");
  EXPECT_EQ(Joined::made, 2);
  // The only holder of a block changes it in place and its data is
  // dropped; a holder of the old data keeps it.
  a.insert(1, "z");
  EXPECT_EQ(joined(a)->text, "xz");
  EXPECT_EQ(Joined::made, 3);
  EXPECT_EQ(kept->text, "x");
}

}  // namespace
}  // namespace tally
