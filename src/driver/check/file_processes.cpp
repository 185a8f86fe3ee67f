/*
 * Runs one forked child per file, at most jobs at a time, and gathers their results over pipes.
 * Each round of the main loop fills the free slots, polls the pipes until there is output or a
 * deadline, folds complete lines into the reports, and finishes children that closed their pipe or
 * ran out of time. Children may end in any order, but done is called in the order of the files.
 */
#include "driver/check/file_processes.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace tally::check {

namespace {

using Clock = std::chrono::steady_clock;

// fd is the parent's read end of the pipe; buffer holds bytes received but not yet folded into the
// report.
struct Child {
  std::size_t index = 0;
  pid_t pid = -1;
  int fd = -1;
  Clock::time_point start;
  std::string buffer;
  bool finished = false;  // its last message arrived
};

// write may accept only part of the text, so it is repeated for the rest. An interrupted call is
// retried; any other error drops what is left.
void write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Folds the complete lines of the child's buffer into its report.
void take_lines(Child& c, verify::FileReport& r) {
  // With "A\nB\nC" in the buffer, A and B are handled, from ends at 4, and only the incomplete C
  // stays for the next read.
  std::size_t from = 0;
  for (;;) {
    std::size_t nl = c.buffer.find('\n', from);
    if (nl == std::string::npos) break;
    // The final false makes parse return a discarded value instead of throwing, so a malformed
    // line is skipped.
    auto message = verify::Json::parse(c.buffer.begin() + static_cast<std::ptrdiff_t>(from),
                                         c.buffer.begin() + static_cast<std::ptrdiff_t>(nl), nullptr, false);
    if (!message.is_discarded()) {
      if (message.contains("done") || message.contains("error")) c.finished = true;
      apply_message(r, message);
    }
    from = nl + 1;
  }
  c.buffer.erase(0, from);
}

}  // namespace

void run_files(const std::vector<std::string>& files, const std::string& domain, int jobs,
               std::optional<double> timeout, const ChildWork& work,
               const std::function<void(std::size_t, verify::FileReport&)>& done) {
  std::vector<verify::FileReport> reports(files.size());
  std::vector<bool> ended(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    reports[i].file = files[i];
    reports[i].domain = domain;
  }
  std::vector<Child> running;
  std::size_t next = 0, reported = 0;

  auto finish = [&](Child& c, bool timed_out) {
    verify::FileReport& r = reports[c.index];
    int status = 0;
    // The kill must precede waitpid, which would otherwise block until the check ended by itself.
    if (timed_out) ::kill(c.pid, SIGKILL);
    while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(c.fd);
    // timed_out is passed as true only where timeout has a value, so the dereference holds.
    r.seconds = timed_out ? *timeout : seconds_since(c.start);
    if (timed_out) {
      r.status = verify::FileStatus::Timeout;
    } else if (!c.finished) {
      r.status = verify::FileStatus::Error;
      std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                            : "status " + std::to_string(WEXITSTATUS(status));
      r.error = verify::FileError{0, 0, "the check ended without a result (" + how + ")"};
    }
    ended[c.index] = true;
    // If file 1 ends before file 0, nothing is handed on yet; when file 0 ends, both go out, 0
    // first.
    while (reported < files.size() && ended[reported]) {
      done(reported, reports[reported]);
      ++reported;
    }
  };

  while (reported < files.size()) {
    while (next < files.size() && static_cast<int>(running.size()) < jobs) {
      int fds[2];
      if (::pipe(fds) != 0) throw SysError(std::string("pipe: ") + std::strerror(errno));
      // The child inherits a copy of the stdio buffers; emptying them first keeps pending text
      // from being printed twice.
      std::fflush(stdout);
      std::fflush(stderr);
      pid_t pid = ::fork();
      if (pid < 0) throw SysError(std::string("fork: ") + std::strerror(errno));
      if (pid == 0) {
        ::close(fds[0]);
        // The child also inherits the read ends of its siblings' pipes, which it has no use for.
        for (const Child& c : running) ::close(c.fd);
        const int out = fds[1];
        work(next, [out](const verify::Json& m) { write_all(out, message_line(m)); });
        ::close(out);
        ::_exit(0);
      }
      ::close(fds[1]);
      Child c;
      c.index = next++;
      c.pid = pid;
      // The parent has closed its write end above, so read can return 0 once the child's side is
      // closed; with a copy still open here, the end would never show.
      c.fd = fds[0];
      c.start = Clock::now();
      running.push_back(std::move(c));
    }
    if (running.empty()) break;
    // Wait for output, or for the first deadline.
    int wait_ms = -1;
    if (timeout) {
      double least = 1e9;
      for (const Child& c : running) least = std::min(least, *timeout - seconds_since(c.start));
      // The cast rounds down, so a millisecond is added: 0.0004 s left gives 1 and not 0, which
      // would make the loop spin until the deadline.
      wait_ms = least <= 0 ? 0 : static_cast<int>(least * 1000) + 1;
    }
    std::vector<pollfd> polls;
    // polls[i] belongs to running[i], so running must not change before the loop below has used
    // both.
    for (const Child& c : running) polls.push_back(pollfd{c.fd, POLLIN, 0});
    int n = ::poll(polls.data(), polls.size(), wait_ms);
    // After an interrupted poll n is negative: the reads below are skipped, but the deadlines are
    // still tested.
    if (n < 0 && errno != EINTR) throw SysError(std::string("poll: ") + std::strerror(errno));
    std::vector<Child> still;
    for (std::size_t i = 0; i < running.size(); ++i) {
      Child& c = running[i];
      bool closed = false;
      if (n > 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[65536];
        // One read per round, so a busy child cannot hold up the others; what remains is reported
        // by the next poll.
        ssize_t got = ::read(c.fd, buf, sizeof buf);
        if (got > 0) {
          c.buffer.append(buf, static_cast<std::size_t>(got));
          take_lines(c, reports[c.index]);
        } else if (got == 0 || errno != EINTR) {
          closed = true;
        }
      }
      if (closed) {
        // A closed pipe is tested before the deadline, so a child that ended right at its limit is
        // not marked as timed out.
        finish(c, false);
      } else if (timeout && seconds_since(c.start) >= *timeout) {
        finish(c, true);
      } else {
        still.push_back(std::move(c));
      }
    }
    running = std::move(still);
  }
}

}  // namespace tally::check
