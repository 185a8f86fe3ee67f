/*
 * Parses the command line, has run_files check each file in a child process through the work
 * callback, and prints the reports that come back. Text is written as each file's turn comes,
 * while JSON waits until the end because it is a single document. The exit status is computed from
 * the same collected reports in both formats.
 */
#include "driver/check/check_driver.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "driver/check/check_options.hpp"
#include "driver/check/file_check.hpp"
#include "driver/check/file_processes.hpp"
#include "verify/report.hpp"
#include "verify/smt_search.hpp"

namespace tally::check {

namespace {

void put(std::FILE* out, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
}

// The cooperative deadline of a child: a little before it is killed, so
// that it can still send what it has.
verify::Deadline child_deadline(std::optional<double> timeout) {
  if (!timeout) return verify::Deadline();
  // The margin is a tenth of the timeout but at most one second: 5 s leaves 4.5 s, 60 s leaves 59
  // s.
  double margin = std::min(1.0, *timeout * 0.1);
  return verify::Deadline::after(std::chrono::duration<double>(*timeout - margin));
}

}  // namespace

int run_check(int argc, const char* const* argv) {
  ParsedCommandLine parsed = parse_command_line(argc, argv);
  if (parsed.exit_now) return *parsed.exit_now;
  const CheckOptions& o = parsed.options;
  std::vector<verify::FileReport> reports;
  auto work = [&](std::size_t index, const Emit& emit) {
    check_file(o.files[index], o.domain, o.settings, verify::smt_searcher(), child_deadline(o.timeout), emit);
  };
  run_files(o.files, o.domain, o.jobs, o.timeout, work, [&](std::size_t, verify::FileReport& r) {
    if (o.format == OutputFormat::Text) {
      put(stdout, verify::file_text(r));
      // Flushed before the error is written, so that on a shared terminal a file's report comes
      // before its error.
      std::fflush(stdout);
      std::string error = verify::error_text(r);
      if (!error.empty()) {
        put(stderr, error + "\n");
        std::fflush(stderr);
      }
    }
    reports.push_back(r);
  });
  if (o.format == OutputFormat::Json) {
    put(stdout, verify::json_document(reports));
  } else {
    put(stdout, verify::summary_text(reports));
  }
  std::fflush(stdout);
  return verify::exit_status(reports);
}

}  // namespace tally::check
