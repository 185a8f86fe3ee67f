// tally-check's entry point: the run happens on a thread with a large stack
// (each file's process inherits it), so that deeply nested input ends with
// a message and never exhausts the stack.
#include <csignal>

#include "driver/check/check_driver.hpp"
#include "support/large_stack.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return tally::run_with_large_stack([argc, argv] { return tally::check::run_check(argc, argv); });
}
