// libFuzzer harness of tally's whole run, in process.
//
// The first byte of an input picks the options (analysis, -widening,
// -descending, -dot, -stats, -verbose); the rest is the file, a FAST model,
// or a C program when the harness is built with TALLY_FUZZ_C. Standard
// output goes to /dev/null. A run ends with status 0, 2 (an error reported
// through the fatal-error path) or 3; anything else, and every sanitizer
// report, is a finding.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "support/fatal.hpp"
#include "support/large_stack.hpp"

namespace {

#ifdef TALLY_FUZZ_C
constexpr const char* kSuffix = ".c";
#else
constexpr const char* kSuffix = ".fst";
#endif

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "tally_fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

const std::string& input_path() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tally-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) finding("no temporary folder");
    return pattern + "/input" + kSuffix;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tally::prepare_output();
  int null = ::open("/dev/null", O_WRONLY);
  if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) finding("cannot redirect standard output");
  ::close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t cfg = data[0];
  {
    std::FILE* f = std::fopen(input_path().c_str(), "wb");
    if (f == nullptr) finding("cannot write the input");
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  std::vector<std::string> args = {"tally", "-analysis", (cfg & 1) ? "reachability-dbm" : "reachability-ms"};
  if ((cfg >> 1) & 1) args.insert(args.end(), {"-widening", std::to_string((cfg >> 4) & 3)});
  if ((cfg >> 2) & 1) args.insert(args.end(), {"-descending", std::to_string((cfg >> 6) & 3)});
  if ((cfg >> 3) & 1) args.push_back("-dot");
  if (cfg == 0xff) args.insert(args.end(), {"-verbose", "3"});
  args.push_back(input_path());
  int status = tally::run_with_large_stack([&] { return tally::run_guarded([&] { return tally::run_driver(args); }); });
  if (status != 0 && status != 2 && status != 3) finding("exit status " + std::to_string(status));
  return 0;
}
