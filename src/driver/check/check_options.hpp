// tally-check's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verify/check_model.hpp"

namespace tally::check {

enum class OutputFormat { Text, Json };

struct CheckOptions {
  std::string domain = "auto";
  verify::CheckSettings settings;
  std::optional<double> timeout;  // seconds per file
  OutputFormat format = OutputFormat::Text;
  int jobs = 1;
  std::vector<std::string> files;
};

// The options of `argv`, or the exit status of a run that ends here: 0
// after --help or --version, 2 after a command-line error (both with their
// message printed).
struct ParsedCommandLine {
  CheckOptions options;
  std::optional<int> exit_now;
};
ParsedCommandLine parse_command_line(int argc, const char* const* argv);

// The defaults, chosen on the published models (docs/tally-check.md).
inline constexpr std::int64_t kDefaultWidening = 3;
inline constexpr std::int64_t kDefaultDescending = 1;

}  // namespace tally::check
