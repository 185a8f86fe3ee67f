// pp-replay against layouts computed by OCaml's Format module
// (tools/format-oracle): every program under data/format/<dir>/*.in must
// print exactly its .out file.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  std::string out;
  int status;
};

// A single quote cannot be escaped inside a single-quoted shell word, so each one closes the word,
// adds \' and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command and returns its standard output and exit status.
Outcome run(const std::string& command) {
  // The status stays -1 when popen fails, a value no exit status can have.
  Outcome r{{}, -1};
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the shell and returns a wait status, not an exit code; for a pipeline the
  // shell reports the last command, which here is the replay binary.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Binary mode keeps the bytes as they are for an exact comparison; a file that cannot be opened
// reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome replay_file(const fs::path& in) { return run(quote(PP_REPLAY_BINARY) + " < " + quote(in.string())); }

Outcome replay_text(const std::string& program) {
  // printf '%s' passes the program on unchanged, without adding a newline after its last line.
  return run("printf '%s' " + quote(program) + " | " + quote(PP_REPLAY_BINARY) + " 2>/dev/null");
}

fs::path data_dir() { return fs::path(TALLY_SOURCE_DIR) / "tests/support/data/format"; }

void check_directory(const std::string& name) {
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(data_dir() / name))
    if (e.path().extension() == ".in") inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  // Without this check an empty directory would pass with nothing compared.
  ASSERT_FALSE(inputs.empty()) << "no programs in " << name;
  for (const fs::path& in : inputs) {
    SCOPED_TRACE(in.filename().string());
    fs::path expected = in;
    expected.replace_extension(".out");
    Outcome r = replay_file(in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, read(expected));
  }
}

TEST(PpReplay, HandWrittenProgramsMatchTheReference) { check_directory("hand"); }

TEST(PpReplay, RandomProgramsMatchTheReference) { check_directory("random"); }

TEST(PpReplay, InstructionsAndTheirForms) {
  struct Case {
    const char* program;
    const char* out;
  };
  // In the first case the empty text adds nothing and the blank after b is kept; in the last,
  // closing boxes that were never opened has no effect.
  const Case cases[] = {
      {"text a b \ntext\ntext c", "a b c"},
      {"open h\ntext a\nbreak 2 0\ntext b\nclose", "a  b"},
      {"open v 3\ntext a\nbreak 1 0\ntext b\nclose\nflush\ntext c", "a\n   b\nc"},
      {"text a\nnl\ntext b\nnewline\ntext c", "a\nb\nc"},
      {"text a\nclose\nclose\ntext b", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Outcome r = replay_text(c.program);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(PpReplay, UnknownInstructionEndsWithStatus2) {
  const char* programs[] = {"text a\njump 3\ntext b\n", "open x 0\n", "break 1\n",
                            "break a b\n", "close 1\n", "\n", "Text a\n"};
  for (const char* p : programs) {
    SCOPED_TRACE(p);
    // The order of the redirections matters: standard error goes to the pipe first and only then
    // is standard output dropped, so r.out holds the error text alone.
    Outcome r = run("printf '%s' " + quote(p) + " | " + quote(PP_REPLAY_BINARY) + " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("unknown instruction"), std::string::npos) << r.out;
  }
  // What was printed before the faulty line is still written.
  EXPECT_EQ(replay_text("text a\njump\n").out, "a");
}

TEST(PpReplay, FailedWriteEndsWithStatus2) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The \n sequences reach printf as they are, and it turns them into newlines. /dev/full refuses
  // writes for lack of space, which must surface as status 2.
  Outcome r = run("printf 'text a\\nflush\\n' | " + quote(PP_REPLAY_BINARY) + " > /dev/full");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
