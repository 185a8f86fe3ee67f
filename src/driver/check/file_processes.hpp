// Each file checked in a process of its own: at most `jobs` at once, each
// killed once its time is over, the reports handed back in the order of
// the files whatever order the processes end in.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/check/file_check.hpp"
#include "verify/report.hpp"

namespace tally::check {

// The work of one child: check file number `index`, sending messages
// through `emit`.
using ChildWork = std::function<void(std::size_t index, const Emit& emit)>;

// Runs `work` for every file in a child process. `done(i, report)` is
// called for each file in order, as soon as it and every file before it
// have ended. A child that runs past `timeout` seconds is killed and its
// report has status Timeout, with what it had sent; one that ends without
// its last message (a crash) has status Error.
void run_files(const std::vector<std::string>& files, const std::string& domain, int jobs,
               std::optional<double> timeout, const ChildWork& work,
               const std::function<void(std::size_t, verify::FileReport&)>& done);

}  // namespace tally::check
