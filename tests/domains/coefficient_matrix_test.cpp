// The sparse coefficient matrix against the dense one it replaced: random
// sequences of every operation, applied to both, must leave the same
// coefficients (signs included) and fail at the same steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dense_matrix.hpp"
#include "domains/linear_system_matrix.hpp"
#include "support/errors.hpp"

namespace tally {
namespace {

using Sparse = CoefficientMatrix;
using Dense = testing::DenseMatrix;
using Coef = Sparse::Coef;
using Rows = std::vector<std::vector<Coef>>;

template <class M>
Rows rows_of(const M& m) {
  Rows out(m.row_count(), std::vector<Coef>(m.column_count()));
  for (std::size_t i = 0; i < m.row_count(); ++i)
    for (std::size_t j = 0; j < m.column_count(); ++j) out[i][j] = m.get(i, j);
  return out;
}

// The outcome of an operation: the error it ended with, if any.
template <class F>
std::optional<std::string> outcome(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.describe();
  }
  return std::nullopt;
}

// Random coefficients: mostly small, sometimes large enough that the
// eliminations need their 128-bit paths or overflow.
class Gen {
 public:
  explicit Gen(std::uint64_t seed) : g_(seed) {}
  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(g_) < p; }
  Coef coef(bool large) {
    static const Coef small[] = {-3, -2, -1, -1, 1, 1, 1, 2, 3};
    const Coef c = small[below(std::size(small))];
    if (large && chance(0.1)) {
      const Coef big = Coef(1) << (20 + below(43));
      return chance(0.5) ? big - Coef(below(3)) : -big + Coef(below(3));
    }
    // Rows with a large common factor: only the gcd divisions keep their
    // combinations in range.
    if (large && chance(0.3)) return c * (Coef(1) << (24 + below(8)));
    return c;
  }
  std::mt19937_64& engine() { return g_; }

 private:
  std::mt19937_64 g_;
};

// Both matrices, changed in step.
struct Twin {
  Sparse s;
  Dense d;

  // A row of `k` random coefficients at random columns, appended.
  void add_row(Gen& g, std::size_t k, bool large) {
    const std::size_t i = s.add_row();
    d.add_row();
    for (std::size_t n = 0; n < k && s.column_count() > 0; ++n) {
      const std::size_t j = g.below(s.column_count());
      const Coef c = g.coef(large);
      s.set(i, j, c);
      d.set(i, j, c);
    }
  }
};

Twin random_twin(Gen& g, std::size_t columns, std::size_t rows, bool large, bool reduced) {
  Twin t{Sparse(0, columns), Dense(0, columns)};
  for (std::size_t r = 0; r < rows; ++r) t.add_row(g, 1 + g.below(4), large);
  if (reduced) {
    // Coefficients too large for the reduced rows fail on both; the rows
    // are then left as they were given.
    Twin r = t;
    const auto e1 = outcome([&] { r.s.normalize(); });
    const auto e2 = outcome([&] { r.d.normalize(); });
    EXPECT_EQ(e1, e2) << "normalize";
    if (!e1) return r;
  }
  return t;
}

