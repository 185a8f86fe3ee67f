// Runs the analyser with both analyses on every model of the FAST corpus
// (counter systems of the T2 termination benchmarks). Each run must end
// normally with a result, or with the NotImplemented error of a domain that
// does not interpret a construct of the model; any other failure, a signal
// or an iteration that does not end within the time limit fails the test
// and names the model.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_tally.hpp"

namespace {

namespace fs = std::filesystem;
using tally::testing::RunResult;
using tally::testing::run_tally;

// A guard against a run that never ends, far above any correct run: the
// largest model takes 0.2 s, about 6 s under the sanitizers, several times
// that on a loaded machine.
constexpr unsigned kTimeoutSeconds = 600;
// Address-space limit of one run, so that a run away allocation fails
// inside the run instead of starving the machine.
constexpr rlim_t kMemoryLimit = rlim_t{4} << 30;

// What is wrong with a run's outcome, or an empty text when it is correct.
std::string judge(const RunResult& r) {
  if (r.timed_out) return "did not terminate within " + std::to_string(kTimeoutSeconds) + " s";
  if (r.signal != 0) return std::string("killed by signal ") + strsignal(r.signal);
  if (r.status == 0) {
    if (r.out.empty()) return "exit 0 without output";
    if (r.out.back() != '\n') return "output does not end with a line end";
    if (!r.err.empty()) return "exit 0 with standard error: " + r.err;
    return "";
  }
  static const std::string not_implemented = "Fatal error: exception Types.NotImplemented";
  if (r.status == 2 && r.err.rfind(not_implemented, 0) == 0) {
    if (!r.out.empty()) return "NotImplemented after printing a result";
    return "";
  }
  return "exit " + std::to_string(r.status) + ", standard error: " + r.err.substr(0, 300);
}

struct Job {
  std::string model;
  std::string analysis;
};

TEST(Corpus, EveryModelIsAnalysedByBothAnalyses) {
  const fs::path corpus = fs::path(TALLY_CORPUS_DIR) / "fast" / "T2";
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (configure with -DTALLY_CORPUS_DIR=FOLDER to run this test)";
  std::vector<std::string> models;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.path().extension() == ".fst") models.push_back(e.path().string());
  }
  std::sort(models.begin(), models.end());
  ASSERT_FALSE(models.empty());

  std::vector<Job> jobs;
  // The largest models first, so that they do not finish last on one thread.
  std::stable_sort(models.begin(), models.end(),
                   [](const std::string& a, const std::string& b) { return fs::file_size(a) > fs::file_size(b); });
  for (const std::string& m : models) {
    for (const char* a : {"reachability-dbm", "reachability-ms"}) jobs.push_back({m, a});
  }

  const fs::path scratch = tally::testing::make_scratch_dir("tally-corpus");
  ASSERT_FALSE(scratch.empty());

  std::atomic<std::size_t> next{0};
  std::mutex mu;
  std::vector<std::string> failures;
  std::vector<std::string> not_implemented;
  auto worker = [&] {
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      const Job& j = jobs[i];
      RunResult r = run_tally({"-analysis", j.analysis, j.model}, scratch, std::to_string(i), kTimeoutSeconds, kMemoryLimit);
      std::string why = judge(r);
      const std::string name = fs::path(j.model).filename().string() + " (" + j.analysis + ")";
      std::lock_guard<std::mutex> lock(mu);
      if (!why.empty()) {
        failures.push_back(name + ": " + why);
      } else if (r.status == 2) {
        not_implemented.push_back(name);
      }
    }
  };
  const unsigned n = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();
  fs::remove_all(scratch);

  std::sort(failures.begin(), failures.end());
  std::sort(not_implemented.begin(), not_implemented.end());
  std::string listing;
  for (const std::string& f : failures) listing += "  " + f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << jobs.size() << " runs failed:\n" << listing;
  if (!not_implemented.empty()) {
    std::string ni;
    for (const std::string& s : not_implemented) ni += "  " + s + "\n";
    std::cout << not_implemented.size() << " runs end with NotImplemented:\n" << ni;
  }
}

}  // namespace
