// Runs the analyser as a process, for the outcomes that depend on how its
// outputs and inputs behave at the system level.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
  std::string err;
  int status = -1;
};

enum class Out { Pipe, ClosedPipe, Closed, Null };

// What the child does when it cannot start tally; tally itself exits with
// 0, 2 or 3.
constexpr int kNoSetuid = 125, kNoChdir = 126, kNoExec = 127;

// Runs `binary` (tally by default) with `args` in `dir`, as the user 65534
// when `as_nobody`, with its address space limited to `memory_limit` bytes
// when that is not 0; standard output goes nowhere useful.
Outcome run(const std::vector<std::string>& args, Out out, const std::string& dir = ".", bool as_nobody = false,
            const std::string& binary = TALLY_BINARY, rlim_t memory_limit = 0) {
  const rlimit mem{memory_limit, memory_limit};
  int err_pipe[2], out_pipe[2];
  if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) return {};
  if (out == Out::ClosedPipe) close(out_pipe[0]);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    if (out == Out::Closed) {
      close(1);
    } else if (out == Out::Null) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    if (memory_limit != 0 && setrlimit(RLIMIT_AS, &mem) != 0) _exit(kNoSetuid);
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(kNoSetuid);
    if (chdir(dir.c_str()) != 0) _exit(kNoChdir);
    std::vector<char*> argv;
    std::string name = "tally";
    argv.push_back(name.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(kNoExec);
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
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "tally-perm-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  chmod(dir.c_str(), 0755);
  const fs::path path = dir / "locked.fst";
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0000);
  ASSERT_GE(fd, 0);
  close(fd);
  chmod(path.c_str(), 0000);
  // Root reads every file: the run then goes as an unprivileged user, on a
  // copy of the binary beside the file, since the build may lie in a folder
  // that only its owner can enter.
  const bool root = geteuid() == 0;
  std::string binary = TALLY_BINARY;
  if (root) {
    const fs::path copy = dir / "tally";
    std::error_code ec;
    fs::copy_file(TALLY_BINARY, copy, ec);
    ASSERT_FALSE(ec) << "cannot copy the binary to " << copy << ": " << ec.message();
    chmod(copy.c_str(), 0755);
    binary = copy.string();
  }
  Outcome o = run({"locked.fst"}, Out::Pipe, dir.string(), root, binary);
  fs::remove_all(dir);
  if (root && o.status == kNoSetuid) GTEST_SKIP() << "this process cannot change to an unprivileged user";
  if (root && (o.status == kNoChdir || o.status == kNoExec))
    GTEST_SKIP() << "an unprivileged user cannot run a program in " << dir
                 << " (set TMPDIR to a folder that every user can enter)";
  EXPECT_EQ(o.err, "Fatal error: exception Sys_error(\"locked.fst: Permission denied\")\n");
  EXPECT_EQ(o.status, 2);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A model of `n` states in a ring.
std::string ring(int n) {
  std::string states, transitions;
  for (int i = 0; i < n; ++i) {
    states += ", s" + std::to_string(i);
    transitions += "transition t" + std::to_string(i) + " := { from := s" + std::to_string(i) + "; to := s" +
                   std::to_string((i + 1) % n) + "; guard := x >= 0; action := x' = x + 1; };\n";
  }
  return "model m { var x, y; states init" + states +
         ";\ntransition t := { from := init; to := s0; guard := true; };\n" + transitions +
         "}\nstrategy s { Region init := { state = init }; }\n";
}

// Deeply nested or large input in a small address space, where the large
// stack cannot be reserved and memory runs out: whatever stack and memory
// the run gets, it ends with its result or with a clean error, never with a
// signal.
TEST(Process, DeepOrLargeInputUnderAMemoryLimit) {
#if TALLY_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than these limits";
#endif
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "tally-deep-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  const int n = 80000;
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"parens.fst",
       "model m { var x; states init; transition t := { from := init; to := init; guard := " + repeat("(", n) +
           "x > 0" + repeat(")", n) + "; }; }\nstrategy s { Region init := { state = init }; }\n"},
      {"blocks.c", "int main() " + repeat("{", n) + repeat("}", n) + "\n"},
      {"parens.c", "int main() { int x; x = " + repeat("(", n) + "1" + repeat(")", n) + "; }\n"},
      {"ring.fst", ring(20000)},
  };
  for (const auto& [name, text] : inputs) std::ofstream(dir / name) << text;
  const std::string stack_overflow = "Fatal error: exception Stack_overflow\n";
  const std::string out_of_memory = "Fatal error: exception Out_of_memory\n";
  for (rlim_t kib : {rlim_t{200000}, rlim_t{60000}}) {
    for (const auto& [name, text] : inputs) {
      for (const char* analysis : {"reachability-ms", "reachability-dbm"}) {
        Outcome o = run({"-analysis", analysis, name}, Out::Null, dir.string(), false, TALLY_BINARY, kib << 10);
        const bool clean =
            o.status == 0 ? o.err.empty() : o.status == 2 && (o.err == stack_overflow || o.err == out_of_memory);
        EXPECT_TRUE(clean) << name << " " << analysis << " in " << kib << " KiB: status " << o.status << ", " << o.err;
      }
    }
  }
  fs::remove_all(dir);
}

}  // namespace
