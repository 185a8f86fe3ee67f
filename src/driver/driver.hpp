// The command line and the main sequence of a run.
#pragma once

#include <string>
#include <vector>

#include "support/arg_parser.hpp"
#include "support/configuration.hpp"

namespace tally {

// The texts and tables of the command line, for program name `program`.
std::string default_usage_message(const std::string& program);
std::string specialized_usage_message(const std::string& program, const std::string& analysis);
// "analysis" = String "reachability-ms", "verbose" = Int 0, "dot_output" = Bool false.
ConfigValues default_configuration();
// "-analysis", "-verbose" and "-version", acting on `config`.
OptionTable default_arguments(Configuration& config);

// The option actions; each rejects a value by throwing Bad.
void set_file(Configuration& config, const std::string& path);
void set_analysis(Configuration& config, const std::string& name);
void set_verbose(Configuration& config, std::int64_t level);

// The whole command-line analysis of `argv` (argv[0] is the program name).
// Throws Usage after a command-line error has been reported, Version after
// "-version" has printed the version, and ParseExit when the option parser
// has ended the run itself.
Configuration get_arguments(const std::vector<std::string>& argv);

// One run of the program; returns its exit status (0, 2 or 3). Errors other
// than the command line's and the file format's pass through.
int run_driver(const std::vector<std::string>& argv);

}  // namespace tally
