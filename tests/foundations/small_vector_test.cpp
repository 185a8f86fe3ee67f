#include "foundations/small_vector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <utility>
#include <vector>

#include "foundations/symbol.hpp"

namespace tally {
namespace {

// A value larger than the pointer: one fits in place.
struct Wide {
  std::int64_t a, b;
  friend bool operator==(const Wide&, const Wide&) = default;
};
std::ostream& operator<<(std::ostream& o, const Wide& w) { return o << w.a << ':' << w.b; }

template <class T>
void expect_same(const SmallVector<T>& s, const std::vector<T>& v, int step) {
  ASSERT_EQ(s.size(), v.size()) << step;
  EXPECT_EQ(s.empty(), v.empty()) << step;
  EXPECT_TRUE(s == v) << step;
  EXPECT_EQ(static_cast<std::vector<T>>(s), v) << step;
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(s[i], v[i]) << step;
}

// Random edits of a small vector and of a std::vector agree at every step,
// through the move from in-place storage to the heap and back by copies.
template <class T, class Make>
void random_edits(Make make, std::uint32_t seed) {
  std::mt19937 rng(seed);
  SmallVector<T> s;
  std::vector<T> v;
  for (int step = 0; step < 4000; ++step) {
    switch (rng() % 8) {
      case 0:
      case 1: {
        T x = make(rng());
        s.push_back(x);
        v.push_back(x);
        break;
      }
      case 2: {
        T x = make(rng());
        std::size_t at = rng() % (v.size() + 1);
        EXPECT_EQ(*s.insert(s.begin() + at, x), x);
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), x);
        break;
      }
      case 3:
        if (!v.empty()) {
          std::size_t at = rng() % v.size();
          s.erase(s.begin() + at);
          v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 4: {
        SmallVector<T> copy = s;
        expect_same(copy, v, step);
        SmallVector<T> moved = std::move(copy);
        expect_same(moved, v, step);
        EXPECT_TRUE(copy.empty());
        s = moved;
        break;
      }
      case 5:
        if (rng() % 8 == 0) {
          s.clear();
          v.clear();
        } else if (!v.empty()) {
          // Pushing an element of the vector itself while it grows.
          s.push_back(s.front());
          v.push_back(v.front());
        }
        break;
      case 6: {
        SmallVector<T> from_vector(v);
        expect_same(from_vector, v, step);
        s = std::move(from_vector);
        break;
      }
      default:
        if (v.size() > 40) {
          v.resize(rng() % 3);
          s = SmallVector<T>(v);
        }
        break;
    }
    expect_same(s, v, step);
  }
}

TEST(SmallVector, BehavesAsAVector) {
  random_edits<Symbol>([](std::uint32_t r) { return Symbol(r % 50); }, 5);
  random_edits<int>([](std::uint32_t r) { return static_cast<int>(r % 50) - 25; }, 6);
  random_edits<Wide>([](std::uint32_t r) { return Wide{r % 7, r % 11}; }, 7);
}

TEST(SmallVector, KeepsFewValuesInPlace) {
  // Two symbols fit in the place of the pointer; the vector is 16 bytes.
  static_assert(sizeof(SmallVector<Symbol>) == 16);
  static_assert(SmallVector<Symbol>::kInPlace == 2);
  SmallVector<Symbol> s{Symbol(4), Symbol(9)};
  EXPECT_EQ(s.capacity(), 2u);
  s.push_back(Symbol(12));
  EXPECT_GE(s.capacity(), 3u);
  EXPECT_EQ(s, (std::vector<Symbol>{Symbol(4), Symbol(9), Symbol(12)}));
  EXPECT_EQ(s.at(2), Symbol(12));
  EXPECT_THROW(s.at(3), std::out_of_range);
}

}  // namespace
}  // namespace tally
