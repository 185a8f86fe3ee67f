// Every include under src/ goes in a direction that the layers allow. The
// build writes the allowed direct dependencies of every source folder to
// layers.txt ("dir: dep-dir dep-dir ..."); a folder may include its own
// headers, those of its dependencies, and whatever they may include in
// turn. Linking alone cannot catch a wrong include of header-only code, so
// this test reads the includes themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Source folder (relative to src/, '/'-separated) -> its direct dependencies.
using Layers = std::map<std::string, std::vector<std::string>>;

Layers parse_layers(const std::string& text, std::vector<std::string>& problems) {
  Layers layers;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      problems.push_back("layers: a line without ':': " + line);
      continue;
    }
    std::istringstream deps(line.substr(colon + 1));
    std::vector<std::string>& d = layers[line.substr(0, colon)];
    for (std::string dep; deps >> dep;) d.push_back(dep);
  }
  for (const auto& [dir, deps] : layers) {
    for (const std::string& dep : deps) {
      if (!layers.count(dep)) problems.push_back("layers: " + dir + " depends on an unknown folder " + dep);
    }
  }
  return layers;
}

// The folders that `dir` may include: itself and everything its
// dependencies may include.
std::set<std::string> reachable(const Layers& layers, const std::string& dir) {
  std::set<std::string> seen{dir};
  std::vector<std::string> todo{dir};
  while (!todo.empty()) {
    const std::string d = todo.back();
    todo.pop_back();
    auto it = layers.find(d);
    if (it == layers.end()) continue;
    for (const std::string& dep : it->second) {
      if (seen.insert(dep).second) todo.push_back(dep);
    }
  }
  return seen;
}

// The layer that a path relative to src/ belongs to: the longest layer
// folder that contains it.
std::optional<std::string> layer_of(const Layers& layers, const std::string& path) {
  std::optional<std::string> best;
  for (const auto& entry : layers) {
    const std::string& dir = entry.first;
    const bool inside = path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
    if (inside && (!best || dir.size() > best->size())) best = dir;
  }
  return best;
}

// The names that the lines of `text` include, quoted or in angle brackets,
// with their line numbers. Block comments are not followed: an include in
// one would count.
std::vector<std::pair<int, std::string>> includes_of(const std::string& text) {
  std::vector<std::pair<int, std::string>> found;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) continue;
    const char close = line[i] == '"' ? '"' : '>';
    const std::size_t end = line.find(close, i + 1);
    if (end == std::string::npos) continue;
    found.emplace_back(number, line.substr(i + 1, end - i - 1));
  }
  return found;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string generic(const fs::path& p) { return p.lexically_normal().generic_string(); }

// Every include of a file under `src` that names a file under `src`, and
// goes where the layers do not allow.
std::vector<std::string> wrong_includes(const fs::path& src, const Layers& layers) {
  std::vector<std::string> wrong;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc"))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const std::string rel = generic(fs::relative(file, src));
    const std::optional<std::string> from = layer_of(layers, rel);
    if (!from) {
      wrong.push_back(rel + ": in no layer of the build");
      continue;
    }
    const std::set<std::string> allowed = reachable(layers, *from);
    for (const auto& [line, name] : includes_of(slurp(file))) {
      // Project headers are named from src/; a quoted name may also be
      // beside the including file.
      std::string target;
      if (fs::is_regular_file(src / name)) {
        target = generic(name);
      } else if (fs::is_regular_file(file.parent_path() / name)) {
        target = generic(fs::relative(file.parent_path() / name, src));
      } else {
        continue;  // a system or library header
      }
      const std::optional<std::string> to = layer_of(layers, target);
      const std::string where = rel + ":" + std::to_string(line) + ": ";
      if (!to) {
        wrong.push_back(where + "includes " + target + ", which is in no layer");
      } else if (!allowed.count(*to)) {
        wrong.push_back(where + *from + " includes " + target + " of " + *to);
      }
    }
  }
  return wrong;
}

std::string listing(const std::vector<std::string>& xs) {
  std::string s;
  for (const std::string& x : xs) s += "  " + x + "\n";
  return s;
}

