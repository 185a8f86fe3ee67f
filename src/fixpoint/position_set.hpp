// PositionSet: a set of positions 0 .. n-1 that finds the first member at
// or after a position in O(log n / 6) word reads.
//
// The members are the bits of a row of 64-bit words; above it, each further
// row has one bit per word of the row below, set when that word is not zero,
// up to a row of one word. Adding and removing update one word per row at
// most; `next` climbs until a row has a member at or after the position and
// goes back down along the lowest set bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tally {

class PositionSet {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit PositionSet(std::size_t n = 0) {
    do {
      n = (n + 63) / 64;
      rows_.emplace_back(n, 0);
    } while (n > 1);
  }

  void insert(std::size_t p) {
    for (auto& row : rows_) {
      std::uint64_t& word = row[p / 64];
      const bool was_empty = word == 0;
      word |= std::uint64_t{1} << (p % 64);
      if (!was_empty) return;
      p /= 64;
    }
  }

  void erase(std::size_t p) {
    for (auto& row : rows_) {
      std::uint64_t& word = row[p / 64];
      word &= ~(std::uint64_t{1} << (p % 64));
      if (word != 0) return;
      p /= 64;
    }
  }

  bool contains(std::size_t p) const { return (rows_[0][p / 64] >> (p % 64)) & 1; }

  // The smallest member >= p, or npos.
  std::size_t next(std::size_t p) const {
    std::size_t k = 0;
    for (;; ++k) {
      if (k == rows_.size() || p / 64 >= rows_[k].size()) return npos;
      const std::uint64_t word = rows_[k][p / 64] & (~std::uint64_t{0} << (p % 64));
      if (word != 0) {
        p = p / 64 * 64 + static_cast<std::size_t>(std::countr_zero(word));
        break;
      }
      p = p / 64 + 1;
    }
    while (k-- > 0) p = p * 64 + static_cast<std::size_t>(std::countr_zero(rows_[k][p]));
    return p;
  }

 private:
  std::vector<std::vector<std::uint64_t>> rows_;
};

}  // namespace tally
