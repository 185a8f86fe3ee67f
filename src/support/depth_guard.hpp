// A guard on recursion depth, shared by every recursive walk (parsers,
// expression conversion, comparison and printing). Each guarded frame
// counts one level; past the limit, or when the thread's stack is nearly
// used up, the walk ends with `StackOverflow`, which the driver reports
// through the fatal-error path instead of letting the process crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tally {

class DepthGuard {
 public:
  DepthGuard();
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  // Maximum number of nested guarded frames on one thread.
  static constexpr std::size_t kLimit = 200000;
  // Stack kept free below the deepest guarded frame, for the calls it makes
  // and for unwinding (half the stack when the stack is smaller than twice
  // this).
  static constexpr std::size_t kReserve = std::size_t{1} << 20;
  static std::size_t depth() noexcept { return depth_; }

 private:
  static thread_local std::size_t depth_;
  // The lowest address a guarded frame may use on this thread; 0 until the
  // first guard of the thread looks up its stack.
  static thread_local std::uintptr_t floor_;
};

}  // namespace tally
