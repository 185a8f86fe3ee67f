// The analyser's entry point: the whole run happens on a thread with a large
// stack, and whatever escapes it ends through the fatal-error path.
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "support/errors.hpp"
#include "support/fatal.hpp"
#include "support/large_stack.hpp"

int main(int argc, char** argv) {
  tally::prepare_output();
  return tally::run_with_large_stack([argc, argv] {
    return tally::run_guarded([argc, argv] {
      // Like any other use of the program name, a missing argument 0 is an
      // index out of bounds.
      if (argc < 1) throw tally::InvalidArgument("index out of bounds");
      std::vector<std::string> args(argv, argv + argc);
      return tally::run_driver(args);
    });
  });
}
