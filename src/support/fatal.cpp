/*
 * Runs the program's work and turns its outcome into an exit status. The writer installed on
 * standard output keeps the first failure's errno in stdout_errno; the final flush reads it back
 * and throws, and the guard around the work reports that like an error thrown by the work itself.
 * Output must therefore be prepared before anything is printed.
 */
#include "support/fatal.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "support/errors.hpp"
#include "support/formatter.hpp"

namespace tally {

namespace {

// errno of the first failed write on standard output, 0 while none failed.
int stdout_errno = 0;

// Standard output is routed through this writer so that the reason of a
// failure is known when the run ends, however long before it happened.
ssize_t write_stdout(void*, const char* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(STDOUT_FILENO, buf + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (stdout_errno == 0) stdout_errno = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A cookie writer must not return a negative value; the short count tells stdio of the failure.
  return static_cast<ssize_t>(done);
}

void flush_all() noexcept {
  try {
    // Formatters go first because their flush writes into the stdio streams flushed below.
    std_formatter().flush();
  } catch (...) {
  }
  try {
    err_formatter().flush();
  } catch (...) {
  }
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace

void prepare_output() {
  std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  cookie_io_functions_t io{};
  io.write = write_stdout;
  if (FILE* f = fopencookie(nullptr, "w", io)) {
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
    stdout = f;
  }
}

void finish_output() {
  flush_all();
  bool failed = std_formatter().write_failed() || std::ferror(stdout) || stdout_errno != 0;
  // EIO stands in when a failure was noticed but no errno was recorded.
  if (failed) throw SysError(std::strerror(stdout_errno != 0 ? stdout_errno : EIO));
}

int report_fatal(std::string_view description) noexcept {
  flush_all();
  static const char prefix[] = "Fatal error: exception ";
  std::fwrite(prefix, 1, sizeof prefix - 1, stderr);
  std::fwrite(description.data(), 1, description.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return 2;
}

int run_guarded(const std::function<int()>& work) noexcept {
  try {
    int status = work();
    // Called inside the try, so a failed flush replaces the work's status with 2.
    finish_output();
    return status;
  } catch (const Error& e) {
    std::string d;
    try {
      d = e.describe();
    } catch (...) {
      // Without memory for the full text, the name alone is printed, which needs no new string.
      return report_fatal(e.name());
    }
    return report_fatal(d);
  } catch (const std::bad_alloc&) {
    return report_fatal("Out_of_memory");
  } catch (const std::exception& e) {
    try {
      return report_fatal(Error::quoted(e.what()).insert(0, "Failure(") + ")");
    } catch (...) {
      return report_fatal("Failure(_)");
    }
  } catch (...) {
    return report_fatal("Failure(_)");
  }
}

}  // namespace tally
