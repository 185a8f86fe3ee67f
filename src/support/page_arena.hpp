// PageArena: memory handed out by bumping a pointer through blocks mapped
// from the system, all returned to the system at once when the arena ends.
//
// Meant for many small objects that live and die together (a syntax tree):
// they sit side by side in a few large blocks instead of among the other
// allocations of the heap, so that ending the arena gives their pages back
// at once rather than leaving them as free room that the heap keeps. Single
// objects are never freed; `ArenaAllocator` adapts the arena to the standard
// containers (its deallocate does nothing). Objects made one after another
// lie at increasing positions (`position`), so that a run of them that is
// no longer needed can give its pages back early (`release`).
#pragma once

#include <cstddef>
#include <vector>

namespace tally {

class PageArena {
 public:
  PageArena() = default;
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;
  ~PageArena();

  // `bytes` bytes aligned to `align` (a power of two at most the page size);
  // std::bad_alloc when the system has no more.
  void* allocate(std::size_t bytes, std::size_t align) {
    std::size_t pad = (align - reinterpret_cast<std::size_t>(next_) % align) % align;
    if (bytes + pad > left_) return fresh_block(bytes, align);
    char* p = next_ + pad;
    next_ = p + bytes;
    left_ -= bytes + pad;
    return p;
  }

  // Bytes mapped so far.
  std::size_t mapped() const { return mapped_; }

  // The position of the next allocation: every allocation lies between the
  // positions taken before and after it, and positions only grow.
  std::size_t position() const {
    return blocks_.empty() ? 0 : blocks_.back().first + static_cast<std::size_t>(next_ - blocks_.back().start);
  }

  // Gives back to the system the pages that lie wholly between the
  // positions `from` and `to`: whatever was allocated there must never be
  // used again (it reads as zeros; a sanitizer build reports any use).
  void release(std::size_t from, std::size_t to);

 private:
  void* fresh_block(std::size_t bytes, std::size_t align);

  struct Block {
    char* start;
    std::size_t size;
    std::size_t first;  // the position of `start`
  };
  std::vector<Block> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t mapped_ = 0;
};

// A standard allocator drawing from a PageArena, which must outlive every
// container using it.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  explicit ArenaAllocator(PageArena* arena) : arena_(arena) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}

  T* allocate(std::size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, std::size_t) {}
  PageArena* arena() const { return arena_; }

  template <class U>
  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator<U>& b) {
    return a.arena_ == b.arena();
  }

 private:
  PageArena* arena_;
};

}  // namespace tally
