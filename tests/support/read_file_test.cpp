/*
 * Writes a file of 200005 bytes and checks that read_file gives it back unchanged, then checks the
 * text of the SysError thrown for a directory and for a missing path.
 */
#include "support/read_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/errors.hpp"

namespace tally {
namespace {

std::string sys_error_of(const std::string& path) {
  try {
    read_file(path);
  } catch (const SysError& e) {
    return e.describe();
  }
  return "no error";
}

TEST(ReadFile, ReadsTheWholeFile) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tally-read-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const char* dir = tmpl.c_str();
  std::string path = std::string(dir) + "/f.c";
  std::string content(200000, 'x');
  // The length 5 is needed: without it the string would end at the leading NUL and nothing would
  // be appended.
  content += std::string("\0end\n", 5);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  EXPECT_EQ(read_file(path), content);
  EXPECT_EQ(sys_error_of(dir), "Sys_error(\"Is a directory\")");
  EXPECT_EQ(sys_error_of(std::string(dir) + "/none.c"),
            "Sys_error(\"" + std::string(dir) + "/none.c: No such file or directory\")");
  // rmdir removes a directory only when it is empty, so the file goes first.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace tally
