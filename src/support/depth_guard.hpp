// A guard on recursion depth, shared by every recursive walk (parsers,
// expression conversion, comparison and printing). Each guarded frame
// counts one level; past the limit the walk ends with `StackOverflow`,
// which the driver reports through the fatal-error path instead of
// letting the process crash.
#pragma once

#include <cstddef>

namespace tally {

class DepthGuard {
 public:
  DepthGuard();
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  // Maximum number of nested guarded frames on one thread.
  static constexpr std::size_t kLimit = 200000;
  static std::size_t depth() noexcept { return depth_; }

 private:
  static thread_local std::size_t depth_;
};

}  // namespace tally
