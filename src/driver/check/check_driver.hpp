// tally-check's main sequence: the command line, each file checked in a
// process of its own, the reports printed in the order of the files, and
// the exit status.
#pragma once

namespace tally::check {

int run_check(int argc, const char* const* argv);

}  // namespace tally::check
