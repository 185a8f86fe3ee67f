#include "support/depth_guard.hpp"

#include "support/errors.hpp"

namespace tally {

thread_local std::size_t DepthGuard::depth_ = 0;

DepthGuard::DepthGuard() {
  if (depth_ >= kLimit) throw StackOverflow();
  ++depth_;
}

}  // namespace tally
