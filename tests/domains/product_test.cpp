/*
 * Checks that a product of two domains works side by side, using two toy domains whose values are
 * bit masks small enough to verify by hand. The toys differ in the letter they print and in the
 * tag their commands report, so a result shows which side it came from. Values are shared cells,
 * which lets the tests tell a returned operand from a fresh copy and see changes made in place.
 * The managed variant runs the same toys through a manager passed to each call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "domains/manage.hpp"
#include "domains/product.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

// Sets of small integers as bit masks, in shared cells. A guard keeps the
// bits of its mask (exact); a command adds a bit (reported as `Tag`).
template <SemanticResult Tag, char Name>
struct Bits {
  using t = std::shared_ptr<unsigned>;
  struct Guard {
    using source = unsigned;
    using t = unsigned;
    static t from_guard(const source& g) { return g; }
  };
  struct Command {
    using source = unsigned;
    using t = unsigned;
    static t from_command(const source& c) { return c; }
  };
  // One log per instantiation, so A and B record separately. It outlives a test, hence the clear
  // before counting.
  static inline std::vector<std::string> calls;

  // Allocates a new cell on each call, so two equal pointers mean the same cell and not merely the
  // same bits.
  static t make(unsigned v) { return std::make_shared<unsigned>(v); }
  static t bottom() { return make(0); }
  static t top() { return make(0xff); }
  static bool is_bottom(const t& a) { return *a == 0; }
  // Inclusion as subset: no bit of a may be missing from b. With 4 and 3, 4 & ~3 is 4, so the
  // answer is false.
  static bool is_leq(const t& a, const t& b) {
    calls.push_back("is_leq");
    return (*a & ~*b) == 0;
  }
  static t join(const t& a, const t& b) { return make(*a | *b); }
  // Starts from no bits, so an empty list gives bottom; meet_list starts from 0xff and gives top.
  static t join_list(const std::vector<t>& l) {
    unsigned v = 0;
    for (const auto& a : l) v |= *a;
    return make(v);
  }
  // Writes through the pointer instead of making a cell. Clearing the high bit changes the value
  // visibly, so a test can observe the write.
  static void canonical(t& a) { *a &= 0x7f; }
  // Hands back b's own cell, which lets a test recognise it by pointer.
  static t widening(const t&, const t& b) { return b; }
  static t meet(const t& a, const t& b) { return make(*a & *b); }
  static t meet_list(const std::vector<t>& l) {
    unsigned v = 0xff;
    for (const auto& a : l) v &= *a;
    return make(v);
  }
  static Transfer<t> apply_guard(const t& a, const unsigned& g) {
    return {make(*a & g), SemanticResult::Exact};
  }
  static Transfer<t> apply_command(const t& a, const unsigned& c) { return {make(*a | c), Tag}; }
  static void print(Formatter& f, const t& a) { fprintf(f, "%s%d", std::string(1, Name), static_cast<int>(*a)); }
};

using A = Bits<SemanticResult::Exact, 'a'>;
using B = Bits<SemanticResult::Abstracted, 'b'>;
using P = Product<A, B>;
using MP = ManagedProduct<Manage<A>, Manage<B>>;
// Checked at compile time: a product that lacks part of the interface stops the build before any
// test runs.
static_assert(Lattice<P>);
static_assert(ManagedLattice<MP>);

P::t pair(unsigned a, unsigned b) { return {A::make(a), B::make(b)}; }

std::string show(const P::t& v) {
  Formatter f(Formatter::Sink::Buffer);
  P::print(f, v);
  f.flush();
  return f.take_buffer();
}

TEST(Product, EmptyAsSoonAsOneSideIsYetJoinsBothSides) {
  P::t v = pair(0, 3);
  EXPECT_TRUE(P::is_bottom(v));
  EXPECT_TRUE(P::is_bottom(pair(3, 0)));
  EXPECT_FALSE(P::is_bottom(pair(1, 1)));
  // The left pair is empty as a whole, yet its second side still counts: 3 | 8 is 11. Treating the
  // pair as bottom and returning the other operand would give 8.
  P::t j = P::join(v, pair(4, 8));
  EXPECT_EQ(*j.first, 4u);
  EXPECT_EQ(*j.second, 11u);
  EXPECT_TRUE(P::is_bottom(P::bottom()));
  EXPECT_EQ(*P::top().second, 0xffu);
}

TEST(Product, ComponentwiseOperations) {
  P::t m = P::meet(pair(6, 12), pair(3, 10));
  EXPECT_EQ(*m.first, 2u);
  EXPECT_EQ(*m.second, 8u);
  P::t jl = P::join_list({pair(1, 2), pair(4, 8)});
  EXPECT_EQ(*jl.first, 5u);
  EXPECT_EQ(*jl.second, 10u);
  P::t ml = P::meet_list({});
  EXPECT_EQ(*ml.first, 0xffu);
  P::t a = pair(1, 1), b = pair(2, 2);
  P::t w = P::widening(a, b);
  EXPECT_EQ(w.first, b.first);  // each side's widening decides what it returns
  P::t c = pair(0xff, 0x80);
  // Copies the two pointers, not the cells, so canonical on c shows through here.
  P::t holder = c;
  P::canonical(c);
  EXPECT_EQ(*holder.first, 0x7fu);  // in place, seen by every holder
  EXPECT_EQ(*holder.second, 0u);
}

TEST(Product, InclusionNeedsBothSidesAndStopsAtTheFirst) {
  A::calls.clear();
  B::calls.clear();
  EXPECT_TRUE(P::is_leq(pair(1, 1), pair(3, 3)));
  // The first side passes (1 is within 3), so B is consulted and its log reaches 2. In the next
  // check 4 is not within 3, A already fails, and the log stays at 2.
  EXPECT_FALSE(P::is_leq(pair(1, 4), pair(3, 3)));
  EXPECT_EQ(B::calls.size(), 2u);
  EXPECT_FALSE(P::is_leq(pair(4, 1), pair(3, 3)));
  EXPECT_EQ(B::calls.size(), 2u);
}

TEST(Product, TransfersCombineTheirTags) {
  P::Guard::t g = P::Guard::from_guard(5);
  auto rg = P::apply_guard(pair(7, 6), g);
  EXPECT_EQ(*rg.value.first, 5u);
  EXPECT_EQ(*rg.value.second, 4u);
  EXPECT_EQ(rg.semantic_result, SemanticResult::Exact);
  // A reports Exact and B Abstracted; the pair takes the less precise tag.
  auto rc = P::apply_command(pair(0, 0), P::Command::from_command(2));
  EXPECT_EQ(rc.semantic_result, SemanticResult::Abstracted);
  // Skip wins over Abstracted even when it comes from one side alone.
  EXPECT_EQ(P::combine_results(SemanticResult::Skip, SemanticResult::Abstracted), SemanticResult::Skip);
  EXPECT_EQ(P::combine_results(SemanticResult::Exact, SemanticResult::Exact), SemanticResult::Exact);
}

TEST(Product, PrintsOneNewlineBetweenTheSides) {
  EXPECT_EQ(show(pair(1, 2)), "a1\nb2");
}

TEST(ManagedProduct, PassesEachManagerToItsSide) {
  MP::manager m;
  MP::t v = MP::top(m);
  // From top, the guard leaves 255 & 3 = 3 and the command adds 4, giving 7. The tag is B's
  // Abstracted.
  auto r = MP::apply_command(m, MP::apply_guard(m, v, MP::Guard::from_guard(m, 3)).value,
                             MP::Command::from_command(m, 4));
  EXPECT_EQ(*r.value.first, 7u);
  EXPECT_EQ(r.semantic_result, SemanticResult::Abstracted);
  EXPECT_TRUE(MP::is_bottom(m, MP::bottom(m)));
  EXPECT_TRUE(MP::is_leq(m, MP::bottom(m), v));
  EXPECT_EQ(*MP::join_list(m, {MP::bottom(m), v}).second, 0xffu);
  EXPECT_EQ(*MP::meet(m, v, MP::bottom(m)).first, 0u);
  Formatter f(Formatter::Sink::Buffer);
  // Still prints 255 on both sides, because the guard and command above put their results in new
  // cells and left v alone.
  MP::print(m, f, v);
  f.flush();
  EXPECT_EQ(f.take_buffer(), "a255\nb255");
}

}  // namespace
}  // namespace tally
