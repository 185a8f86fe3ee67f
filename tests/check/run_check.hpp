// Runs the tally-check binary as a child process with its outputs captured,
// in a scratch folder of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tally::testing {

struct CheckRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed by a signal
};

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder under the system's temporary folder, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tally-check-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }
  // Writes `text` to the file `name` of the folder; returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }

 private:
  std::filesystem::path dir_;
};

// Runs the checker with `args` in `scratch`'s folder. The alarm is a hang
// guard far above any correct run.
inline CheckRun run_check(const std::vector<std::string>& args, const Scratch& scratch,
                          unsigned hang_guard_seconds = 600) {
  const std::string out_path = (scratch.dir() / "run.out").string();
  const std::string err_path = (scratch.dir() / "run.err").string();
  CheckRun r;
  int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char*> argv;
  std::string name = "tally-check";
  argv.push_back(name.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string dir = scratch.dir().string();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    alarm(hang_guard_seconds);
    execv(TALLY_CHECK_BINARY, argv.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) break;
  }
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = read_all(out_path);
  // The sanitizers' warnings about the large stack are not the checker's.
  std::string err = read_all(err_path);
  std::size_t from = 0;
  while (from < err.size()) {
    std::size_t nl = err.find('\n', from);
    std::string line = err.substr(from, nl == std::string::npos ? std::string::npos : nl - from + 1);
    if (line.rfind("==", 0) != 0 && line.rfind("False positive error reports", 0) != 0 &&
        line.rfind("For details see https://github.com/google/sanitizers", 0) != 0)
      r.err += line;
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  return r;
}

}  // namespace tally::testing