// One random operation on both; false when it failed (on both, with the same error).
bool step(Gen& g, Twin& t, bool large, std::string& what) {
  const std::size_t n = t.s.row_count(), m = t.s.column_count();
  std::optional<std::string> e1, e2;
  auto both = [&](auto&& fs, auto&& fd) {
    e1 = outcome([&] { fs(t.s); });
    e2 = outcome([&] { fd(t.d); });
  };
  switch (g.below(15)) {
    case 0:
    case 1:
      what = "add a row and normalize";
      t.add_row(g, 1 + g.below(4), large);
      both([](Sparse& s) { s.normalize(); }, [](Dense& d) { d.normalize(); });
      break;
    case 2:
      what = "normalize";
      both([](Sparse& s) { s.normalize(); }, [](Dense& d) { d.normalize(); });
      break;
    case 3: {
      if (m == 0) return true;
      const std::size_t j = g.below(m);
      what = "eliminate column " + std::to_string(j);
      both([&](Sparse& s) { s.eliminate_column(j); }, [&](Dense& d) { d.eliminate_column(j); });
      break;
    }
    case 4: {
      const std::size_t j = g.below(m + 1);
      what = "insert column " + std::to_string(j);
      both([&](Sparse& s) { s.insert_column(j); }, [&](Dense& d) { d.insert_column(j); });
      break;
    }
    case 5: {
      if (m == 0) return true;
      const std::size_t j = g.below(m);
      what = "remove column " + std::to_string(j);
      both([&](Sparse& s) { s.remove_column(j); }, [&](Dense& d) { d.remove_column(j); });
      break;
    }
    case 6: {
      if (m == 0) return true;
      const std::size_t j1 = g.below(m), j2 = g.below(m);
      what = "move column " + std::to_string(j1) + " to " + std::to_string(j2);
      both([&](Sparse& s) { s.move_column(j1, j2); }, [&](Dense& d) { d.move_column(j1, j2); });
      break;
    }
    case 7: {
      std::vector<std::size_t> from(m);
      std::iota(from.begin(), from.end(), std::size_t(0));
      std::shuffle(from.begin(), from.end(), g.engine());
      what = "permute columns";
      both([&](Sparse& s) { s.permute_columns(from); }, [&](Dense& d) { d.permute_columns(from); });
      break;
    }
    case 8: {
      if (n == 0) return true;
      const std::size_t i1 = g.below(n), i2 = g.below(n);
      const Coef c1 = g.chance(0.2) ? 0 : g.coef(large), c2 = g.coef(large);
      what = "combine rows";
      both([&](Sparse& s) { s.combine_rows(c1, i1, c2, i2); }, [&](Dense& d) { d.combine_rows(c1, i1, c2, i2); });
      break;
    }
    case 9: {
      if (n == 0) return true;
      const std::size_t i = g.below(n);
      const Coef c = g.chance(0.1) ? 0 : g.coef(large);
      what = "multiply row";
      both([&](Sparse& s) { s.multiply_row(c, i); }, [&](Dense& d) { d.multiply_row(c, i); });
      break;
    }
    case 10: {
      if (n == 0) return true;
      const std::size_t i1 = g.below(n), i2 = g.below(n);
      what = "exchange and remove rows";
      both(
          [&](Sparse& s) {
            s.exchange_rows(i1, i2);
            s.remove_row(i2);
          },
          [&](Dense& d) {
            d.exchange_rows(i1, i2);
            d.remove_row(i2);
          });
      break;
    }
    case 11: {
      if (n == 0 || m == 0) return true;
      const std::size_t i = g.below(n), j = g.below(m), l = g.below(m);
      const Coef k = g.coef(large);
      what = "add a column multiple";
      both([&](Sparse& s) { s.add_column_multiple(i, j, k, l); },
           [&](Dense& d) { d.add_column_multiple(i, j, k, l); });
      break;
    }
    case 12: {
      if (n == 0) return true;
      const std::size_t i = g.below(n);
      const Coef c = g.coef(false);
      what = "divide row";
      both([&](Sparse& s) { s.divide_row(c, i); }, [&](Dense& d) { d.divide_row(c, i); });
      break;
    }
    case 13:
      what = "normalize rows";
      both([](Sparse& s) { s.normalize_rows(); }, [](Dense& d) { d.normalize_rows(); });
      break;
    default: {
      // The union with another system over the same columns, reduced or
      // not, as either operand.
      Twin o = random_twin(g, m, g.below(n + 3), large, g.chance(0.7));
      const bool left = g.chance(0.5);
      what = "union";
      std::optional<Rows> rs, rd;
      e1 = outcome([&] { rs = rows_of(left ? Sparse::union_of(t.s, o.s) : Sparse::union_of(o.s, t.s)); });
      e2 = outcome([&] { rd = rows_of(left ? Dense::union_of(t.d, o.d) : Dense::union_of(o.d, t.d)); });
      EXPECT_EQ(rs, rd) << what;
      break;
    }
  }
  EXPECT_EQ(e1, e2) << what;
  return !e1 && !e2;
}

void run_sequences(std::uint64_t seed, int sequences, std::size_t max_columns, std::size_t max_rows, bool large) {
  Gen g(seed);
  for (int k = 0; k < sequences; ++k) {
    const std::size_t m = 1 + g.below(max_columns), n = g.below(max_rows);
    Twin t = random_twin(g, m, n, large, g.chance(0.5));
    for (int s = 0; s < 30; ++s) {
      std::string what;
      const bool ok = step(g, t, large, what);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "seed " << seed << ", sequence " << k << ", step " << s << ": " << what;
        return;
      }
      if (!ok) break;
      ASSERT_EQ(rows_of(t.s), rows_of(t.d)) << "sequence " << k << ", step " << s << ": " << what;
    }
  }
}

