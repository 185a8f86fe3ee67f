// Files are read in blocks, only as far as the lexer asks: a model that ends
// early is never read to its end, a pipe is read as it comes, and tokens,
// comments and error positions that straddle two blocks read exactly as they
// do from a string.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "frontends/c/c_compiler.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "support/formatter.hpp"

namespace tally {
namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tally_input_XXXXXX").string();
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TempDir() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

std::string write(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The dot text of a graph (without its title, which names the file), or the
// error its compilation ends with.
template <class F>
std::string outcome(F&& compile, bool fast) {
  try {
    ProgramGraph g = compile();
    // Labels go through the shared string formatter, so the graph goes to
    // a formatter of its own.
    Formatter f(Formatter::Sink::Buffer);
    print_dot(Printer<std::string>(fast ? fast::print_state_data : c::print_state_data),
              Printer<Transition>(fast ? fast::print_transition : c::print_transition),
              Printer<ProgramData>([](Formatter&, const ProgramData&) {}), f, g);
    f.flush();
    return f.take_buffer();
  } catch (const Error& e) {
    return e.describe();
  }
}

// A FAST model of about `bytes` bytes whose transitions carry long names,
// comments of every length and numbers, so that some of each straddle the
// blocks in which a file is read.
std::string big_fast_model(std::size_t bytes) {
  std::string t = "// a model\nmodel big {\n  var x, y;\n  states init, s;\n";
  for (int k = 0; t.size() < bytes; ++k) {
    std::string name = "t" + std::string(static_cast<std::size_t>(k % 97), '_') + std::to_string(k);
    t += "  transition " + name + " := { from := init; to := s; // " + std::string(static_cast<std::size_t>(k % 300), '-') +
         "\n    guard := x >= " + std::to_string(k * 7919 % 100003) + " && y < 1/" + std::to_string(k % 9 + 1) +
         "; action := y' = 2.5e-1 x + " + std::to_string(k) + "; };\n";
  }
  return t + "}\nstrategy s { Region r := { x >= 0 }; }\n";
}

// A C program of about `bytes` bytes with block comments of every length.
std::string big_c_program(std::size_t bytes) {
  std::string t = "int x, y;\nint main() {\n";
  for (int k = 0; t.size() < bytes; ++k) {
    t += "  /* " + std::string(static_cast<std::size_t>(k % 400), '*') + "\n */ x = x + " + std::to_string(k) +
         "; if (y > 0x" + std::to_string(k % 1000) + ") y--;\n";
  }
  return t + "}\n";
}

TEST(InputReading, FilesReadAsStringsAre) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string fast_model = big_fast_model(300000);
  const std::string c_program = big_c_program(300000);
  struct Case {
    const char* what;
    bool fast;
    std::string text;
    const char* outcome;  // how the outcome starts
  };
  // Places after the given text, so that an inserted error is not inside a
  // comment.
  auto after = [](const std::string& text, const std::string& what, std::size_t from) {
    return text.find(what, from) + what.size();
  };
  const std::size_t illegal = after(fast_model, "guard := ", 200000);
  const std::size_t syntax = after(fast_model, "action := ", 250000);
  const std::size_t number = after(fast_model, "guard := x >= ", 290000);
  const std::size_t brace = after(c_program, "*/", 150000);
  const Case cases[] = {
      {"a large model", true, fast_model, "digraph"},
      {"a large program", false, c_program, "digraph"},
      // Errors far into the input, after several blocks.
      {"an illegal character", true, fast_model.substr(0, illegal) + "@" + fast_model.substr(illegal),
       "Types.LexingError"},
      {"a syntax error", true, fast_model.substr(0, syntax) + ";;" + fast_model.substr(syntax), "Types.ParsingError"},
      {"a number too large", true,
       fast_model.substr(0, number) + "99999999999999999999" + fast_model.substr(number), "Types.LexingError"},
      {"an unterminated comment", false, c_program + "/* never closed", "Types.LexingError"},
      {"a C syntax error", false, c_program.substr(0, brace) + "}" + c_program.substr(brace), "Types.ParsingError"},
      // Text after the closing brace of the strategy is never looked at.
      {"junk after the model", true, fast_model + std::string(200000, '@'), "digraph"},
  };
  for (const Case& c : cases) {
    std::string path = write(dir.path, c.fast ? "m.fst" : "m.c", c.text);
    std::string from_file, from_string;
    if (c.fast) {
      from_file = outcome([&] { return fast::compile_file(path); }, true);
      from_string = outcome([&] { return fast::compile_string(c.text); }, true);
    } else {
      from_file = outcome([&] { return c::compile_file(path); }, false);
      from_string = outcome([&] { return c::compile_string(c.text); }, false);
    }
    // The integer-conversion failure names the file; the rest is the same.
    std::string::size_type at = from_file.find(path);
    if (at != std::string::npos) from_file.erase(at, path.size());
    EXPECT_EQ(from_file.rfind(c.outcome, 0), 0u) << c.what << ": " << from_file.substr(0, 200);
    EXPECT_TRUE(from_file == from_string) << c.what << ":\n" << from_file.substr(0, 300) << "\n"
                                          << from_string.substr(0, 300);
  }
}

TEST(InputReading, EndlessInputEndsAtTheFirstIllegalByte) {
  // The first byte of /dev/zero is an illegal character in both languages.
  const std::string expected = std::string("Types.LexingError(\"line 1 characters 0-1 : '") + '\0' + "'\")";
  EXPECT_EQ(outcome([] { return fast::compile_file("/dev/zero"); }, true), expected);
  EXPECT_EQ(outcome([] { return c::compile_file("/dev/zero"); }, false), expected);
}

TEST(InputReading, APipeIsReadOnlyUpToTheEndOfTheModel) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string fifo = dir.path + "/m.fst";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string model = big_fast_model(100000);
  std::mutex m;
  std::condition_variable cv;
  bool parsed = false, closed_first = false;
  // The writer keeps the pipe open until the model is compiled; a reader
  // that waited for the end of the input would wait until the hang guard
  // below closes it.
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::string text = model + "trailing text that never ends";
    for (std::size_t at = 0; at < text.size();) {
      ssize_t n = ::write(fd, text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::minutes(5), [&] { return parsed; })) closed_first = true;
    ::close(fd);
  });
  std::string from_pipe = outcome([&] { return fast::compile_file(fifo); }, true);
  {
    std::lock_guard lock(m);
    parsed = true;
  }
  cv.notify_all();
  writer.join();
  EXPECT_FALSE(closed_first);
  EXPECT_TRUE(from_pipe == outcome([&] { return fast::compile_string(model); }, true)) << from_pipe.substr(0, 300);
}

TEST(InputReading, SystemErrorsKeepTheirTexts) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  EXPECT_EQ(outcome([&] { return fast::compile_file(dir.path); }, true), "Sys_error(\"Is a directory\")");
  EXPECT_EQ(outcome([&] { return c::compile_file(dir.path); }, false), "Sys_error(\"Is a directory\")");
  const std::string missing = dir.path + "/missing.c";
  EXPECT_EQ(outcome([&] { return c::compile_file(missing); }, false),
            "Sys_error(\"" + missing + ": No such file or directory\")");
}

}  // namespace
}  // namespace tally
