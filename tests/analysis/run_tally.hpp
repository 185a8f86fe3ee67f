// Runs the tally binary as a child process with its outputs captured, for
// the tests that analyse whole model collections.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tally::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;
  bool timed_out = false;
};

// A fresh folder of its own under the system's temporary folder, or an
// empty path when none can be made.
inline std::filesystem::path make_scratch_dir(const std::string& prefix) {
  std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(t.data()) == nullptr) return {};
  return t;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs TALLY_BINARY with `args` (argument 0 is "tally"); its outputs go to
// two files of `scratch` named after `tag`, read back and removed. The
// child gets a wall-clock alarm of `timeout_seconds`, so a run that does not
// end is killed by SIGALRM, and, when `memory_limit` is not 0, that limit
// on its address space (not under AddressSanitizer, which reserves far more
// address space than any limit).
inline RunResult run_tally(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                           const std::string& tag, unsigned timeout_seconds, rlim_t memory_limit = 0) {
  const std::string out_path = (scratch / (tag + ".out")).string();
  const std::string err_path = (scratch / (tag + ".err")).string();
  RunResult r;
  // Opened with close-on-exec so that children started by other threads
  // do not inherit them.
  int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out_fd < 0 || err_fd < 0) {
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    r.err = "cannot create output files";
    return r;
  }
  std::vector<char*> argv;
  std::string name = "tally";
  argv.push_back(name.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  [[maybe_unused]] const rlimit mem{memory_limit, memory_limit};
  // vfork, not fork: copying the address space of a large test process (under
  // AddressSanitizer above all) for every run would cost more than the runs.
  pid_t pid = vfork();
  if (pid == 0) {
    // The child shares the parent's memory until it execs: system calls only.
    dup2(out_fd, 1);
    dup2(err_fd, 2);
#if !TALLY_SANITIZED
    if (memory_limit != 0) setrlimit(RLIMIT_AS, &mem);
#endif
    alarm(timeout_seconds);
    execv(TALLY_BINARY, argv.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  if (pid < 0) {
    r.err = "fork failed";
    return r;
  }
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) break;
  }
  if (WIFEXITED(st)) {
    r.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    r.signal = WTERMSIG(st);
    r.timed_out = r.signal == SIGALRM;
  }
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return r;
}

}  // namespace tally::testing
