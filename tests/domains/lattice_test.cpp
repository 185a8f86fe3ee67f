/*
 * Checks the AddBottom and Manage adapters against a small interval lattice whose results can be
 * worked out by hand, and the rule that combines semantic result tags. The toy values are shared
 * pointers to mutable boxes, so the tests can tell a shared value from a copied one and see a
 * change made through another handle. Emptiness is a flag that stays false until `canonical`
 * compares the bounds, so a test that expects bottom from crossed bounds must call it first. A
 * static counter, shared by all tests, records some of the lattice operations; a test that reads
 * it must reset it first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "domains/add_bottom.hpp"
#include "domains/lattice.hpp"
#include "domains/manage.hpp"
#include "domains/semantic_result.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

// A toy lattice of integer intervals [lo, hi]; lo > hi is empty once
// `canonical` has seen it. Counts calls to check what the adapters forward.
struct Intervals {
  struct Box {
    long lo, hi;
    // Not derived when a box is built: even `bottom()`, with bounds 1 and 0, has this false until
    // `canonical` runs.
    bool empty = false;
  };
  using t = std::shared_ptr<Box>;
  struct Guard {
    using source = long;  // x >= source
    using t = long;
    static t from_guard(const source& g) { return g; }
  };
  struct Command {
    using source = long;  // x := source
    using t = long;
    static t from_command(const source& c) { return c; }
  };
  // Raised by the order, join and meet operations, but not by widening, `canonical` or the
  // transfer functions.
  static inline int calls = 0;
  static t make(long lo, long hi) { return std::make_shared<Box>(Box{lo, hi}); }
  static t bottom() { return make(1, 0); }
  static t top() { return make(-1000, 1000); }
  static bool is_bottom(const t& a) { return a->empty; }
  static bool is_leq(const t& a, const t& b) {
    ++calls;
    return b->lo <= a->lo && a->hi <= b->hi;
  }
  static t join(const t& a, const t& b) {
    ++calls;
    // The hull may cover values that neither side holds: [0, 5] and [7, 9] give [0, 9], which
    // includes 6.
    return make(std::min(a->lo, b->lo), std::max(a->hi, b->hi));
  }
  static t join_list(const std::vector<t>& l) {
    t r = bottom();
    for (const t& a : l) r = join(r, a);
    return r;
  }
  // Writes into the shared box instead of replacing the pointer, so other holders of the same box
  // see the new flag.
  static void canonical(t& a) { a->empty = a->lo > a->hi; }
  static t widening(const t& a, const t& b) {
    // A bound that moves outwards jumps straight to the matching bound of `top`, and a stable one
    // is kept: [0, 1] widened by [0, 2] gives [0, 1000].
    return make(b->lo < a->lo ? -1000 : a->lo, b->hi > a->hi ? 1000 : a->hi);
  }
  static Transfer<t> apply_guard(const t& a, const long& g) {
    // Only the lower bound can rise, so a guard above `hi` leaves crossed bounds that are not yet
    // reported as bottom.
    return {make(std::max(a->lo, g), a->hi), SemanticResult::Exact};
  }
  static Transfer<t> apply_command(const t&, const long& c) {
    return {make(c, c), SemanticResult::Abstracted};
  }
  static void print(Formatter& f, const t& a) { fprintf(f, "[%d, %d]", a->lo, a->hi); }
  static t meet(const t& a, const t& b) {
    ++calls;
    return make(std::max(a->lo, b->lo), std::min(a->hi, b->hi));
  }
  static t meet_list(const std::vector<t>& l) {
    ++calls;
    t r = top();
    // Builds the box directly instead of calling `meet`, so a whole list counts as one call.
    for (const t& a : l) r = make(std::max(r->lo, a->lo), std::min(r->hi, a->hi));
    return r;
  }
};

static_assert(Lattice<Intervals>);
static_assert(ManagedLattice<Manage<Intervals>>);
static_assert(Lattice<AddBottom<Intervals>>);
// The manager-free form must fail the managed concept, otherwise the assertion on Manage above
// would prove little.
static_assert(!ManagedLattice<Intervals>);

using B = AddBottom<Intervals>;

std::string show(const B::t& a) {
  return sprintf("%a", [](Formatter& f, const B::t& v) { B::print(f, v); }, a);
}

TEST(SemanticResult, CombineTakesTheLargerTag) {
  using enum SemanticResult;
  // The expected tags follow the order Exact, Abstracted, Skip, where the later one wins.
  struct Case {
    SemanticResult a, b, want;
  } cases[] = {{Exact, Exact, Exact},           {Exact, Abstracted, Abstracted},
               {Abstracted, Exact, Abstracted}, {Abstracted, Abstracted, Abstracted},
               {Skip, Exact, Skip},             {Abstracted, Skip, Skip},
               {Skip, Skip, Skip}};
  for (const Case& c : cases) EXPECT_EQ(combine_semantic_result(c.a, c.b), c.want);
}

TEST(AddBottom, OrderAndJoinTreatBottomAsLeast) {
  B::t bot = B::bottom(), a = B::make_abs(Intervals::make(0, 5));
  EXPECT_TRUE(B::is_bottom(bot));
  EXPECT_FALSE(B::is_bottom(a));
  EXPECT_TRUE(B::is_leq(bot, a));
  EXPECT_TRUE(B::is_leq(bot, bot));
  EXPECT_FALSE(B::is_leq(a, bot));
  // Joining with bottom gives a fresh cell holding the other content.
  B::t j = B::join(bot, a);
  EXPECT_NE(j, a);
  // Compares the raw box pointers: the cell is new, but the interval inside it is shared, not
  // copied.
  EXPECT_EQ(B::content(j)->get(), B::content(a)->get());
  EXPECT_EQ(show(B::join(a, B::make_abs(Intervals::make(7, 9)))), "[0, 9]");
  EXPECT_EQ(show(B::meet(a, bot)), "BOTTOM\n");
  EXPECT_EQ(show(B::meet(a, B::make_abs(Intervals::make(3, 9)))), "[3, 5]");
}

TEST(AddBottom, ListOperations) {
  EXPECT_TRUE(B::is_bottom(B::join_list({})));
  EXPECT_TRUE(B::is_bottom(B::join_list({B::bottom(), B::bottom()})));
  EXPECT_EQ(show(B::join_list({B::make_abs(Intervals::make(0, 1)), B::bottom(),
                               B::make_abs(Intervals::make(4, 6))})),
            "[0, 6]");
  EXPECT_EQ(show(B::meet_list({})), "[-1000, 1000]");
  // The joins above have already raised the counter. Zero afterwards shows that a bottom in the
  // list, even in last place, settles the result before any counted interval operation runs.
  Intervals::calls = 0;
  EXPECT_TRUE(B::is_bottom(B::meet_list({B::make_abs(Intervals::make(0, 1)), B::bottom()})));
  EXPECT_EQ(Intervals::calls, 0);
  EXPECT_EQ(show(B::meet_list({B::make_abs(Intervals::make(0, 4)),
                               B::make_abs(Intervals::make(2, 8))})),
            "[2, 4]");
}

TEST(AddBottom, CanonicalIsSeenByEveryHolder) {
  // Crossed bounds wrapped by `make_abs` do not count as bottom until `canonical` runs; calling it
  // through `a` must then change what `alias` reports.
  B::t a = B::make_abs(Intervals::make(5, 1));
  B::t alias = a;
  EXPECT_FALSE(B::is_bottom(alias));
  B::canonical(a);
  EXPECT_TRUE(B::is_bottom(alias));
  B::t b = B::make_abs(Intervals::make(1, 5));
  B::canonical(b);
  EXPECT_FALSE(B::is_bottom(b));
}

TEST(AddBottom, Widening) {
  B::t a2 = B::make_abs(Intervals::make(0, 2));
  // Here the second operand itself comes back, unlike a join with bottom, which gives a fresh
  // cell.
  EXPECT_EQ(B::widening(B::bottom(), a2), a2);
  B::t w = B::widening(B::make_abs(Intervals::make(0, 1)), a2);
  EXPECT_EQ(show(w), "[0, 1000]");
  try {
    B::widening(a2, B::bottom());
    // Reached only if widening does not throw, which makes a missing exception a failure.
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), "second operand of widening is empty although first one is not");
  }
}

TEST(AddBottom, TransferFunctions) {
  auto g = B::apply_guard(B::bottom(), 3);
  EXPECT_TRUE(B::is_bottom(g.value));
  EXPECT_EQ(g.semantic_result, SemanticResult::Exact);
  // The command ignores its input interval, so [0, 2] becomes [7, 7], and the Abstracted tag must
  // come through the adapter unchanged.
  auto c = B::apply_command(B::make_abs(Intervals::make(0, 2)), 7);
  EXPECT_EQ(show(c.value), "[7, 7]");
  EXPECT_EQ(c.semantic_result, SemanticResult::Abstracted);
}

TEST(Manage, ForwardsWhateverTheManager) {
  using M = Manage<Intervals>;
  // Two managers are mixed freely, even within one expression, to show that the results do not
  // depend on which one is passed.
  M::manager m1, m2;
  Intervals::t a = Intervals::make(0, 3), b = Intervals::make(2, 8);
  EXPECT_EQ(M::Guard::from_guard(m1, 4), 4);
  EXPECT_EQ(M::Command::from_command(m2, 9), 9);
  EXPECT_TRUE(M::is_leq(m1, a, M::join(m2, a, b)));
  EXPECT_EQ(M::meet(m1, a, b)->lo, 2);
  auto r = M::apply_guard(m2, a, 1);
  EXPECT_EQ(r.value->lo, 1);
  EXPECT_EQ(sprintf("%a", [&](Formatter& f, const Intervals::t& v) { M::print(m1, f, v); }, a),
            "[0, 3]");
}

}  // namespace
}  // namespace tally
