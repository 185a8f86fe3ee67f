/*
 * Exercises an abstract domain whose value is either bottom or a linear system of equalities
 * between multisets: an array, its initial contents, or the singleton of an expression. Small
 * helpers build commands and guards, run applies them in sequence, and the result is examined
 * through equal, System::mem or the printed text. Values are shared pointers, so comparing two of
 * them asks for the same cell, not the same contents. The last two parts run the domain beside
 * plain reference versions on random systems and ask for identical columns and coefficients.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "domains/dbm.hpp"
#include "domains/manage.hpp"
#include "domains/multiset.hpp"
#include "foundations/symbol.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

using M = Multiset;
using LE = M::LE;
using E = LE::Expression;
using System = M::System;
static_assert(ManagedLattice<Manage<Multiset>>);

// Names interned in a fixed order (i < j < a < b < x < y < z < t < u) so
// that the printed orders below do not depend on the other tests.
struct Names {
  // Members are initialised in the order of their declaration, so moving one here changes the
  // interning order and with it the expected texts below.
  Symbol i = Symbol::add("i"), j = Symbol::add("j"), a = Symbol::add("a"), b = Symbol::add("b"),
         x = Symbol::add("x"), y = Symbol::add("y"), z = Symbol::add("z"), t = Symbol::add("t"),
         u = Symbol::add("u");
};
// The names are interned at the first call and shared from then on. A test should fetch them here
// rather than call Symbol::add on one of them first, which would intern it out of order.
const Names& n() {
  static Names names;
  return names;
}

E var(Symbol s) { return E::variable(s); }
E num(std::int64_t k) { return E::integer(k); }
E cell(Symbol a, Symbol i) { return E::array(a, var(i)); }
LE::Value lvar(Symbol s) { return LE::Value::variable(s); }
LE::Value lcell(Symbol a, E i) { return LE::Value::array(a, std::move(i)); }
MultisetId single(E e) { return MultisetId::singleton(std::move(e)); }

LE::command assign(LE::Value v, E e) { return LE::command::numerical(std::move(v), std::move(e)); }
// l = r is stated as l - r = 0, so eq(x, x) carries a difference of 0; the test of trivial guards
// depends on this.
LE::Formula eq(E l, E r) { return LE::Formula::make_comparison(LE::Comparison::nul(LE::minus(l, r))); }
LE::Formula geq(E l, E r) { return LE::Formula::make_comparison(LE::Comparison::positive_nul(LE::minus(l, r))); }

std::string show(const M::t& v) {
  Formatter f(Formatter::Sink::Buffer);
  M::print(f, v);
  f.flush();
  return f.take_buffer();
}

// Throws std::bad_variant_access when v holds no system, as for bottom. The reference points into
// the shared value and must not outlive its last holder.
const System::t& sys(const M::t& v) { return std::get<System::t>(*v); }

// Each command works on the result of the one before, and the semantic results are dropped. An
// empty list gives back v itself.
M::t run(M::t v, const std::vector<LE::command>& cs) {
  for (const auto& c : cs) v = M::apply_command(v, c).value;
  return v;
}

// Gives a system with columns but no equations between the singletons. The columns go straight
// into the value returned by top(), so that value must not be shared with anyone else.
M::t tracking(std::vector<E> singletons) {
  M::t v = M::top();
  for (auto& e : singletons) M::system_use(std::get<System::t>(*v), single(e));
  return v;
}

// Equalities that follow from several rows count as well: with x = y and y = z in the system, x
// and z are equal.
bool equal(const M::t& v, const MultisetId& p, const MultisetId& q) {
  return System::equal_in_system(sys(v), p, q);
}

TEST(MultisetIdentificator, OrderAndText) {
  const auto& s = n();
  MultisetId ma = MultisetId::multiset(s.a), a0 = MultisetId::existential(s.a, 0),
             a1 = MultisetId::existential(s.a, 1), mb = MultisetId::multiset(s.b);
  // An array comes before its initial contents, these go by index, then comes the next array, and
  // singletons are last. Neighbours are compared both ways round, so the sign must flip with the
  // operands.
  std::vector<MultisetId> sorted = {ma, a0, a1, mb, single(cell(s.a, s.i)), single(var(s.x))};
  for (std::size_t k = 0; k + 1 < sorted.size(); ++k) {
    EXPECT_LT(MultisetIdentificator::compare(sorted[k], sorted[k + 1]), 0) << k;
    EXPECT_GT(MultisetIdentificator::compare(sorted[k + 1], sorted[k]), 0) << k;
  }
  EXPECT_EQ(MultisetIdentificator::compare(a1, MultisetId::existential(s.a, 1)), 0);
  auto p = [](Formatter& f, const MultisetId& v) { MultisetIdentificator::print(f, v); };
  EXPECT_EQ(sprintf("%a %a %a", p, a1, p, ma, p, single(LE::plus(var(s.x), num(1)))), "a1 a x+1");
  // An array maps to its own symbol, while initial contents and singletons map to a symbol spelled
  // like their printed text. The way back from a scalar name gives the singleton of that variable.
  EXPECT_EQ(MultisetIdentificator::to_symbol(ma), s.a);
  EXPECT_EQ(Symbol::to_string(MultisetIdentificator::to_symbol(a0)), "a0");
  EXPECT_EQ(Symbol::to_string(MultisetIdentificator::to_symbol(single(cell(s.a, s.i)))), "a[i]");
  EXPECT_EQ(MultisetIdentificator::from_symbol(s.x), single(var(s.x)));
}

TEST(Multiset, LatticeBasics) {
  EXPECT_EQ(show(M::top()), "");
  EXPECT_EQ(show(M::bottom()), "BOTTOM");
  EXPECT_TRUE(M::is_bottom(M::bottom()));
  EXPECT_FALSE(M::is_bottom(M::top()));
  EXPECT_TRUE(M::is_leq(M::bottom(), M::top()));
  EXPECT_FALSE(M::is_leq(M::top(), M::bottom()));
  M::t a1 = M::top(), a2 = tracking({var(n().x)});
  EXPECT_EQ(M::widening(a2, a1), a1);  // the second operand itself, even when smaller
  // Written as try and catch rather than EXPECT_THROW so that the message can be compared too;
  // FAIL is reached when nothing is thrown.
  try {
    M::meet(a1, a2);
    FAIL();
  } catch (const NotImplemented& e) {
    EXPECT_EQ(e.message(), "MultisetLattice.meet");
  }
  // A list of one already throws. The empty lists give the neutral elements instead: a value that
  // is not bottom for meet, bottom for join.
  EXPECT_THROW(M::meet_list({a1}), NotImplemented);
  EXPECT_FALSE(M::is_bottom(M::meet_list({})));
  EXPECT_TRUE(M::is_bottom(M::join_list({})));
  EXPECT_TRUE(M::is_bottom(M::join(M::bottom(), M::bottom())));
  M::t j = M::join(M::bottom(), a2);
  EXPECT_NE(j, a2);  // a fresh cell holding a copy
  EXPECT_TRUE(System::mem(single(var(n().x)), sys(j)));
}

TEST(Multiset, ArrayStartsAsPermutationOfItsContents) {
  M::t v = M::top();
  // Using an array for the first time also brings in its initial contents and the row a = a0; a
  // bare top prints nothing because the array is not tracked yet.
  M::system_use(std::get<System::t>(*v), MultisetId::multiset(n().a));
  EXPECT_EQ(show(v), "a = a0");
}

TEST(Multiset, PrintsRowsLastFirstAndSidesInDecreasingOrder) {
  const auto& s = n();
  M::t v = M::top();
  System::t& sy = std::get<System::t>(*v);
  // Each list is a row whose weighted sum is 0: here 2x - y - z = 0, and next -3t + u = 0.
  // Printing puts terms of opposite sign on opposite sides, so no minus sign shows.
  System::add_equation(sy, {{single(var(s.x)), 2}, {single(var(s.y)), -1}, {single(var(s.z)), -1}});
  System::add_equation(sy, {{single(var(s.t)), -3}, {single(var(s.u)), 1}});
  // The pivot -3 of the second row flips the first one.
  EXPECT_EQ(show(v), "u = 3t, z + y = 2x");
}

// Column texts are kept with the columns and with the singletons shared by
// every system: each system prints them as if printed afresh, short or long.
TEST(Multiset, ColumnTextsAreTheSameInEverySystem) {
  const auto& s = n();
  const Symbol longer = Symbol::add(std::string(64, 'q'));
  const std::string q(64, 'q');
  struct Case {
    std::vector<LE::command> commands;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{assign(lcell(s.a, var(s.i)), var(s.x))}, "a[i] = x"},
      {{assign(lcell(s.a, LE::plus(var(s.i), num(1))), var(s.y))}, "a[i+1] = y"},
      {{assign(lvar(s.x), cell(s.a, s.i)), assign(lvar(s.y), var(s.x))}, "y = x, a[i] = y"},
      {{assign(lcell(longer, var(s.i)), var(s.x))}, q + "[i] = x"},
      {{assign(lvar(s.x), E::array(longer, var(s.j)))}, "x = " + q + "[j]"},
  };
  // The second pass prints the same states once the shared singletons may already hold a text from
  // the first, and must give the same result.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      M::t v = run(M::top(), c.commands);
      EXPECT_EQ(show(v), c.text) << "pass " << pass;
      // Another block of columns with the same variables and one more.
      M::t w = M::top();
      System::t& copy = std::get<System::t>(*w);
      copy = System::copy(sys(v));
      // The new column {u} appears in no equation, so the text must stay the same although the
      // system now has one more column.
      System::add_variable(copy, single(var(s.u)));
      EXPECT_EQ(show(w), c.text) << "pass " << pass;
    }
  }
  M::t perm = M::top();
  M::system_use(std::get<System::t>(*perm), MultisetId::multiset(longer));
  EXPECT_EQ(show(perm), q + " = " + q + "0");
}

TEST(Multiset, ArrayWriteOnTopRelatesOnlyTheCell) {
  const auto& s = n();
  // The old content of a[i] was not tracked, so nothing says which value left the array. The link
  // between a and a0 is lost and just the value of the new cell is known.
  M::t v = run(M::top(), {assign(lcell(s.a, var(s.i)), var(s.x))});
  EXPECT_EQ(show(v), "a[i] = x");
}

TEST(Multiset, SwapKeepsThePermutation) {
  const auto& s = n();
  // The value saved in t leaves the array at the first write and returns at the second, while the
  // value of a[j] is first doubled and then overwritten. The two changes cancel, which gives a =
  // a0 again. Without the read into t the value lost by the first write would have no name.
  M::t v = run(M::top(), {assign(lvar(s.t), cell(s.a, s.i)), assign(lcell(s.a, var(s.i)), cell(s.a, s.j)),
                          assign(lcell(s.a, var(s.j)), var(s.t))});
  EXPECT_TRUE(equal(v, MultisetId::multiset(s.a), MultisetId::existential(s.a, 0)));
  EXPECT_TRUE(equal(v, single(cell(s.a, s.j)), single(var(s.t))));
  EXPECT_EQ(show(v), "a[j] = t, a = a0");
}

TEST(Multiset, InvertibleUpdateRenamesTrackedSingletons) {
  const auto& s = n();
  // y = x - 1 and z = x, then x := x + 1: z = x - 1 is kept under the tracked
  // name {x-1}; y = x - 2 has no tracked name and is dropped.
  M::t v = run(M::top(), {assign(lvar(s.y), LE::minus(var(s.x), num(1))), assign(lvar(s.z), var(s.x))});
  EXPECT_TRUE(equal(v, single(var(s.z)), single(var(s.x))));
  // The old x is the new x - 1, so {x} turns into {x-1}, which the first assignment had made a
  // column, and {x-1} turns into {x-2}, which is no column. A new {x} could only come from a
  // tracked {x+1}, hence its absence below.
  v = run(v, {assign(lvar(s.x), LE::plus(var(s.x), num(1)))});
  const MultisetId xm1 = single(LE::minus(var(s.x), num(1)));
  EXPECT_TRUE(equal(v, single(var(s.z)), xm1));
  EXPECT_FALSE(System::mem(single(var(s.x)), sys(v)));
  EXPECT_FALSE(equal(v, single(var(s.y)), xm1));
  EXPECT_EQ(show(v), "z = x-1");
  // Without a tracked {x - 1}, {x} is dropped.
  M::t w = run(tracking({var(s.x), var(s.y)}), {assign(lvar(s.y), var(s.x)), assign(lvar(s.x), LE::plus(var(s.x), num(1)))});
  EXPECT_EQ(System::variables(sys(w)), std::vector<MultisetId>{single(var(s.y))});
}

TEST(Multiset, NonInvertibleUpdateForgetsWhatMentionsTheVariable) {
  const auto& s = n();
  M::t v = run(M::top(), {assign(lvar(s.y), var(s.x)), assign(lvar(s.z), LE::plus(var(s.x), num(2))),
                          assign(lvar(s.u), var(s.t))});
  // x occurs twice in x + x * y, so it cannot be solved for.
  v = run(v, {assign(lvar(s.x), LE::plus(var(s.x), E::mul(var(s.x), var(s.y))))});
  EXPECT_FALSE(equal(v, single(var(s.y)), single(var(s.x))));
  EXPECT_FALSE(equal(v, single(var(s.z)), single(LE::plus(var(s.x), num(2)))));
  // Neither side of u = t mentions x, so this row outlives the update, while the partners of {y}
  // and {z} do mention it.
  EXPECT_TRUE(equal(v, single(var(s.u)), single(var(s.t))));
  EXPECT_EQ(show(v), "u = t");
}

TEST(Multiset, AssignmentOfAnotherVariable) {
  const auto& s = n();
  M::t v = run(M::top(), {assign(lvar(s.y), var(s.x)), assign(lvar(s.z), var(s.y))});
  EXPECT_TRUE(equal(v, single(var(s.z)), single(var(s.x))));
  // z = x was known by way of y. Forgetting the old y must first combine the rows so that z = x
  // stays without it.
  v = run(v, {assign(lvar(s.y), num(3))});
  EXPECT_TRUE(equal(v, single(var(s.z)), single(var(s.x))));
  EXPECT_TRUE(equal(v, single(var(s.y)), single(num(3))));
  EXPECT_FALSE(equal(v, single(var(s.y)), single(var(s.x))));
  // x := x leaves a fresh copy with the same contents.
  auto r = M::apply_command(v, assign(lvar(s.x), var(s.x)));
  EXPECT_NE(r.value, v);
  EXPECT_EQ(show(r.value), show(v));
  EXPECT_EQ(r.semantic_result, SemanticResult::Exact);
}

TEST(Multiset, GuardsOnEqualities) {
  const auto& s = n();
  M::t v = tracking({var(s.x), var(s.y)});
  auto r = M::apply_guard(v, eq(var(s.x), var(s.y)));
  EXPECT_EQ(show(r.value), "y = x");
  EXPECT_EQ(r.semantic_result, SemanticResult::Exact);
  EXPECT_EQ(show(v), "");  // the input is not changed

  auto g = M::apply_guard(v, geq(var(s.x), var(s.y)));
  // The same cell comes back, not a copy: an inequality cannot be expressed by the system, which
  // Abstracted reports to the caller.
  EXPECT_EQ(g.value, v);
  EXPECT_EQ(g.semantic_result, SemanticResult::Abstracted);
  auto t = M::apply_guard(v, LE::Formula::make_true());
  EXPECT_EQ(t.value, v);
  EXPECT_EQ(t.semantic_result, SemanticResult::Exact);
  EXPECT_TRUE(M::is_bottom(M::apply_guard(v, LE::Formula::make_false()).value));
  M::t bot = M::bottom();
  // Bottom passes through guards and commands as the very same value.
  EXPECT_EQ(M::apply_guard(bot, eq(var(s.x), var(s.y))).value, bot);
  EXPECT_EQ(M::apply_command(bot, assign(lvar(s.x), num(1))).value, bot);

  M::t w = tracking({var(s.x), var(s.y), var(s.z)});
  // The equality is applied and the inequality is dropped, and the conjunction as a whole reports
  // the weaker of the two results.
  auto both = M::apply_guard(w, LE::Formula::make_and(eq(var(s.x), var(s.y)), geq(var(s.y), var(s.z))));
  EXPECT_EQ(show(both.value), "y = x");
  EXPECT_EQ(both.semantic_result, SemanticResult::Abstracted);
  auto seq = M::apply_guard(w, LE::Formula::make_and(eq(var(s.x), var(s.y)), eq(var(s.y), var(s.z))));
  EXPECT_TRUE(equal(seq.value, single(var(s.x)), single(var(s.z))));
  // Each branch is applied on its own and the results are joined. x = y holds in the first branch
  // but not in the second, so it is gone. The result is still Exact, since each branch was.
  auto either = M::apply_guard(w, LE::Formula::make_or(eq(var(s.x), var(s.y)), eq(var(s.x), var(s.z))));
  EXPECT_FALSE(equal(either.value, single(var(s.x)), single(var(s.y))));
  EXPECT_EQ(either.semantic_result, SemanticResult::Exact);
}

TEST(Multiset, GuardRestoresEqualCells) {
  const auto& s = n();
  // i = j makes the tracked cells a[i] and a[j] equal.
  M::t v = tracking({cell(s.a, s.i), cell(s.a, s.j), var(s.i), var(s.j)});
  // No row relates the two cells beforehand. The difference i - j added to the subscript j gives
  // i, and as {a[i]} is a column too, the guard can equate the cells.
  auto r = M::apply_guard(v, eq(var(s.i), var(s.j)));
  EXPECT_TRUE(equal(r.value, single(cell(s.a, s.i)), single(cell(s.a, s.j))));
}

TEST(Multiset, JoinKeepsCommonEquationsAndExtendsItsOperands) {
  const auto& s = n();
  M::t v1 = run(M::top(), {assign(lvar(s.y), var(s.x)), assign(lvar(s.z), var(s.x))});
  M::t v2 = run(M::top(), {assign(lvar(s.y), var(s.x))});
  // Both sides need the same columns before they can be compared, and the join adds the missing
  // ones to the operands themselves. z = x holds on one side alone and is lost; y = x holds on
  // both and stays.
  M::t j = M::join(v1, v2);
  EXPECT_TRUE(equal(j, single(var(s.y)), single(var(s.x))));
  EXPECT_FALSE(equal(j, single(var(s.z)), single(var(s.x))));
  EXPECT_TRUE(System::mem(single(var(s.z)), sys(v2)));  // v2 gained {z}
  // A write to a keeps a = a0 on one side; the other side gains a = a0.
  M::t w1 = run(M::top(), {assign(lvar(s.t), cell(s.a, s.i)), assign(lcell(s.a, var(s.i)), var(s.t))});
  M::t w2 = M::top();
  M::t k = M::join(w1, w2);
  EXPECT_EQ(show(w2), "a = a0");
  EXPECT_TRUE(equal(k, MultisetId::multiset(s.a), MultisetId::existential(s.a, 0)));
  // The join must lie above both operands, also after they were extended.
  EXPECT_TRUE(M::is_leq(w1, k));
  EXPECT_TRUE(M::is_leq(w2, k));
}

TEST(Multiset, AssignmentErrors) {
  M::t v = M::top();
  try {
    M::apply_command(v, assign(LE::Value::unknown(), num(1)));
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), "Unknown cannot be the left part of an assignment");
  }
  try {
    M::apply_command(v, assign(LE::Value::constant(Const::integer(1)), num(2)));
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), "Constants cannot be the left part of an assignment");
  }
  // An assignment of a boolean is ignored: the same cell comes back, and Skip tells the caller
  // that nothing was interpreted.
  auto b = M::apply_command(v, LE::command::boolean(lvar(n().x), LE::Formula::make_true()));
  EXPECT_EQ(b.value, v);
  EXPECT_EQ(b.semantic_result, SemanticResult::Skip);
}

// "?" is a fresh value at each evaluation.
TEST(MultisetSoundness, UnknownRelatesNothing) {
  const auto& s = n();
  // Were {?} an ordinary column, both x and y would be equated with it and x = y would follow,
  // although the two evaluations may differ.
  M::t v = run(M::top(), {assign(lvar(s.x), E::unknown()), assign(lvar(s.y), E::unknown())});
  EXPECT_FALSE(equal(v, single(var(s.x)), single(var(s.y))));
  EXPECT_EQ(show(v), "");
  // An unknown source forgets {x} and what mentions x.
  M::t w = run(M::top(), {assign(lvar(s.y), var(s.x)), assign(lvar(s.x), LE::plus(var(s.x), E::unknown()))});
  EXPECT_EQ(show(w), "");
  // An unknown subscript is unknown too.
  M::t c = run(M::top(), {assign(lvar(s.x), E::array(s.b, E::unknown())), assign(lvar(s.y), E::array(s.b, E::unknown()))});
  EXPECT_FALSE(equal(c, single(var(s.y)), single(var(s.x))));
  EXPECT_EQ(show(c), "");
  // The same rule for written cells: two unknown values stored at i and j must not make the cells
  // equal.
  M::t d = run(M::top(), {assign(lcell(s.a, var(s.i)), E::unknown()), assign(lcell(s.a, var(s.j)), E::unknown())});
  EXPECT_FALSE(equal(d, single(cell(s.a, s.i)), single(cell(s.a, s.j))));
  // A guard over "?" is not interpreted.
  M::t g = tracking({var(s.x)});
  for (const E& other : {E::unknown(), E::array(s.b, E::unknown())}) {
    auto r = M::apply_guard(g, eq(var(s.x), other));
    EXPECT_EQ(r.value, g);
    EXPECT_EQ(r.semantic_result, SemanticResult::Abstracted);
  }
}

TEST(MultisetSoundness, UnknownArrayWriteLosesThePermutation) {
  const auto& s = n();
  M::t v = run(M::top(), {assign(lvar(s.x), cell(s.a, s.j)), assign(lcell(s.a, var(s.i)), E::unknown())});
  // The array stays as a column without an equation, and this is how the loss is recorded. Were
  // the column absent, a = a0 would be taken as holding implicitly.
  EXPECT_TRUE(System::mem(MultisetId::multiset(s.a), sys(v)));
  EXPECT_FALSE(equal(v, MultisetId::multiset(s.a), MultisetId::existential(s.a, 0)));
  EXPECT_FALSE(equal(v, single(cell(s.a, s.j)), single(var(s.x))));
  EXPECT_EQ(show(v), "");
  // A later write does not bring a = a0 back.
  v = run(v, {assign(lcell(s.a, var(s.i)), var(s.x))});
  EXPECT_FALSE(equal(v, MultisetId::multiset(s.a), MultisetId::existential(s.a, 0)));
}

TEST(MultisetSoundness, CellWithUnknownSubscriptIsNotCopiedOntoItself) {
  const auto& s = n();
  // a[?] := a[?] reads one unknown cell and writes another: a permutation
  // no longer holds.
  const E any = E::unknown();
  M::t v = M::top();
  // Puts a = a0 into the system first, so that the check below sees the write remove it.
  M::system_use(std::get<System::t>(*v), MultisetId::multiset(s.a));
  v = run(v, {assign(lcell(s.a, any), E::array(s.a, any))});
  EXPECT_FALSE(equal(v, MultisetId::multiset(s.a), MultisetId::existential(s.a, 0)));
}

TEST(MultisetSoundness, ArrayWriteForgetsEverySingletonMentioningTheArray) {
  const auto& s = n();
  // a[i] := a[i] + 1 must not state a[i] = a[i] + 1.
  const E inc = LE::plus(cell(s.a, s.i), num(1));
  // x = b[a[j]] mentions a inside a subscript. The write at i may change a[j] when i = j, so this
  // equation has to go too, even though b is not written.
  M::t v = run(M::top(), {assign(lvar(s.x), E::array(s.b, cell(s.a, s.j))), assign(lcell(s.a, var(s.i)), inc)});
  EXPECT_FALSE(equal(v, single(inc), single(cell(s.a, s.i))));
  EXPECT_FALSE(equal(v, single(var(s.x)), single(E::array(s.b, cell(s.a, s.j)))));
  EXPECT_EQ(show(v), "");
  // A plain cell of a as the source is kept and equated with the new cell.
  M::t w = run(M::top(), {assign(lcell(s.a, var(s.i)), cell(s.a, s.j))});
  EXPECT_TRUE(equal(w, single(cell(s.a, s.i)), single(cell(s.a, s.j))));
  // The source is a cell of a, but the old content of a[i] was never tracked, so the permutation
  // is lost all the same.
  EXPECT_TRUE(equal(w, MultisetId::multiset(s.a), MultisetId::existential(s.a, 0)) == false);
}

TEST(MultisetSoundness, TrivialGuardStatesNothing) {
  const auto& s = n();
  M::t v = run(tracking({var(s.x), var(s.y)}), {assign(lvar(s.y), var(s.x))});
  const std::string before = show(v);
  // x = x and 1 = 1 compare a difference of 0.
  for (const LE::Formula& g : {eq(var(s.x), var(s.x)), eq(num(1), num(1))}) {
    auto r = M::apply_guard(v, g);
    EXPECT_EQ(show(r.value), before);
    EXPECT_TRUE(System::mem(single(var(s.x)), sys(r.value)));
    // The single row is y = x from the assignment. A difference of 0 shifts each singleton onto
    // itself and must not leave a row or drop a column.
    EXPECT_EQ(System::row_count(sys(r.value)), 1u);
  }
}

TEST(MultisetSoundness, InclusionSeesTheImplicitPermutation) {
  const auto& s = n();
  M::t unchanged = M::top();  // a = a0 implicitly
  M::t lost = run(M::top(), {assign(lcell(s.a, var(s.i)), E::unknown())});
  // The first value carries a = a0 implicitly, while the second tracks a with no equation and so
  // allows any contents. The one is therefore below the other, but not the reverse.
  EXPECT_TRUE(M::is_leq(unchanged, lost));
  EXPECT_FALSE(M::is_leq(lost, unchanged));
  // So top is not the greatest value, and an analysis may not give up to it.
  static_assert(!top_is_greatest<Manage<Multiset>>);
  static_assert(top_is_greatest<Manage<Dbm>>);
  // Both operands are left as they were.
  EXPECT_EQ(show(unchanged), "");
  EXPECT_FALSE(System::mem(MultisetId::multiset(s.a), sys(unchanged)));
  M::t kept = run(M::top(), {assign(lvar(s.t), cell(s.a, s.i)), assign(lcell(s.a, var(s.i)), var(s.t))});
  const std::string text = show(kept);
  // The value kept has an explicit a = a0 and its right-hand side has it implicitly, so the
  // inclusion holds without changing either.
  EXPECT_TRUE(M::is_leq(kept, unchanged));
  EXPECT_EQ(show(kept), text);
}

TEST(MultisetSoundness, FreshNamesNeverMeetProgramNames) {
  const auto& s = n();
  const Symbol xt = Symbol::add("x_temp"), xs = Symbol::add("x_to_solve");
  // These program names resemble the helper names an update of x needs. If they clashed, the
  // update x := x + 1 would rename or drop the equations of two unrelated variables.
  M::t v = run(M::top(), {assign(lvar(xt), var(s.y)), assign(lvar(xs), var(s.z)), assign(lvar(s.u), var(s.x))});
  v = run(v, {assign(lvar(s.x), LE::plus(var(s.x), num(1)))});
  EXPECT_TRUE(equal(v, single(var(xt)), single(var(s.y))));
  EXPECT_TRUE(equal(v, single(var(xs)), single(var(s.z))));
  // No {x-1} was tracked, so {x} has no new name; it disappears and takes u = x with it.
  EXPECT_FALSE(System::mem(single(var(s.x)), sys(v)));
  EXPECT_EQ(show(v), "x_to_solve = z, x_temp = y");
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

// The look-ups of shifted singletons as they are described, one lookup per
// candidate: the domain skips most candidates (by the symbols of the
// subscripts, the lengths of sums and an additive hash), and must add the
// same equalities in the same order.
void plain_restore_equation(System::t& s, const E& e, std::optional<Symbol> array) {
  // Equates each tracked cell with the cell whose subscript is larger by e, if that one is tracked
  // as well. With e = 1, a[i] is paired with a[i+1]. If array is set, cells of other arrays are
  // passed over.
  for (const MultisetId& v : System::variables(s)) {
    if (!v.is_singleton()) continue;
    const LE::Value* c = v.expression().as_value();
    if (!c || !c->is_array() || (array && c->name() != *array)) continue;
    MultisetId shifted = single(E::array(c->name(), LE::plus(e, c->index())));
    // The lookup comes first so that no new column is made: the shift relates existing singletons
    // and nothing else.
    if (System::mem(shifted, s)) System::add_equality(s, v, shifted);
  }
}

// Takes e as an expression known to be 0, so v and v + e have the same value. For e = x - y the
// singleton {y} shifts to {x}, and the two are equated. The cells follow after the plain
// singletons, in the order the comparison of the matrices expects.
void plain_apply_equation(System::t& s, const E& e) {
  for (const MultisetId& v : System::variables(s)) {
    if (!v.is_singleton()) continue;
    MultisetId shifted = single(LE::plus(e, v.expression()));
    if (System::mem(shifted, s)) System::add_equality(s, v, shifted);
  }
  plain_restore_equation(s, e, std::nullopt);
}

// Turns the equations of the system into shifts for subscripts. A pair for which M::equation gives
// no difference is skipped; any other is passed on, limited to one array if one is named.
void plain_restore_equations(System::t& s, std::optional<Symbol> array) {
  for (const auto& [w1, w2] : System::equations(s))
    if (auto d = M::equation(w1, w2)) plain_restore_equation(s, *d, array);
}

// Copies the coefficients into nested vectors, so that two systems can be compared entry by entry.
// The columns must be compared separately, since the numbers do not say which singleton they
// belong to.
std::vector<std::vector<System::Coef>> rows_of(const System::t& s) {
  std::vector<std::vector<System::Coef>> out(s.matrix.row_count());
  for (std::size_t i = 0; i < s.matrix.row_count(); ++i)
    for (std::size_t j = 0; j < s.matrix.column_count(); ++j) out[i].push_back(s.matrix.get(i, j));
  return out;
}

TEST(Multiset, ShiftedSingletonsAreThoseOfOneLookupPerCandidate) {
  const auto& s = n();
  // A constant seed and a plain remainder make the rounds repeatable: the standard fixes the
  // output of mt19937, but not that of its distributions.
  std::mt19937 gen(77);
  // Gives 0 to k - 1, so k must be positive.
  auto below = [&](int k) { return static_cast<int>(gen() % static_cast<unsigned>(k)); };
  const std::vector<Symbol> scalars = {s.i, s.j, s.x, s.y};
  auto scalar = [&] { return var(scalars[static_cast<std::size_t>(below(4))]); };
  // Subscripts and singletons of the shapes programs give: offsets, sums,
  // multiples, constants, "?" now and then.
  auto subscript = [&]() -> E {
    switch (below(6)) {
      case 0: return scalar();
      case 1: return LE::plus(scalar(), num(below(5) - 2));
      case 2: return LE::plus(scalar(), scalar());
      case 3: return LE::minus(scalar(), scalar());
      case 4: return num(below(4));
      // One in six of these draws is "?", which makes it one subscript in thirty-six.
      default: return below(6) == 0 ? E::unknown() : LE::plus(scalar(), scalar());
    }
  };
  auto singleton = [&]() -> E {
    switch (below(5)) {
      case 0: return scalar();
      // The array a is drawn twice as often as b, and the next case uses a alone, so that cells of
      // the same array meet often enough for a shift to hit a tracked one.
      case 1: return E::array(below(3) ? s.a : s.b, subscript());
      case 2: return E::array(s.a, subscript());
      case 3: return LE::plus(scalar(), num(below(3) - 1));
      default: return below(2) ? num(below(3)) : LE::plus(scalar(), scalar());
    }
  };
  for (int round = 0; round < 1000; ++round) {
    System::t sy = System::empty();
    std::vector<E> exprs;
    // The count is drawn once, in the initialiser, and lies between 4 and 13. Drawing it in the
    // condition would change the bound at each step. The same singleton may come up twice, in
    // which case exprs holds it twice.
    for (int k = 0, m = 4 + below(10); k < m; ++k) {
      exprs.push_back(singleton());
      M::system_use(sy, single(exprs.back()));
    }
    if (below(3) == 0) M::system_use(sy, MultisetId::multiset(s.a));
    // Adds up to four equalities between drawn singletons; both sides may be the same one.
    for (int k = 0, m = below(5); k < m; ++k)
      System::add_equality(sy, single(exprs[static_cast<std::size_t>(below(static_cast<int>(exprs.size())))]),
                           single(exprs[static_cast<std::size_t>(below(static_cast<int>(exprs.size())))]));
    // The equation: a difference of two singletons, an offset or a scalar.
    E e = below(3) ? LE::minus(exprs[static_cast<std::size_t>(below(static_cast<int>(exprs.size())))],
                               exprs[static_cast<std::size_t>(below(static_cast<int>(exprs.size())))])
                   : (below(2) ? num(below(5) - 2) : LE::minus(scalar(), scalar()));
    // Both versions change the system they are given, so each gets its own copy of the same start.
    System::t a1 = System::copy(sy), a2 = System::copy(sy);
    M::apply_equation(a1, e);
    plain_apply_equation(a2, e);
    // The columns are compared before the rows, because equal coefficients mean the same equations
    // only over equal columns.
    ASSERT_EQ(System::variables(a1), System::variables(a2)) << round;
    ASSERT_EQ(rows_of(a1), rows_of(a2)) << round;
    // The first turn looks at cells of any array, the second at those of a alone.
    for (std::optional<Symbol> array : {std::optional<Symbol>{}, std::optional<Symbol>{s.a}}) {
      // Both copies are taken from a1, so a difference found below comes from restoring the
      // equations and not from the step before.
      System::t r1 = System::copy(a1), r2 = System::copy(a1);
      // Often an equality between scalars, which relates cells.
      if (below(3)) {
        // Half the time the two scalars are related directly, otherwise with an offset of 1, which
        // relates cells such as a[i] and a[j+1].
        const E p = scalar(), q = below(2) ? scalar() : LE::plus(scalar(), num(1));
        System::add_equality(r1, single(p), single(q));
        System::add_equality(r2, single(p), single(q));
      }
      M::restore_equations(r1, array);
      plain_restore_equations(r2, array);
      ASSERT_EQ(rows_of(r1), rows_of(r2)) << round;
    }
  }
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

// x := e with x in e, as described: the two passes of renames, one column
// at a time, then the normalisation. The domain does the renames at once.
System::t plain_invertible(System::t s, Symbol x, const E& source) {
  const std::string& name = Symbol::to_string(x);
  const E vx = E::variable(x);
  // The helper names contain a '#', unlike the program names x_temp and x_to_solve tried above.
  const Symbol xs = Symbol::add(name + "#to_solve");
  E r = vx;
  try {
    // Solves for the old value in terms of the new one. For x := x + 1 the old x is replaced by
    // the helper, and helper + 1 - x = 0 gives r = x - 1.
    r = LE::solve(LE::minus(LE::substitute_term(source, vx, E::variable(xs)), vx), LE::Value::variable(xs));
  } catch (const ExitError&) {
    return s;  // not used with such updates
  }
  const E temp = E::variable(Symbol::add(name + "#temp"));
  // The list is copied before any rename. It drives the first pass and later decides which new
  // names are kept.
  const std::vector<MultisetId> before = System::variables(s);
  for (const MultisetId& v : before) {
    if (!v.is_singleton()) continue;
    // The first pass moves the old x out of the way. Renaming {x} straight to {x-1} would run into
    // a tracked {x-1} that still waits for its own rename.
    E e = LE::substitute_term(v.expression(), vx, temp);
    if (!(e == v.expression())) System::rename_variable(s, v, single(std::move(e)));
  }
  for (const MultisetId& v : System::variables(s)) {
    if (!v.is_singleton()) continue;
    E e = LE::substitute_term(v.expression(), temp, r);
    if (e == v.expression()) continue;
    MultisetId renamed = single(std::move(e));
    // A singleton keeps its equations when its new name was tracked before the update, otherwise
    // it is eliminated. With {x} and {x-1} tracked and x := x + 1, the first becomes {x-1} and the
    // second, now {x-2}, is removed.
    if (std::find(before.begin(), before.end(), renamed) != before.end()) System::rename_variable(s, v, renamed);
    else System::remove_variable(s, v);
  }
  System::normalize(s);
  return s;
}

TEST(Multiset, InvertibleUpdatesRenameAsOneColumnAtATime) {
  const auto& s = n();
  std::mt19937 gen(31337);
  auto below = [&](int k) { return static_cast<int>(gen() % static_cast<unsigned>(k)); };
  const std::vector<Symbol> scalars = {s.i, s.j, s.x, s.y};
  auto scalar = [&] { return var(scalars[static_cast<std::size_t>(below(4))]); };
  // Offsets from -2 to 2 and few scalars make it likely that a renamed singleton meets a name
  // already tracked, so that both outcomes of the second pass occur. No "?" is drawn here.
  auto singleton = [&]() -> E {
    switch (below(6)) {
      case 0: return scalar();
      case 1: return E::array(s.a, LE::plus(scalar(), num(below(5) - 2)));
      case 2: return E::array(below(2) ? s.a : s.b, scalar());
      case 3: return LE::plus(scalar(), num(below(5) - 2));
      case 4: return LE::plus(scalar(), scalar());
      default: return below(2) ? num(below(3)) : LE::minus(scalar(), scalar());
    }
  };
  for (int round = 0; round < 600; ++round) {
    System::t sy = System::empty();
    std::vector<E> exprs;
    // Between 3 and 14 singletons, possibly with repeats.
    for (int k = 0, m = 3 + below(12); k < m; ++k) {
      exprs.push_back(singleton());
      M::system_use(sy, single(exprs.back()));
    }
    if (below(2)) M::system_use(sy, MultisetId::multiset(s.a));
    for (int k = 0, m = below(6); k < m; ++k)
      System::add_equality(sy, single(exprs[static_cast<std::size_t>(below(static_cast<int>(exprs.size())))]),
                           single(exprs[static_cast<std::size_t>(below(static_cast<int>(exprs.size())))]));
    // x := x + c, x := x + y, x := c - x, x := x - y + c.
    const Symbol x = scalars[static_cast<std::size_t>(below(4))];
    const E y = scalar(), c = num(below(5) - 2);
    // This default also serves the cases below that draw y equal to x.
    E source = LE::plus(var(x), c);
    switch (below(4)) {
      case 0: break;
      case 1:
        // With y equal to x the sum would be x + x, not one of the listed shapes; the last case
        // would cancel x altogether and leave a source that does not mention it.
        if (!(y == var(x))) source = LE::plus(var(x), y);
        break;
      // Here the old value is c - x as well, so the same formula leads back.
      case 2: source = LE::minus(c, var(x)); break;
      default:
        if (!(y == var(x))) source = LE::plus(LE::minus(var(x), y), c);
    }
    // Happens when c is 0. There is nothing to rename in x := x, so the round is skipped.
    if (source == var(x)) continue;
    const System::t expected = plain_invertible(System::copy(sy), x, source);
    // The command takes a shared value, so a copy of the system is wrapped in a new one. The
    // reference version worked on its own copy, so both start from the same columns and rows.
    const M::t got = M::apply_command(std::make_shared<M::val_t>(System::copy(sy)), assign(lvar(x), source)).value;
    ASSERT_EQ(System::variables(sys(got)), System::variables(expected)) << round;
    ASSERT_EQ(rows_of(sys(got)), rows_of(expected)) << round;
  }
}

}  // namespace
}  // namespace tally
