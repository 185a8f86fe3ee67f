#include "support/depth_guard.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <vector>

#include "support/errors.hpp"
#include "support/large_stack.hpp"

namespace tally {
namespace {

constexpr std::size_t KiB = std::size_t{1} << 10, MiB = std::size_t{1} << 20, GiB = std::size_t{1} << 30;

// Levels far beyond any stack and beyond the guard's limit.
constexpr std::size_t kBottomless = 100 * DepthGuard::kLimit;
std::size_t deepest = 0;

// A guarded recursion with a frame of a few kilobytes, far deeper than a
// stack of a few megabytes holds: it must end in StackOverflow.
void descend(std::size_t level) {
  DepthGuard guard;
  volatile char frame[4096];
  frame[level % sizeof frame] = 1;
  if (level > deepest) deepest = level;
  if (level < kBottomless) descend(level + 1);
}

// Runs the recursion on the calling thread: 1 when it ended in
// StackOverflow, with the guard's count back at zero.
int overflows() {
  deepest = 0;
  try {
    descend(0);
  } catch (const StackOverflow&) {
    return DepthGuard::depth() == 0 ? 1 : 2;
  }
  return 0;
}

void* overflows_on_thread(void* result) {
  *static_cast<int*>(result) = overflows();
  return nullptr;
}

TEST(DepthGuard, FollowsTheStackOfAThread) {
  for (std::size_t size : {256 * KiB, 1 * MiB, 8 * MiB}) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, size), 0);
    pthread_t thread;
    int result = -1;
    ASSERT_EQ(pthread_create(&thread, &attr, overflows_on_thread, &result), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result, 1) << size;
    // The stack was used, not given up at the first frames.
    EXPECT_GT(deepest * 4 * KiB, size / 8) << size;
  }
}

TEST(DepthGuard, FollowsTheStackOfTheMainThread) { EXPECT_EQ(overflows(), 1); }

TEST(DepthGuard, LargeStackHoldsTheWholeDepthLimit) {
  int outcome = run_with_large_stack([] {
    struct Walk {
      static void down(std::size_t level) {
        DepthGuard guard;
        if (level > deepest) deepest = level;
        if (level < kBottomless) down(level + 1);
      }
    };
    deepest = 0;
    try {
      Walk::down(0);
    } catch (const StackOverflow&) {
      return 1;
    }
    return 0;
  });
  EXPECT_EQ(outcome, 1);
  // The limit of levels, not the stack, ended the walk.
  EXPECT_EQ(deepest + 1, DepthGuard::kLimit);
}

TEST(LargeStack, SizesFitTheLimitsOfTheProcess) {
  struct Case {
    std::size_t address_space, data;
    std::vector<std::size_t> sizes;
  };
  const std::vector<std::size_t> all = {4 * GiB,  2 * GiB,  1 * GiB, 512 * MiB, 256 * MiB, 128 * MiB, 64 * MiB,
                                        32 * MiB, 16 * MiB, 8 * MiB, 4 * MiB,   2 * MiB,   1 * MiB};
  const Case cases[] = {
      {0, 0, all},
      {64 * GiB, 0, all},
      // ulimit -v 200000: a quarter of it, so that the heap keeps the rest.
      {200000 * KiB, 0, {32 * MiB, 16 * MiB, 8 * MiB, 4 * MiB, 2 * MiB, 1 * MiB}},
      {0, 9 * MiB, {2 * MiB, 1 * MiB}},
      {1 * GiB, 100 * MiB, {16 * MiB, 8 * MiB, 4 * MiB, 2 * MiB, 1 * MiB}},
      {3 * MiB, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(large_stack_sizes(c.address_space, c.data), c.sizes) << c.address_space;
}

}  // namespace
}  // namespace tally
