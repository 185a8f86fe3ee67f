#include "foundations/tree_node.hpp"

#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TALLY_TREE_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLY_TREE_POOLS 0
#endif
#endif
#ifndef TALLY_TREE_POOLS
#define TALLY_TREE_POOLS 1
#endif

namespace tally {

namespace tree_detail {

namespace {

// Blocks of 8 to 128 bytes come from free lists, one per size and thread,
// refilled from 64 KiB slabs. Slabs are never given back: they are linked
// from `slabs`, so the blocks they hold stay reachable for leak checkers.
// Only plain pointers are thread-local: no thread-local object has a
// destructor to register, which could fail when memory is short.
constexpr std::size_t kGranule = 8;
constexpr std::size_t kLargest = 128;
constexpr std::size_t kSlab = std::size_t{64} << 10;

thread_local void* free_lists[kLargest / kGranule];
thread_local char* bump = nullptr;
thread_local char* bump_end = nullptr;
std::atomic<void*> slabs{nullptr};

void new_slab() {
  char* s = static_cast<char*>(::operator new(kSlab));
  void* head = slabs.load(std::memory_order_relaxed);
  do {
    *reinterpret_cast<void**>(s) = head;
  } while (!slabs.compare_exchange_weak(head, s, std::memory_order_release, std::memory_order_relaxed));
  bump = s + 16;
  bump_end = s + kSlab;
}

// The work list of the outermost release running on this thread. It lives
// on that call's stack: a thread-local object with a destructor would be
// registered at its first use, which aborts the process when memory is
// short at that moment.
struct Pending {
  void* block = nullptr;
  Destroy destroy = nullptr;
  std::shared_ptr<const void> shared;
};
thread_local std::vector<Pending>* pending = nullptr;

void drain(std::vector<Pending>& list) noexcept {
  while (!list.empty()) {
    Pending p = std::move(list.back());
    list.pop_back();
    if (p.destroy) p.destroy(p.block);
    // p.shared is released here; its children land in the list.
  }
}

// Runs `free_now` with the work list in place.
template <class F>
void with_work_list(F&& free_now) noexcept {
  std::vector<Pending> list;
  pending = &list;
  free_now();
  drain(list);
  pending = nullptr;
}

}  // namespace

void* allocate(std::size_t size) {
  if (!TALLY_TREE_POOLS || size > kLargest) return ::operator new(size);
  void*& head = free_lists[size / kGranule - 1];
  if (void* p = head) {
    head = *static_cast<void**>(p);
    return p;
  }
  if (static_cast<std::size_t>(bump_end - bump) < size) new_slab();
  void* p = bump;
  bump += size;
  return p;
}

void deallocate(void* block, std::size_t size) noexcept {
  if (!TALLY_TREE_POOLS || size > kLargest) {
    ::operator delete(block);
    return;
  }
  void*& head = free_lists[size / kGranule - 1];
  *static_cast<void**>(block) = head;
  head = block;
}

void release(void* block, Destroy destroy) noexcept {
  if (pending != nullptr) {
    try {
      pending->push_back(Pending{block, destroy, nullptr});
      return;
    } catch (...) {
      // No memory for the list: the node is freed here, one level deeper.
    }
    destroy(block);
    return;
  }
  with_work_list([&] { destroy(block); });
}

void release_shared(std::shared_ptr<const void> node) noexcept {
  if (pending != nullptr) {
    try {
      pending->push_back(Pending{nullptr, nullptr, std::move(node)});
    } catch (...) {
      // No memory for the list: the node is freed here, one level deeper.
    }
    return;
  }
  // Freeing a node releases its children, which land in the list instead of
  // being freed inside this one's destructor.
  with_work_list([&] { node.reset(); });
}

}  // namespace tree_detail

}  // namespace tally
