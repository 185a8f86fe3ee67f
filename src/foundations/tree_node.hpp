// Shared immutable tree nodes: the storage behind expressions and formulas.
//
// A `NodeRef<Node>` is a counted handle (one pointer) to a block holding a
// reference count and the node. Blocks come from per-thread free lists of a
// few sizes, carved from large slabs, so a node costs no call into the
// general allocator and no allocator header. Dropping the last handle of a
// node frees it, and the nodes it alone holds, one at a time from a work list
// rather than recursively, so no tree depth can exhaust the stack.
//
// Counts are atomic: a tree built on one thread may be read and dropped on
// another. A block freed on a thread joins that thread's free lists. Under
// AddressSanitizer blocks come from the general allocator instead, so that
// it watches every node.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace tally::tree_detail {

// A block of `size` bytes (a multiple of 8, aligned to 8), and its return.
void* allocate(std::size_t size);
void deallocate(void* block, std::size_t size) noexcept;

// Runs destroy(block) now, or later from the thread's work list when a node
// is being freed already (its children then wait in the list).
using Destroy = void (*)(void*) noexcept;
void release(void* block, Destroy destroy) noexcept;
// The same for the last handle of a node held by a std::shared_ptr.
void release_shared(std::shared_ptr<const void> node) noexcept;

template <class Node>
class NodeRef {
  struct Block {
    std::atomic<std::uint32_t> refs;
    Node node;
  };
  static constexpr std::size_t kSize = (sizeof(Block) + 7) / 8 * 8;

 public:
  NodeRef() noexcept = default;
  // A new node built from `args`.
  template <class... Args>
  static NodeRef make(Args&&... args) {
    void* memory = allocate(kSize);
    try {
      NodeRef r;
      r.b_ = new (memory) Block{{1}, Node(std::forward<Args>(args)...)};
      return r;
    } catch (...) {
      deallocate(memory, kSize);
      throw;
    }
  }

  NodeRef(const NodeRef& o) noexcept : b_(o.b_) {
    if (b_) b_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  NodeRef(NodeRef&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  NodeRef& operator=(NodeRef o) noexcept {
    std::swap(b_, o.b_);
    return *this;
  }
  ~NodeRef() {
    if (b_ && b_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) release(b_, &destroy);
  }

  const Node& operator*() const noexcept { return b_->node; }
  const Node* get() const noexcept { return &b_->node; }
  explicit operator bool() const noexcept { return b_ != nullptr; }
  // Whether both handles hold the same node.
  friend bool operator==(const NodeRef& a, const NodeRef& b) noexcept { return a.b_ == b.b_; }

 private:
  static void destroy(void* block) noexcept {
    auto* b = static_cast<Block*>(block);
    b->~Block();
    deallocate(b, kSize);
  }

  Block* b_ = nullptr;
};

// Shared leaves: one handle for each small index, made by make() on first
// use and kept for the whole run, so that all uses of a leaf hold one node.
// Indexes from kLeafIntegers on are the expressions' small integers, those
// below their variables' symbol numbers. The table is filled without locks
// and is reachable from static storage: it needs no destructor.
inline constexpr std::uint32_t kLeafIntegers = std::uint32_t{1} << 20;
inline constexpr std::uint32_t kLeafSlots = kLeafIntegers + 2048;

template <class Ref, class Make>
const Ref* shared_leaf(std::uint32_t index, const Make& make) {
  constexpr std::uint32_t kChunk = 1024;
  using Slot = std::atomic<const Ref*>;
  static std::atomic<Slot*> chunks[kLeafSlots / kChunk];
  if (index >= kLeafSlots) return nullptr;
  std::atomic<Slot*>& place = chunks[index / kChunk];
  Slot* chunk = place.load(std::memory_order_acquire);
  if (chunk == nullptr) {
    Slot* fresh = new Slot[kChunk]();
    if (place.compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel)) {
      chunk = fresh;
    } else {
      delete[] fresh;
    }
  }
  Slot& slot = chunk[index % kChunk];
  const Ref* leaf = slot.load(std::memory_order_acquire);
  if (leaf == nullptr) {
    const Ref* fresh = new Ref(make());
    if (slot.compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel)) {
      leaf = fresh;
    } else {
      delete fresh;
    }
  }
  return leaf;
}

}  // namespace tally::tree_detail