TEST(IncludeDirection, ReadsIncludeLines) {
  const std::string text =
      "#include \"support/errors.hpp\"\n"
      "  #  include <vector>\n"
      "#include\t\"domains/dbm.hpp\"  // a comment\n"
      "// #include \"analysis/reachability.hpp\"\n"
      "#define include \"x.hpp\"\n"
      "#include \"unterminated\n"
      "#pragma once\n"
      "#include<fixpoint/strategy.hpp>\n";
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "support/errors.hpp"}, {2, "vector"}, {3, "domains/dbm.hpp"}, {8, "fixpoint/strategy.hpp"}};
  EXPECT_EQ(includes_of(text), expected);
}

TEST(IncludeDirection, AllowsWhatTheDependenciesMayInclude) {
  std::vector<std::string> problems;
  const Layers layers = parse_layers(
      "support:\n"
      "foundations: support\n"
      "frontends: foundations\n"
      "frontends/fast: frontends\n"
      "frontends/c: frontends\n"
      "domains: foundations\n"
      "fixpoint: foundations\n"
      "analysis: domains fixpoint\n",
      problems);
  EXPECT_TRUE(problems.empty()) << listing(problems);
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  };
  const Case cases[] = {
      {"support", "support", true},
      {"foundations", "support", true},
      {"support", "foundations", false},
      {"analysis", "support", true},  // through two layers
      {"analysis", "frontends", false},
      {"domains", "analysis", false},
      {"domains", "fixpoint", false},
      {"fixpoint", "domains", false},
      {"frontends/fast", "frontends", true},
      {"frontends/fast", "foundations", true},
      {"frontends/fast", "frontends/c", false},
      {"frontends", "frontends/fast", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reachable(layers, c.from).count(c.to) > 0, c.allowed) << c.from << " -> " << c.to;
  }
  // A file belongs to the innermost layer folder that holds it.
  EXPECT_EQ(layer_of(layers, "frontends/fast/fast_parser.cpp"), "frontends/fast");
  EXPECT_EQ(layer_of(layers, "frontends/runner.hpp"), "frontends");
  EXPECT_EQ(layer_of(layers, "frontends/c/deeper/x.hpp"), "frontends/c");
  EXPECT_EQ(layer_of(layers, "domainsx/y.hpp"), std::nullopt);
  EXPECT_EQ(layer_of(layers, "main.cpp"), std::nullopt);
}

TEST(IncludeDirection, ReportsMalformedLayerTables) {
  std::vector<std::string> problems;
  parse_layers("support:\nfoundations support\nanalysis: domains\n", problems);
  EXPECT_EQ(problems, (std::vector<std::string>{"layers: a line without ':': foundations support",
                                                "layers: analysis depends on an unknown folder domains"}));
}

// A small source tree with one include in each direction.
TEST(IncludeDirection, FindsAWrongIncludeInASourceTree) {
  std::string tmpl = (fs::temp_directory_path() / "tally-layers-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const fs::path root = tmpl;
  auto put = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  };
  put("support/a.hpp", "#pragma once\n#include <string>\n");
  put("foundations/b.hpp", "#include \"support/a.hpp\"\n");
  put("domains/c.hpp", "#include \"foundations/b.hpp\"\n#include \"support/a.hpp\"\n#include \"c_detail.hpp\"\n");
  put("domains/c_detail.hpp", "#include \"analysis/r.hpp\"\n");
  put("analysis/r.hpp", "#include \"domains/c.hpp\"\n");
  put("other/x.hpp", "\n");
  std::vector<std::string> problems;
  const Layers layers =
      parse_layers("support:\nfoundations: support\ndomains: foundations\nanalysis: domains\n", problems);
  ASSERT_TRUE(problems.empty()) << listing(problems);
  EXPECT_EQ(wrong_includes(root, layers),
            (std::vector<std::string>{"domains/c_detail.hpp:1: domains includes analysis/r.hpp of analysis",
                                      "other/x.hpp: in no layer of the build"}));
  fs::remove_all(root);
}

TEST(IncludeDirection, EveryIncludeOfTheSourcesFollowsTheLayers) {
  const fs::path file = TALLY_LAYERS_FILE;
  ASSERT_TRUE(fs::is_regular_file(file)) << "the build writes " << file;
  std::vector<std::string> problems;
  const Layers layers = parse_layers(slurp(file), problems);
  EXPECT_TRUE(problems.empty()) << listing(problems);
  ASSERT_TRUE(layers.count("support") && layers.count("analysis")) << slurp(file);
  const std::vector<std::string> wrong = wrong_includes(fs::path(TALLY_SOURCE_DIR) / "src", layers);
  EXPECT_TRUE(wrong.empty()) << "includes against the layers:\n" << listing(wrong);
}

}  // namespace
