/*
 * Checks an integer linear-equation domain, in which a system is a matrix with one column for each
 * variable, sorted by number, and one row for each equation whose weighted sum is zero. Small
 * cases pin down exact rows, including their order and signs, since later eliminations depend on
 * both. The random tests then feed the same rows to the domain and to a plain textbook elimination
 * over vectors, and require identical matrices after each step. The plain version throws its own
 * exception when a coefficient leaves 64 bits, and the growing and mixed-variable tests end the
 * round there. All generators have fixed seeds, so a failing round can be replayed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "domains/linear_system.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

// Variables named by small integers, ordered by their number.
struct NumVar {
  using t = int;
  static int compare(int a, int b) { return a - b; }
  // Numbers outside 0 to 4 print as "v" and the number, so variable 9 shows as v9.
  static void print(Formatter& f, int v) {
    static const char* names[] = {"x", "y", "z", "u", "w"};
    fprintf(f, "%s", v >= 0 && v < 5 ? std::string(names[v]) : "v" + std::to_string(v));
  }
};

using Sys = StandardLinearSystem<NumVar>;
// Fails the build, not a test, when the system stops meeting the concept.
static_assert(LinearSystem<Sys>);
using Rows = std::vector<std::vector<std::int64_t>>;
constexpr int x = 0, y = 1, z = 2, u = 3;

// Copies the matrix cell by cell in column order without reducing it or fixing signs, so a
// comparison with it also fails on a swapped or negated row.
Rows rows_of(const Sys::t& s) {
  Rows out;
  for (std::size_t i = 0; i < s.matrix.row_count(); ++i) {
    out.emplace_back();
    for (std::size_t j = 0; j < s.matrix.column_count(); ++j) out.back().push_back(s.matrix.get(i, j));
  }
  return out;
}

std::string show(const Sys::t& s) {
  Formatter f(Formatter::Sink::Buffer);
  Sys::print(f, s);
  f.flush();
  return f.take_buffer();
}

// Each pair (a, b) adds the equation a - b = 0 in the order given, so {x, y} alone yields the row
// {1, -1}.
Sys::t system(std::initializer_list<std::pair<int, int>> equalities) {
  Sys::t s = Sys::empty();
  for (auto [a, b] : equalities) Sys::add_equality(s, a, b);
  return s;
}

TEST(LinearSystem, EqualitiesChainToReducedRows) {
  // The rows start as {1, -1, 0} and {0, 1, -1}. Clearing y from the first adds the second to it
  // and gives {1, 0, -1}, so x is tied to z directly.
  Sys::t s = system({{x, y}, {y, z}});
  EXPECT_EQ(rows_of(s), (Rows{{1, 0, -1}, {0, 1, -1}}));
  auto eqs = Sys::equations(s);
  ASSERT_EQ(eqs.size(), 2u);
  // The pairs come out last row first, hence y = z before x = z.
  EXPECT_EQ(eqs[0], std::make_pair(y, z));
  EXPECT_EQ(eqs[1], std::make_pair(x, z));
  EXPECT_TRUE(Sys::equal_in_system(s, x, z));
  // u has no column here, and an absent variable equals no other one.
  EXPECT_FALSE(Sys::equal_in_system(s, x, u));
  EXPECT_EQ(Sys::variables(s), (std::vector<int>{x, y, z}));
  EXPECT_EQ(Sys::row_count(s), 2u);  // equal_in_system works on a copy
}

TEST(LinearSystem, RepeatedAndSelfEqualitiesAddNoRow) {
  Sys::t s = system({{x, y}, {x, y}});
  EXPECT_EQ(rows_of(s), (Rows{{1, -1}}));
  // A variable listed twice sums its coefficients: t - t = 0 states nothing.
  Sys::add_equality(s, z, z);
  // z gains a column even though its equation is trivial and leaves no row.
  EXPECT_EQ(rows_of(s), (Rows{{1, -1, 0}}));
  EXPECT_TRUE(Sys::mem(z, s));
  // A variable equals itself even when the system has never seen it.
  EXPECT_TRUE(Sys::equal_in_system(s, u, u));
}

TEST(LinearSystem, NormalizeFlipsRowsByNegativePivots) {
  Sys::t s = Sys::empty();
  Sys::add_equation(s, {{x, -1}, {y, 1}});
  // A lone row keeps the sign it was given; a negative pivot is not flipped on entry.
  EXPECT_EQ(rows_of(s), (Rows{{-1, 1}}));
  Sys::add_equality(s, y, z);
  // Row 1 is multiplied by the pivot -1 of column x, then combined.
  EXPECT_EQ(rows_of(s), (Rows{{1, 0, -1}, {0, -1, 1}}));
  // Each pivot multiplies all the other rows, so signs may change on a system that is already
  // reduced. Here pivot 1 of x leaves row 2 alone, then pivot -1 of y turns {1, 0, -1} into {-1,
  // 0, 1}. In the next call pivot -1 of x flips row 2 instead. Both matrices state the same
  // equations.
  Sys::normalize(s);
  EXPECT_EQ(rows_of(s), (Rows{{-1, 0, 1}, {0, -1, 1}}));
  Sys::normalize(s);
  EXPECT_EQ(rows_of(s), (Rows{{-1, 0, 1}, {0, 1, -1}}));
}

TEST(LinearSystem, RowsArePrimitive) {
  Sys::t s = Sys::empty();
  Sys::add_equation(s, {{x, 4}, {y, -6}});
  EXPECT_EQ(rows_of(s), (Rows{{2, -3}}));
  // An equation with only zero coefficients states nothing and must not leave a zero row.
  Sys::add_equation(s, {{x, 0}, {y, 0}});
  EXPECT_EQ(rows_of(s), (Rows{{2, -3}}));
}

TEST(LinearSystem, ForgetKeepsEquationsWithoutTheVariable) {
  Sys::t s = system({{x, y}, {y, z}});
  Sys::forget_variable(s, y);
  ASSERT_EQ(Sys::row_count(s), 1u);
  // What remains is x = z, up to sign: the checks accept {1, 0, -1} as well as its negation. The
  // column of y stays, filled with zeros.
  auto r = rows_of(s)[0];
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(r[0], -r[2]);
  EXPECT_NE(r[0], 0);
  EXPECT_TRUE(Sys::mem(y, s));
  // Forgetting an absent variable adds it as a zero column.
  Sys::forget_variable(s, u);
  EXPECT_EQ(Sys::variables(s), (std::vector<int>{x, y, z, u}));
  EXPECT_EQ(Sys::row_count(s), 1u);
}

TEST(LinearSystem, ForgetIsExactWithoutNormalizing) {
  // {x = 2z, y = z}: eliminating z multiplies the row above by z's coefficient.
  Sys::t s = Sys::empty();
  Sys::add_equation(s, {{x, 1}, {z, -2}});
  Sys::add_equation(s, {{y, 1}, {z, -1}});
  EXPECT_EQ(rows_of(s), (Rows{{1, 0, -2}, {0, 1, -1}}));
  // The last row containing z, {0, 1, -1}, serves as pivot and is dropped. The other row becomes 2
  // * {0, 1, -1} - {1, 0, -2} = {-1, 2, 0}, that is x = 2y.
  Sys::forget_variable(s, z);
  EXPECT_EQ(rows_of(s), (Rows{{-1, 2, 0}}));
}

TEST(LinearSystem, AddAndRemoveVariablesKeepColumnsSorted) {
  Sys::t s = system({{x, z}});
  Sys::add_variable(s, y);
  EXPECT_EQ(rows_of(s), (Rows{{1, 0, -1}}));
  EXPECT_EQ(Sys::variables(s), (std::vector<int>{x, y, z}));
  // The exception is caught by hand because the message is checked too; FAIL is reached only if
  // nothing was thrown.
  try {
    Sys::add_variable(s, y);
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), "attempt to add to a linear system a variable already present");
  }
  // Removing a variable drops its column and also what is known through it: x = z was the only
  // equation, so no row is left.
  Sys::remove_variable(s, z);
  EXPECT_EQ(Sys::variables(s), (std::vector<int>{x, y}));
  EXPECT_EQ(Sys::row_count(s), 0u);
  try {
    Sys::remove_variable(s, u);
    FAIL();
  } catch (const InvalidArgument& e) {
    EXPECT_EQ(e.message(), "attempt to remove from a linear system an unknown variable");
  }
}

// Variables added at once land where adding them one at a time puts them,
// the rows unchanged, and a reduced system stays one.
TEST(LinearSystem, AddingVariablesAtOnceIsAddingThemInTurn) {
  std::mt19937 gen(99);
  for (int round = 0; round < 200; ++round) {
    Sys::t s = Sys::empty();
    std::vector<int> absent;
    for (int v = 0; v < 12; ++v) {
      if (gen() % 2) Sys::add_variable(s, v);
      else absent.push_back(v);
    }
    for (int k = 0; k < 3 && Sys::variables(s).size() > 1; ++k) {
      const auto vars = Sys::variables(s);
      // Both picks may be the same variable, which adds no row.
      Sys::add_equality(s, vars[gen() % vars.size()], vars[gen() % vars.size()]);
    }
    std::vector<int> add;
    for (int v : absent)
      if (gen() % 2) add.push_back(v);
    Sys::t one = Sys::copy(s), all = Sys::copy(s);
    for (int v : add) Sys::add_variable(one, v);
    Sys::add_variables(all, add);
    ASSERT_EQ(Sys::variables(all), Sys::variables(one)) << round;
    ASSERT_EQ(rows_of(all), rows_of(one)) << round;
    // Comparing again after a normalization shows that both systems also behave alike under
    // further elimination.
    Sys::normalize(one);
    Sys::normalize(all);
    ASSERT_EQ(rows_of(all), rows_of(one)) << round;
  }
  Sys::t s = system({{x, z}});
  // One variable already present, here z, is enough to reject the list, although y is new.
  EXPECT_THROW(Sys::add_variables(s, {y, z}), InvalidArgument);
}

TEST(LinearSystem, RenameMovesTheColumn) {
  Sys::t s = Sys::empty();
  Sys::add_equation(s, {{x, 1}, {y, 2}, {z, 3}});
  Sys::rename_variable(s, x, u);  // x's column goes last
  EXPECT_EQ(Sys::variables(s), (std::vector<int>{y, z, u}));
  EXPECT_EQ(rows_of(s), (Rows{{2, 3, 1}}));
  Sys::rename_variable(s, u, x);
  EXPECT_EQ(rows_of(s), (Rows{{1, 2, 3}}));
  // u was renamed back to x above, so it is unknown here; the next line fails because the target y
  // is taken.
  EXPECT_THROW(Sys::rename_variable(s, u, 7), InvalidArgument);
  EXPECT_THROW(Sys::rename_variable(s, x, y), InvalidArgument);

  // The pairs apply at the same time, so x and z can swap: coefficients 1, 2, 3 become 3, 2, 1.
  // Done one after the other, the first rename would hit an existing z.
  Sys::rename_list(s, {{x, z}, {z, x}});
  EXPECT_EQ(Sys::variables(s), (std::vector<int>{x, y, z}));
  EXPECT_EQ(rows_of(s), (Rows{{3, 2, 1}}));
  Sys::rename_list(s, {{y, 9}});
  EXPECT_EQ(Sys::variables(s), (std::vector<int>{x, z, 9}));
  EXPECT_EQ(rows_of(s), (Rows{{3, 1, 2}}));
  // z is present and not itself renamed away, so x cannot take its name.
  EXPECT_THROW(Sys::rename_list(s, {{x, z}}), InvalidArgument);
}

TEST(LinearSystem, SubstituteRewritesUnderTheUpdate) {
  // x = y, then x := x + z, i.e. x_before = x - z.
  Sys::t s = system({{x, y}});
  // The coefficient 1 of x is multiplied by -1 and added to z, which had no column and receives
  // one.
  Sys::substitute(s, x, {{z, -1}});
  EXPECT_EQ(rows_of(s), (Rows{{1, -1, -1}}));
  // A pair on the substituted variable itself changes the later pairs.
  Sys::t t = Sys::empty();
  Sys::add_equation(t, {{x, 1}, {y, 1}});
  Sys::substitute(t, x, {{x, 1}, {y, 1}});  // coefficient of x: 2, then y: 1 + 2
  EXPECT_EQ(rows_of(t), (Rows{{2, 3}}));
}

TEST(LinearSystem, UnionAndInclusion) {
  Sys::t a = system({{x, y}});
  Sys::t b = system({{x, y}, {y, z}});
  // The union keeps the equations that follow from both operands. Only x = y does, as the first
  // system says nothing about z.
  Sys::t j = Sys::linear_union(a, b);
  EXPECT_EQ(Sys::variables(j), (std::vector<int>{x, y, z}));
  ASSERT_EQ(Sys::row_count(j), 1u);
  EXPECT_TRUE(Sys::equal_in_system(j, x, y));
  EXPECT_EQ(rows_of(a), (Rows{{1, -1}}));  // operands unchanged
  EXPECT_EQ(Sys::row_count(b), 2u);

  Sys::t c = Sys::empty(), d = Sys::empty();
  Sys::add_equation(c, {{x, 1}});
  Sys::add_variable(c, y);
  Sys::add_equation(d, {{y, 1}});
  Sys::add_variable(d, x);
  // x = 0 on one side and y = 0 on the other have no common consequence, so every row goes.
  EXPECT_EQ(Sys::row_count(Sys::linear_union(c, d)), 0u);

  Sys::t e = system({{x, y}, {y, z}});
  Sys::t f = system({{x, z}});
  // A system is below another when it implies all its equations: x = y = z implies x = z but not
  // the reverse. The empty system has no equations and so lies above every other.
  EXPECT_TRUE(Sys::is_leq(e, f));
  EXPECT_FALSE(Sys::is_leq(f, e));
  EXPECT_TRUE(Sys::is_leq(e, Sys::empty()));
  EXPECT_FALSE(Sys::is_leq(Sys::empty(), e));
}

TEST(LinearSystem, FoldiVisitsRowsThenColumns) {
  Sys::t s = system({{x, y}, {y, z}});
  // The first function folds the cells of a row, zeros included, from a fresh start for each row;
  // the second adds the finished row to the overall result.
  auto text = Sys::foldi(
      [](int v, std::int64_t c, std::string r) { return r + std::to_string(v) + ":" + std::to_string(c) + " "; },
      [](std::string r, std::string acc) { return acc + "[" + r + "]"; }, s, std::string(), std::string());
  EXPECT_EQ(text, "[0:1 1:0 2:-1 ][0:0 1:1 2:-1 ]");
}

TEST(LinearSystem, PrintsHeaderThenRows) {
  EXPECT_EQ(show(system({{x, y}})), "[|\tx\ty\t|]\n[|\t1\t-1\t|]\n");
  EXPECT_EQ(show(system({{x, y}, {y, z}})), "[|\tx\ty\tz\t|]\n[|\t1\t0\t-1\t|]\n[|\t0\t1\t-1\t|]\n");
  EXPECT_EQ(show(Sys::empty()), "[|\t\t|]\n\n");
}

TEST(LinearSystem, LargeCoefficientsNeverWrap) {
  constexpr std::int64_t big = std::int64_t(1) << 62;
  // The plain elimination would form big * big; dividing the multipliers
  // by their gcd keeps the rows exact.
  Sys::t s = Sys::empty();
  Sys::add_equation(s, {{x, big}, {y, 1}});
  Sys::add_equation(s, {{x, big}, {y, 1}});
  EXPECT_EQ(rows_of(s), (Rows{{big, 1}}));
  // The two equations are independent, so only x = y = 0 satisfies them. The result is tiny even
  // though the determinant, big * big - 1, is far beyond 64 bits.
  Sys::add_equation(s, {{x, 1}, {y, big}});
  EXPECT_EQ(rows_of(s), (Rows{{1, 0}, {0, 1}}));

  // Eliminating z from {x + big z = 0, 2y + z = 0} needs 2 * big.
  Sys::t t = Sys::empty();
  Sys::add_equation(t, {{x, 1}, {z, big}});
  Sys::add_equation(t, {{y, 2}, {z, 1}});
  try {
    // 2 * big is 2^63, one past the largest signed 64-bit value, and the row cannot be divided
    // down because x has coefficient 1. The operation must fail instead of wrapping.
    Sys::forget_variable(t, z);
    FAIL();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "linear system: coefficient overflow");
  }
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  Sys::t w = Sys::empty();
  Sys::add_equation(w, {{x, max}});
  // Here the overflow comes from summing the two entries for x, max + 1.
  EXPECT_THROW(Sys::add_equation(w, {{x, max}, {x, 1}}), Failure);
}

// A direct transcription of the plain integer elimination, to compare with
// on small random systems. Its coefficients grow with every step; one that
// leaves the 64-bit range throws TooLarge.
struct Reference {
  using M = std::vector<std::vector<std::int64_t>>;
  // Kept apart from the domain's Failure: the random tests catch only this type, so a Failure
  // thrown by the domain still fails the test.
  struct TooLarge {};
  // Returns a * b + c * d. An overflow in either product counts, even if the sum would fit.
  static std::int64_t checked(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    std::int64_t x, y, z;
    if (__builtin_mul_overflow(a, b, &x) || __builtin_mul_overflow(c, d, &y) || __builtin_add_overflow(x, y, &z))
      throw TooLarge{};
    return z;
  }
  // Replaces row i2 by c1 * row i1 + c2 * row i2 and leaves row i1 alone. The multipliers must be
  // passed by value, because callers read them from cells that this loop overwrites.
  static void combine(M& m, std::int64_t c1, std::size_t i1, std::int64_t c2, std::size_t i2) {
    for (std::size_t j = 0; j < m[i2].size(); ++j) m[i2][j] = checked(c1, m[i1][j], c2, m[i2][j]);
  }
  static void mul(M& m, std::int64_t c, std::size_t i) {
    for (auto& v : m[i]) v = checked(c, v, 0, 0);
  }
  // The result may be negative, since % keeps the sign of the dividend: folding {4, -6} gives -2.
  static std::int64_t gcd(std::int64_t a, std::int64_t b) { return b == 0 ? a : gcd(b, a % b); }
  static void normalize_rows(M& m) {
    M out;
    for (auto& r : m) {
      std::int64_t g = 0;
      for (auto v : r) g = gcd(v, g);
      if (g == 0) continue;
      // Dividing by the absolute value keeps the signs of the row, so {4, -6} becomes {2, -3} and
      // not {-2, 3}.
      g = g < 0 ? -g : g;
      for (auto& v : r) v /= g;
      out.push_back(r);
    }
    m = out;
  }
  // p counts the pivots found so far. A column with no nonzero cell from row p down is skipped
  // without advancing p. The pivot's column is cleared above as well as below, and rows are
  // divided by their gcd only at the end.
  static void normalize(M& m) {
    std::size_t n = m.size(), cols = n ? m[0].size() : 0, p = 0;
    for (std::size_t j = 0; j < cols; ++j) {
      std::size_t k = p;
      while (k < n && m[k][j] == 0) ++k;
      if (k >= n) continue;
      std::swap(m[p], m[k]);
      for (std::size_t r = 0; r < n; ++r)
        if (r != p) combine(m, -m[r][j], p, m[p][j], r);
      ++p;
    }
    normalize_rows(m);
  }
  // Takes the last row that uses column j as pivot, so rows below it need no work, then removes
  // it. Rows are not divided by their gcd afterwards.
  static void forget(M& m, std::size_t j) {
    std::size_t l = m.size();
    while (l > 0 && m[l - 1][j] == 0) --l;
    if (l == 0) return;
    --l;
    for (std::size_t k = 0; k < l; ++k) combine(m, -m[k][j], l, m[l][j], k);
    m.erase(m.begin() + static_cast<long>(l));
  }
  // Expects both operands reduced. Before column j, the first i rows of s1 and s2 agree on all
  // earlier columns, and each case below restores that for column j. For {1, -1, 0} against {1, 0,
  // -1}, {0, 1, -1}: column 0 is a shared pivot, column 1 is a pivot of s2 only, which turns its
  // first row into {1, -1, 0} and drops the second, and column 2 then agrees.
  static M join(M s1, M s2, std::size_t cols) {
    std::size_t i = 0;
    for (std::size_t j = 0; j < cols; ++j) {
      // A side that has run out of rows counts as having no pivot.
      std::int64_t a = i < s1.size() ? s1[i][j] : 0, b = i < s2.size() ? s2[i][j] : 0;
      if (a != 0 && b != 0) {
        // Scaling each row by the other's pivot makes both cells a * b.
        mul(s1, b, i);
        mul(s2, a, i);
        ++i;
      } else if (a != 0) {
        // Only s1 fixes this variable, so that row cannot survive. Before it goes, it is used to
        // give each earlier row of s1 the cell a * s2[k][j], which scaling by a produces in s2
        // too.
        for (std::size_t k = 0; k < i; ++k) {
          combine(s1, s2[k][j], i, a, k);
          mul(s2, a, k);
        }
        s1.erase(s1.begin() + static_cast<long>(i));
      } else if (b != 0) {
        for (std::size_t k = 0; k < i; ++k) {
          combine(s2, s1[k][j], i, b, k);
          mul(s1, b, k);
        }
        s2.erase(s2.begin() + static_cast<long>(i));
      } else {
        // With no pivot on either side, the last differing row l cancels the differences in the
        // rows above and is removed from both sides, so i falls by one.
        std::size_t l = i;
        while (l > 0 && s1[l - 1][j] == s2[l - 1][j]) --l;
        if (l == 0) continue;
        --l;
        std::int64_t dl = s1[l][j] - s2[l][j];
        for (std::size_t k = 0; k < l; ++k) {
          std::int64_t dk = s1[k][j] - s2[k][j];
          combine(s1, -dk, l, dl, k);
          combine(s2, -dk, l, dl, k);
        }
        s1.erase(s1.begin() + static_cast<long>(l));
        s2.erase(s2.begin() + static_cast<long>(l));
        --i;
      }
    }
    normalize_rows(s1);
    return s1;
  }
};

Sys::t random_system(std::mt19937& gen, int vars, int rows) {
  std::uniform_int_distribution<int> coef(-2, 2);
  Sys::t s = Sys::empty();
  // Adding every variable first gives each one a column even if all its coefficients turn out
  // zero.
  for (int v = 0; v < vars; ++v) Sys::add_variable(s, v);
  for (int r = 0; r < rows; ++r) {
    std::vector<std::pair<int, std::int64_t>> eq;
    // The second draw forces extra zeros, about 36 percent in all, which makes missing pivots and
    // dependent rows common.
    for (int v = 0; v < vars; ++v) eq.emplace_back(v, coef(gen) * (coef(gen) == 0 ? 0 : 1));
    Sys::add_equation(s, eq);
  }
  return s;
}

TEST(LinearSystem, MatchesThePlainEliminationOnRandomSystems) {
  std::mt19937 gen(12345);
  for (int round = 0; round < 300; ++round) {
    int vars = 1 + round % 5;
    Sys::t s1 = random_system(gen, vars, round % 4);
    Sys::t s2 = random_system(gen, vars, (round / 4) % 4);
    // normalize over an unreduced matrix: three rows given raw.
    Reference::M raw;
    std::uniform_int_distribution<int> coef(-3, 3);
    Sys::t s3 = Sys::empty();
    for (int v = 0; v < vars; ++v) Sys::add_variable(s3, v);
    for (int r = 0; r < 3; ++r) {
      s3.matrix.add_row();
      raw.emplace_back();
      for (int v = 0; v < vars; ++v) {
        int c = coef(gen);
        // Writing cells directly bypasses the reduction done when an equation is added, so
        // normalize gets unreduced, dependent and zero rows.
        s3.matrix.set(r, v, c);
        raw.back().push_back(c);
      }
    }
    Sys::normalize(s3);
    Reference::normalize(raw);
    ASSERT_EQ(rows_of(s3), raw) << "round " << round;
    // The second pass may flip signs, and those flips must match as well.
    Sys::normalize(s3);
    Reference::normalize(raw);
    ASSERT_EQ(rows_of(s3), raw) << "round " << round;

    Reference::M r1 = rows_of(s1), r2 = rows_of(s2);
    ASSERT_EQ(rows_of(Sys::linear_union(s1, s2)), Reference::join(r1, r2, vars)) << "round " << round;
    ASSERT_EQ(rows_of(Sys::linear_union(s3, s1)), Reference::join(raw, r1, vars)) << "round " << round;
    Sys::forget_variable(s3, round % vars);
    Reference::forget(raw, round % vars);
    ASSERT_EQ(rows_of(s3), raw) << "round " << round;
  }
}

// A system grown one equation at a time, with forgets and unions between
// the additions, as the multiset domain grows its systems: every step's rows
// (signs included) are those of the plain elimination of the same rows.
TEST(LinearSystem, GrowingSystemsMatchThePlainElimination) {
  std::mt19937 gen(271828);
  std::uniform_int_distribution<int> coef(-2, 2), pick(0, 4), what(0, 9);
  for (int round = 0; round < 300; ++round) try {
    const int vars = 2 + round % 4;
    Sys::t s = Sys::empty();
    for (int v = 0; v < vars; ++v) Sys::add_variable(s, v);
    Reference::M ref;
    for (int step = 0; step < 8; ++step) {
      // Six steps in ten add an equation, two forget a variable and two take unions.
      const int w = what(gen);
      if (w < 6) {
        // An equation over two or three variables.
        std::vector<std::pair<int, std::int64_t>> eq;
        std::vector<std::int64_t> row(vars, 0);
        for (int k = 0; k < 2 + w % 2; ++k) {
          const int v = pick(gen) % vars;
          const std::int64_t c = coef(gen);
          eq.emplace_back(v, c);
          // The same variable can be drawn twice, and its coefficients are summed as the domain
          // sums them.
          row[v] += c;
        }
        Sys::add_equation(s, eq);
        ref.push_back(row);
        // The reference reduces the whole matrix again after each new row; the domain must reach
        // the same rows through its own addition.
        Reference::normalize(ref);
      } else if (w < 8) {
        const int v = pick(gen) % vars;
        Sys::forget_variable(s, v);
        Reference::forget(ref, v);
      } else {
        // The union with a random system, which leaves the operands as they are.
        Sys::t o = random_system(gen, vars, 1 + round % 3);
        const Reference::M before = rows_of(s);
        ASSERT_EQ(rows_of(Sys::linear_union(s, o)), Reference::join(ref, rows_of(o), vars)) << "round " << round;
        // Both operand orders are checked, as the order can affect the signs of the rows.
        ASSERT_EQ(rows_of(Sys::linear_union(o, s)), Reference::join(rows_of(o), ref, vars)) << "round " << round;
        ASSERT_EQ(rows_of(s), before);
      }
      ASSERT_EQ(rows_of(s), ref) << "round " << round << ", step " << step;
    }
  } catch (const Reference::TooLarge&) {
    // The plain elimination left the 64-bit range: the round ends there.
  }
}

// Systems over different variables: their union and inclusion are those of
// the plain elimination over the merged variables, whichever side has more.
TEST(LinearSystem, UnionAndInclusionOverDifferentVariables) {
  std::mt19937 gen(31415);
  std::uniform_int_distribution<int> coef(-2, 2);
  auto over = [&](const std::vector<int>& vars, int rows) {
    Sys::t s = Sys::empty();
    for (int v : vars) Sys::add_variable(s, v);
    for (int r = 0; r < rows; ++r) {
      std::vector<std::pair<int, std::int64_t>> eq;
      for (int v : vars) eq.emplace_back(v, coef(gen) * (coef(gen) == 0 ? 0 : 1));
      Sys::add_equation(s, eq);
    }
    return s;
  };
  // The rows of s spread over the merged variables.
  auto spread = [](const Sys::t& s, const std::vector<int>& merged) {
    Reference::M out;
    for (const auto& row : rows_of(s)) {
      out.emplace_back(merged.size(), 0);
      for (std::size_t j = 0; j < row.size(); ++j)
        for (std::size_t k = 0; k < merged.size(); ++k)
          if (merged[k] == Sys::variables(s)[j]) out.back()[k] = row[j];
    }
    return out;
  };
  int included = 0;
  for (int round = 0; round < 400; ++round) try {
    std::vector<int> v1, v2, merged;
    for (int v = 0; v < 24; ++v) {
      const int pick = static_cast<int>(gen() % 8);
      if (pick < 3 || (round % 2 == 0 && pick < 6)) v1.push_back(v);
      if (pick == 0 || pick >= 5 || (round % 3 == 0 && pick < 3)) v2.push_back(v);
      if (pick < 6 || pick >= 5) merged.push_back(v);
    }
    // Holds the variables found in at least one of the two systems, in ascending order, which is
    // the column order of the union.
    std::vector<int> both;
    for (int v : merged)
      if (std::count(v1.begin(), v1.end(), v) || std::count(v2.begin(), v2.end(), v)) both.push_back(v);
    Sys::t s1 = over(v1, static_cast<int>(gen() % 4)), s2 = over(v2, static_cast<int>(gen() % 4));
    // Sometimes s1 holds every equation of s2 and more.
    if (round % 4 == 0) {
      // s1 then implies all of s2, so the inclusion must hold.
      s1 = Sys::copy(s2);
      for (int v : v1)
        if (!Sys::mem(v, s1)) Sys::add_variable(s1, v);
      if (!v1.empty()) Sys::add_equality(s1, v1.front(), v1.back());
    }
    // Sometimes s2 has every variable of s1 and more.
    if (round % 4 == 1) {
      // The equations stay the same and only zero columns are added, so the inclusion must hold
      // here too.
      s2 = Sys::copy(s1);
      for (int v : v2)
        if (!Sys::mem(v, s2)) Sys::add_variable(s2, v);
    }
    const Reference::M join = Reference::join(spread(s1, both), spread(s2, both), both.size());
    ASSERT_EQ(rows_of(Sys::linear_union(s1, s2)), join) << "round " << round;
    // The union follows from s2, so it has at most as many independent rows. Equal counts mean
    // that nothing of s2 was lost, which is the case exactly when s1 implies s2.
    const bool leq = join.size() == s2.matrix.row_count();
    ASSERT_EQ(Sys::is_leq(s1, s2), leq) << "round " << round;
    included += leq;
  } catch (const Reference::TooLarge&) {
  }
  // Both answers occur.
  EXPECT_GT(included, 40);
  // Two rounds in four are built to be included, so a count near either end would mean the test
  // had stopped exercising one of the answers.
  EXPECT_LT(included, 360);
}

}  // namespace
}  // namespace tally
