#include "support/large_stack.hpp"

#include <pthread.h>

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

}  // namespace

int run_with_large_stack(const std::function<int()>& work) {
  Job job{&work};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return work();
  // Stack pages are committed only when touched, so a large reservation costs nothing.
  constexpr std::size_t sizes[] = {std::size_t{4} << 30, std::size_t{1} << 30, std::size_t{256} << 20};
  pthread_t thread;
  bool started = false;
  for (std::size_t size : sizes) {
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
