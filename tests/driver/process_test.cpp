// Runs the analyser as a process, for the outcomes that depend on how its
// outputs and inputs behave at the system level.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string err;
  int status = -1;
};

enum class Out { Pipe, ClosedPipe, Closed };

// Runs tally with `args` in `dir`; standard output goes nowhere useful.
Outcome run(const std::vector<std::string>& args, Out out, const std::string& dir = ".",
            bool as_nobody = false) {
  int err_pipe[2], out_pipe[2];
  if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) return {};
  if (out == Out::ClosedPipe) close(out_pipe[0]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    if (out == Out::Closed)
      close(1);
    else
      dup2(out_pipe[1], 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    std::vector<char*> argv;
    std::string name = "tally";
    argv.push_back(name.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(TALLY_BINARY, argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  close(out_pipe[1]);
  Outcome o;
  char buf[4096];
  ssize_t n;
  while ((n = read(err_pipe[0], buf, sizeof buf)) > 0) o.err.append(buf, static_cast<std::size_t>(n));
  close(err_pipe[0]);
  if (out != Out::ClosedPipe) close(out_pipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return o;
}

TEST(Process, OutputToAClosedPipeIsAnError) {
  for (auto args : std::vector<std::vector<std::string>>{{"-version"}, {"-help"}}) {
    Outcome o = run(args, Out::ClosedPipe);
    EXPECT_EQ(o.err, "Fatal error: exception Sys_error(\"Broken pipe\")\n") << args[0];
    EXPECT_EQ(o.status, 2) << args[0];
  }
}

TEST(Process, OutputToAClosedDescriptorIsAnError) {
  Outcome o = run({"-version"}, Out::Closed);
  EXPECT_EQ(o.err, "Fatal error: exception Sys_error(\"Bad file descriptor\")\n");
  EXPECT_EQ(o.status, 2);
}

TEST(Process, ErrorsWithoutStandardOutputStillReport) {
  Outcome o = run({"-x"}, Out::Closed);
  EXPECT_EQ(o.err.rfind("tally: unknown option `-x'.\nUsage: tally [options] file \n", 0), 0u) << o.err;
  EXPECT_EQ(o.status, 2);
}

TEST(Process, UnreadableInputFile) {
  char dir[] = "/tmp/tally-perm-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  chmod(dir, 0755);
  std::string path = std::string(dir) + "/locked.fst";
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0000);
  ASSERT_GE(fd, 0);
  close(fd);
  chmod(path.c_str(), 0000);
  // Root reads every file: run as an unprivileged user then.
  bool root = geteuid() == 0;
  Outcome o = run({"locked.fst"}, Out::Pipe, dir, root);
  EXPECT_EQ(o.err, "Fatal error: exception Sys_error(\"locked.fst: Permission denied\")\n");
  EXPECT_EQ(o.status, 2);
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
