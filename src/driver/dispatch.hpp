// From a parsed command line to the analysis output: the front end chosen
// by the file's extension compiles the file, then the named analysis runs
// over the program graph and prints its result on standard output.
#pragma once

#include <string>

#include "support/configuration.hpp"

namespace tally {

enum class FrontEnd { Fast, C };

// Compiles `file` with `front_end`, then runs `analysis` over the result
// with `config`. Compile errors end the run before any analysis work.
void analyse(FrontEnd front_end, const std::string& file, const std::string& analysis,
             Configuration& config);

}  // namespace tally
