#include "driver/dispatch.hpp"

#include "driver/analyses.hpp"
#include "support/errors.hpp"
#include "support/read_file.hpp"

namespace tally {

// The front end compiles `file` into a program graph; analysis_kind
// (analysis) then selects ZonesReachability or MultisetReachability, whose
// run_and_print prints the result on std_formatter().
void analyse(FrontEnd front_end, const std::string& file, const std::string& analysis,
             Configuration& config) {
  (void)front_end;
  (void)analysis;
  (void)config;
  // No front end is wired in yet. Reading the input as a front end would
  // makes an unreadable file fail the way it will with one.
  read_file(file);
  throw NotImplemented("front end not available");
}

}  // namespace tally
