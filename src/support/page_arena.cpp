#include "support/page_arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

// Pages given back are poisoned for AddressSanitizer (GCC and Clang builds).
#if defined(__SANITIZE_ADDRESS__)
#define TALLY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_ASAN 1
#endif
#endif

#if defined(TALLY_ASAN)
#include <sanitizer/asan_interface.h>
#define TALLY_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TALLY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TALLY_POISON(p, n) ((void)(p), (void)(n))
#define TALLY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tally {

namespace {

// Blocks double from 64 KiB up to 16 MiB, so that a small input maps little
// and a large one few blocks; pages of a block that nothing uses are never
// touched and so cost no memory.
constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
constexpr std::size_t kLargestBlock = std::size_t{16} << 20;
constexpr std::size_t kPage = 4096;

}  // namespace

PageArena::~PageArena() {
  for (const Block& b : blocks_) {
    TALLY_UNPOISON(b.start, b.size);
    munmap(b.start, b.size);
  }
}

void PageArena::release(std::size_t from, std::size_t to) {
  // The first block that ends after `from`.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), from,
                             [](std::size_t x, const Block& b) { return x < b.first + b.size; });
  for (; it != blocks_.end() && it->first < to; ++it) {
    std::size_t lo = std::max(from, it->first) - it->first;
    std::size_t hi = std::min(to, it->first + it->size) - it->first;
    lo = (lo + kPage - 1) / kPage * kPage;
    hi = hi / kPage * kPage;
    if (lo >= hi) continue;
    TALLY_POISON(it->start + lo, hi - lo);
    madvise(it->start + lo, hi - lo, MADV_DONTNEED);
  }
}

void* PageArena::fresh_block(std::size_t bytes, std::size_t align) {
  std::size_t size = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLargestBlock);
  std::size_t needed = bytes + align;
  if (needed < bytes) throw std::bad_alloc();
  if (size < needed) size = (needed + kPage - 1) / kPage * kPage;
  blocks_.reserve(blocks_.size() + 1);
  void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  // The unused end of the last block is skipped, so blocks never share
  // positions.
  std::size_t first = blocks_.empty() ? 0 : blocks_.back().first + blocks_.back().size;
  blocks_.push_back(Block{static_cast<char*>(start), size, first});
  mapped_ += size;
  next_ = static_cast<char*>(start);
  left_ = size;
  return allocate(bytes, align);
}

}  // namespace tally
