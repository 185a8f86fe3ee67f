#include "support/depth_guard.hpp"

#include <pthread.h>

#include <algorithm>

#include "support/errors.hpp"

namespace tally {

thread_local std::size_t DepthGuard::depth_ = 0;
thread_local std::uintptr_t DepthGuard::floor_ = 0;

namespace {

// The lowest address of the calling thread's stack plus the reserve, or 1
// (no limit but the depth) when the stack cannot be found.
std::uintptr_t stack_floor() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* low = nullptr;
  std::size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || low == nullptr || size == 0) return 1;
  return reinterpret_cast<std::uintptr_t>(low) + std::min(DepthGuard::kReserve, size / 2);
}

}  // namespace

DepthGuard::DepthGuard() {
  if (depth_ >= kLimit) throw StackOverflow();
  if (floor_ == 0) floor_ = stack_floor();
  // The stack grows down.
  if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor_) throw StackOverflow();
  ++depth_;
}

}  // namespace tally
