// Every model of the shared FAST corpus compiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/fast/fast_actions.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "frontends/fast/fast_parser.hpp"

namespace tally::fast {
namespace {

TEST(FastCorpus, EveryModelCompiles) {
  std::filesystem::path dir = std::filesystem::path(TALLY_CORPUS_DIR) / "fast";
  // A missing corpus skips the test instead of failing it, since the folder is an outside input
  // set at configure time.
  if (!std::filesystem::is_directory(dir))
    GTEST_SKIP() << "no corpus at " << dir << " (configure with -DTALLY_CORPUS_DIR=FOLDER to run this test)";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".fst") files.push_back(entry.path().string());
  // Directory iteration has no specified order; sorting makes failures come out in the same order
  // from run to run.
  std::sort(files.begin(), files.end());
  if (files.empty()) GTEST_SKIP() << "no model in the corpus at " << dir;
  std::size_t rewritten = 0;
  for (const std::string& file : files) {
    try {
      ProgramGraph g = compile_file(file);
      EXPECT_TRUE(g.graph.is_vertex(init_symbol())) << file;
      // The file is parsed a second time because needs_sequencing looks at the parsed actions,
      // which the compiled graph is not asked for.
      Program p = FastRunner::parse_file(file);
      bool any = std::any_of(p.model.transitions.begin(), p.model.transitions.end(),
                             [](const Transition& t) { return needs_sequencing(t.action); });
      // The bool adds 0 or 1, so a model counts once however many of its transitions qualify. With
      // 50 files, at least 6 must qualify.
      rewritten += any;
    } catch (const Error& e) {
      ADD_FAILURE() << file << ": " << e.describe();
    }
  }
  // A fair share of the corpus has actions that read what they overwrite.
  EXPECT_GT(rewritten, files.size() / 10);
}

}  // namespace
}  // namespace tally::fast
