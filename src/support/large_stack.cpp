#include "support/large_stack.hpp"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>

namespace tally {

namespace {

struct Job {
  const std::function<int()>* work;
  int result = 0;
};

void* trampoline(void* arg) {
  auto* job = static_cast<Job*>(arg);
  job->result = (*job->work)();
  return nullptr;
}

// The soft limit of a resource, or 0 when there is none.
std::size_t soft_limit(int resource) {
  rlimit l{};
  if (getrlimit(resource, &l) != 0 || l.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(l.rlim_cur);
}

}  // namespace

std::vector<std::size_t> large_stack_sizes(std::size_t address_space_limit, std::size_t data_limit) {
  constexpr std::size_t kLargest = std::size_t{4} << 30;
  constexpr std::size_t kSmallest = std::size_t{1} << 20;
  std::size_t cap = kLargest;
  for (std::size_t limit : {address_space_limit, data_limit}) {
    if (limit != 0) cap = std::min(cap, limit / 4);
  }
  std::vector<std::size_t> sizes;
  for (std::size_t size = kLargest; size >= kSmallest; size /= 2) {
    if (size <= cap) sizes.push_back(size);
  }
  return sizes;
}

int run_with_large_stack(const std::function<int()>& work) {
  Job job{&work};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return work();
  // Stack pages are committed only when touched, so a large reservation
  // costs address space only; a smaller one is tried when it cannot be had.
  pthread_t thread;
  bool started = false;
  for (std::size_t size : large_stack_sizes(soft_limit(RLIMIT_AS), soft_limit(RLIMIT_DATA))) {
    if (pthread_attr_setstacksize(&attr, size) != 0) continue;
    if (pthread_create(&thread, &attr, trampoline, &job) == 0) {
      started = true;
      break;
    }
  }
  pthread_attr_destroy(&attr);
  if (!started) return work();
  pthread_join(thread, nullptr);
  return job.result;
}

}  // namespace tally
