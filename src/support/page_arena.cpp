#include "support/page_arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <new>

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
  for (const Block& b : blocks_) munmap(b.start, b.size);
}

void* PageArena::fresh_block(std::size_t bytes, std::size_t align) {
  std::size_t size = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLargestBlock);
  std::size_t needed = bytes + align;
  if (needed < bytes) throw std::bad_alloc();
  if (size < needed) size = (needed + kPage - 1) / kPage * kPage;
  blocks_.reserve(blocks_.size() + 1);
  void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  blocks_.push_back(Block{start, size});
  mapped_ += size;
  next_ = static_cast<char*>(start);
  left_ = size;
  return allocate(bytes, align);
}

}  // namespace tally
