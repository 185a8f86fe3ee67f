// Every published model of the corpus is read and checked without an error,
// with each domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "run_check.hpp"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

fs::path corpus_root() {
#ifdef TALLY_CORPUS_DIR
  return fs::path(TALLY_CORPUS_DIR) / "fast-published";
#else
  return fs::path(TALLY_SOURCE_DIR) / ".." / "shared" / "corpus" / "fast-published";
#endif
}

// The models whose properties a run violates: interleaving3's start region
// meets its bad region (m = 21, n = 23, i = 23 gives m * i > n + m * m).
bool may_be_violated(const std::string& file) {
  return fs::path(file).filename() == "interleaving3.fst";
}

void check_folder(const std::string& name, const std::vector<std::string>& domains,
                  const std::vector<std::string>& options = {}) {
  const fs::path dir = corpus_root() / name;
  if (!fs::is_directory(dir))
    GTEST_SKIP() << "no corpus at " << dir << " (configure with -DTALLY_CORPUS_DIR=FOLDER to run this test)";
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".fst") files.push_back(fs::absolute(e.path()).string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  Scratch s;
  for (const std::string& domain : domains) {
    std::vector<std::string> args{"--format", "json", "--domain", domain, "-j", "4"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    CheckRun r = run_check(args, s);
    EXPECT_NE(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "");
    nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["files"].size(), files.size());
    for (const auto& f : doc["files"]) {
      EXPECT_EQ(f["status"], "ok") << f["file"] << ": " << f["error"];
      for (const auto& p : f["properties"]) {
        if (p["verdict"] != "violated") continue;
        EXPECT_TRUE(may_be_violated(f["file"].get<std::string>())) << f["file"];
        EXPECT_FALSE(p["trace"].is_null()) << f["file"];
      }
    }
  }
}

// The KoAT models state no property, so the portfolio runs zones alone on
// them; octagons and polyhedra take minutes on the largest (bench/README.md).
TEST(CheckCorpus, KoatModelsAreRead) { check_folder("KoAT-raw", {"zones", "multisets", "auto"}); }
TEST(CheckCorpus, LiteratureModelsAreRead) {
  check_folder("literature", {"zones", "multisets"});
  // A shallow search: reading and analysing is the point here.
  check_folder("literature", {"octagons", "polyhedra", "auto"}, {"--depth", "5"});
}

}  // namespace
}  // namespace tally::testing
