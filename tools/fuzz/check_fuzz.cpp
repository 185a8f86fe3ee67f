// libFuzzer harness of tally-check's per-file check, in process.
//
// The first byte of an input picks the settings (domain, output format,
// --invariants, --depth, --widening, --descending); the rest is the file,
// read as a FAST model, or as a C program when the harness is built with
// TALLY_FUZZ_C. The messages go through the same JSON lines as between the
// processes of a real run and are folded into a report, which is printed as
// text and as JSON into strings.
//
// Besides the sanitizers' and libFuzzer's own findings, the harness stops on
// a report that a real run would show wrongly: no final message, an error
// without a message or with a negative place, an error whose text is a
// library's internal exception, a `violated` property without a run or a run
// on any other property.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "driver/check/file_check.hpp"
#include "support/large_stack.hpp"
#include "verify/report.hpp"
#include "verify/smt_search.hpp"

namespace {

using json = tally::verify::Json;

#ifdef TALLY_FUZZ_C
constexpr const char* kSuffix = ".c";
#else
constexpr const char* kSuffix = ".fst";
#endif

[[noreturn]] void finding(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "check_fuzz: %s: %s\n", what.c_str(), detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The input file, in a folder of the process's own.
const std::string& input_path() {
  static const std::string path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "check-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) finding("setup", "no temporary folder");
    return pattern + "/input" + kSuffix;
  }();
  return path;
}

void write_input(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(input_path().c_str(), "wb");
  if (f == nullptr) finding("setup", "cannot write " + input_path());
  if (size > 0 && std::fwrite(data, 1, size, f) != size) finding("setup", "short write");
  std::fclose(f);
}

// A library's text in an error, unless the input holds it (a name or a
// lexeme quoted back), which the fuzzer soon learns to write.
bool looks_internal(std::string_view m, std::string_view input) {
  static constexpr std::string_view markers[] = {
      "[json.exception", "map::at", "vector::", "basic_string", "stoll", "stoi", "stol",
      "bad_optional", "bad optional", "bad_variant", "bad variant", "std::", "Unexpected index",
      "unordered_map", "_M_", "bitset", "deque",
  };
  for (std::string_view k : markers) {
    if (m.find(k) != std::string_view::npos && input.find(k) == std::string_view::npos) return true;
  }
  return false;
}

const char* const kDomains[] = {"zones", "multisets", "octagons", "polyhedra", "auto"};
const std::int64_t kDepths[] = {0, 1, 3, 8};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t cfg = data[0];
  write_input(data + 1, size - 1);

  const std::string domain = kDomains[cfg % 5];
  const unsigned rest = cfg / 5;
  const bool as_json = rest & 1;
  tally::verify::CheckSettings settings;
  settings.invariants = (rest >> 1) & 1;
  settings.depth = kDepths[(rest >> 2) & 3];
  settings.analysis.widening = (rest >> 4) & 1 ? 0 : 3;
  settings.analysis.descending = (rest >> 5) & 1 ? 0 : 1;

  tally::verify::FileReport report;
  report.file = input_path();
  report.domain = domain;
  int finals = 0;
  bool after_final = false;
  auto emit = [&](const json& m) {
    if (finals > 0) after_final = true;
    // As between the processes: one line of JSON each.
    json back = json::parse(tally::check::message_line(m));
    if (back.contains("done") || back.contains("error")) ++finals;
    tally::check::apply_message(report, back);
  };
  const tally::verify::Searcher search = tally::verify::smt_search;
  // On a stack as large as tally-check's own.
  tally::run_with_large_stack([&] {
    tally::check::check_file(input_path(), domain, settings, search, tally::verify::Deadline(), emit);
    return 0;
  });

  if (finals != 1 || after_final) finding("messages", "a check must end with exactly one done or error");
  if (report.error) {
    const auto& e = *report.error;
    if (e.message.empty()) finding("error", "no message");
    if (e.line < 0 || e.column < 0) finding("error", "negative place: " + e.message);
    if (looks_internal(e.message, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1))) finding("error", "internal exception: " + e.message);
  }
  for (const auto& ev : report.events) {
    if (!ev.is_property) continue;
    const auto& v = ev.property.verdict;
    const bool violated = v.kind == tally::verify::VerdictKind::Violated;
    if (violated != v.run.has_value()) finding("verdict", "a run exactly when violated: " + ev.property.name);
    if (violated && v.run->steps.empty()) finding("verdict", "an empty run: " + ev.property.name);
  }
  std::string text = as_json ? tally::verify::json_document({report})
                             : tally::verify::file_text(report) + tally::verify::error_text(report) +
                                   tally::verify::summary_text({report});
  if (as_json) (void)json::parse(text);
  return 0;
}
