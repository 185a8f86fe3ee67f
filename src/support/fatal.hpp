// How a run ends: the checked exit flush and the one fatal-error path.
//
// An error that escapes the program's work is reported, after every
// output already produced has been flushed, as
//   Fatal error: exception <qualified name>(<payload>)
// on standard error, with exit status 2. A run that otherwise ends well but
// could not write its standard output (a full disk, a closed pipe) ends the
// same way with Sys_error("<reason>").
#pragma once

#include <functional>
#include <string_view>

namespace tally {

// Call once at start-up, before any output: ignores SIGPIPE (a closed pipe
// becomes a write error) and records the reason of the first failed write
// on standard output.
void prepare_output();

// Flushes the standard-output and standard-error formatters and channels;
// throws SysError with the reason when writing standard output has failed
// at any point of the run.
void finish_output();

// The fatal-error path: flushes the outputs (ignoring their failures),
// writes "Fatal error: exception <description>\n" on standard error and
// returns the exit status 2.
int report_fatal(std::string_view description) noexcept;

// Runs `work` and then finish_output; returns work's exit status, or
// report_fatal's for anything thrown (Error::describe() for the system's
// errors, Out_of_memory for an exhausted heap, Failure("...") for any other
// exception).
int run_guarded(const std::function<int()>& work) noexcept;

}  // namespace tally