TEST(CoefficientMatrix, MatchesTheDenseMatrixOnSmallCoefficients) { run_sequences(1, 1500, 8, 7, false); }

TEST(CoefficientMatrix, MatchesTheDenseMatrixOnLargeCoefficients) { run_sequences(2, 3000, 8, 7, true); }

TEST(CoefficientMatrix, MatchesTheDenseMatrixOnLargerSystems) { run_sequences(3, 150, 40, 30, false); }

// A reduced system grown one equation at a time, as the analyses grow
// theirs: every renormalisation flips rows by the signs of the pivots.
TEST(CoefficientMatrix, IncrementalEquationsMatchTheDenseMatrix) {
  Gen g(4);
  for (int k = 0; k < 40; ++k) {
    const std::size_t m = 20 + g.below(60);
    Twin t{Sparse(0, m), Dense(0, m)};
    for (int e = 0; e < 60; ++e) {
      t.add_row(g, 2 + g.below(2), false);
      t.s.normalize();
      t.d.normalize();
      ASSERT_EQ(rows_of(t.s), rows_of(t.d)) << "system " << k << ", equation " << e;
    }
  }
}

// The row-by-row inclusion of two reduced systems says what the pairwise
// elimination's count of rows says: as many rows as the second operand
// exactly when its rows are combinations of the first's.
TEST(CoefficientMatrix, SpansAgreesWithTheUnion) {
  Gen g(5);
  for (int k = 0; k < 3000; ++k) {
    const std::size_t m = 1 + g.below(9);
    Sparse a(0, m);
    for (std::size_t r = 0, n = g.below(6); r < n; ++r) {
      const std::size_t i = a.add_row();
      for (std::size_t e = 0, c = 1 + g.below(3); e < c; ++e) a.set(i, g.below(m), g.coef(false));
    }
    a.normalize();
    // The second: combinations of the first's rows (included), or those
    // and a random row (mostly not), or random rows.
    Sparse b(0, m);
    const std::size_t shape = g.below(3);
    for (std::size_t r = 0, n = g.below(5); r < n; ++r) {
      const std::size_t i = b.add_row();
      if (shape < 2 && a.row_count() > 0) {
        for (std::size_t t = 0, c = 1 + g.below(3); t < c; ++t) {
          const std::size_t from = g.below(a.row_count());
          const Coef f = g.coef(false);
          for (std::size_t j = 0; j < m; ++j) b.set(i, j, b.get(i, j) + f * a.get(from, j));
        }
      } else {
        for (std::size_t e = 0, c = 1 + g.below(3); e < c; ++e) b.set(i, g.below(m), g.coef(false));
      }
    }
    if (shape == 1) {
      const std::size_t i = b.add_row();
      b.set(i, g.below(m), g.coef(false));
    }
    b.normalize();
    const std::optional<bool> in = a.spans(b);
    ASSERT_TRUE(in.has_value()) << k;
    EXPECT_EQ(*in, Sparse::union_of(a, b).row_count() == b.row_count()) << k;
  }
}

// Column operations move coefficients, never change them: a row whose
// coefficients are spread out keeps them all.
TEST(CoefficientMatrix, SparseRowsKeepOnlyTheirNonZeroCoefficients) {
  Sparse s(1, 5);
  s.set(0, 1, 4);
  s.set(0, 3, -2);
  s.set(0, 1, 0);
  EXPECT_EQ(s.row_size(0), 1u);
  s.insert_column(0);
  s.move_column(4, 0);
  std::vector<std::pair<std::size_t, Coef>> seen;
  s.for_each_in_row(0, [&](std::size_t j, Coef c) { seen.emplace_back(j, c); });
  EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, Coef>>{{0, -2}}));
  s.multiply_row(-1, 0);
  EXPECT_EQ(s.get(0, 0), 2);
  s.divide_row(4, 0);
  EXPECT_TRUE(s.row_is_zero(0));
  EXPECT_EQ(s.row_size(0), 0u);
}

}  // namespace
}  // namespace tally
