/*
 * Checks how a command line becomes a Configuration and how analyses are found by name.
 * get_arguments is tested on whole argument lists, with the program name first, while the option
 * actions are also called directly on an initialised configuration. Errors are told apart by type:
 * Usage for the command line, Bad for an option's value, NotImplemented for an analysis name.
 */
#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include "analysis/reach_config.hpp"
#include "driver/analyses.hpp"

namespace tally {
namespace {

using V = ConfigValue;

// An existing file for the file argument.
const std::string kFile = TALLY_SOURCE_DIR "/CMakeLists.txt";

TEST(Driver, DefaultsThenAnalysisDefaults) {
  Configuration c = get_arguments({"tally", kFile});
  // The whole value set is compared, so a missing or an extra key fails the test as well as a
  // wrong value.
  ConfigValues expected{{"file", V::String(kFile)},        {"analysis", V::String("reachability-ms")},
                        {"verbose", V::Int(0)},            {"dot_output", V::Bool(false)},
                        {"descendings", V::Int(0)},        {"widening", V::Int(1)},
                        {"stats", V::Bool(false)}};
  EXPECT_EQ(c.values(), expected);
}

TEST(Driver, OptionsOverrideDefaults) {
  // Where an option is repeated the later value holds: -widening goes from -5 to 4, even though
  // the 4 comes after the file argument. The -5 also shows that a value may begin with a dash.
  Configuration c = get_arguments({"tally", "-analysis", "reachability-dbm", "-widening", "-5", "-descending",
                                   "3", "-dot", "-stats", "-verbose", "2", "-analysis", "reachability-ms", kFile,
                                   "-widening", "4"});
  ConfigValues expected{{"widening", V::Int(4)},     {"file", V::String(kFile)},
                        {"analysis", V::String("reachability-ms")},
                        {"verbose", V::Int(2)},      {"stats", V::Bool(true)},
                        {"dot_output", V::Bool(true)}, {"descendings", V::Int(3)}};
  EXPECT_EQ(c.values(), expected);
}

TEST(Driver, OptionActionsCheckTheirValues) {
  Configuration c = Configuration::init(default_configuration());
  EXPECT_THROW(set_verbose(c, 4), Bad);
  EXPECT_THROW(set_verbose(c, -1), Bad);
  // 3 is the highest level accepted, next to the rejected 4 above.
  set_verbose(c, 3);
  EXPECT_EQ(c.get_int("verbose"), 3);
  try {
    set_analysis(c, "reachability");
    // Reached only if nothing was thrown; without it the message check in the handler would be
    // skipped silently.
    FAIL();
  } catch (const Bad& b) {
    EXPECT_EQ(b.message(), "analysis reachability unknown");
  }
  try {
    set_file(c, "no/such/file.fst");
    FAIL();
  } catch (const Bad& b) {
    EXPECT_EQ(b.message(), "file no/such/file.fst does not exist");
  }
  set_file(c, TALLY_SOURCE_DIR);  // any kind of entry exists
  EXPECT_EQ(c.get_string("file"), TALLY_SOURCE_DIR);
  // A negative count is stored as 0 here, not rejected as set_verbose does.
  reach_config::set_widening_descend(c, -1);
  EXPECT_EQ(c.get_int("descendings"), 0);
}

TEST(Driver, PreScanIncludesArgumentZero) {
  // The pre-scan looks for "-analysis" from argument 0 on: a program run
  // under that name takes argument 1 as the analysis, which is unknown here.
  EXPECT_THROW(get_arguments({"-analysis", kFile}), Usage);
  // The same file under an ordinary program name is accepted, so the error above comes from
  // argument zero.
  EXPECT_EQ(get_arguments({"tally", kFile}).get_string("file"), kFile);
}

TEST(Driver, AnalysesByName) {
  EXPECT_EQ(possible_analyses(), "reachability-dbm|reachability-ms");
  EXPECT_EQ(analysis_kind("reachability-dbm"), AnalysisKind::Zones);
  EXPECT_EQ(analysis_kind("reachability-ms"), AnalysisKind::Multiset);
  Configuration c;
  EXPECT_EQ(get_analysis_arguments("reachability-dbm", c).size(), 4u);
  try {
    // Differs from a known name only in case, so the lookup has to be case-sensitive.
    get_analysis_default_configuration("reachability-MS");
    FAIL();
  } catch (const NotImplemented& e) {
    EXPECT_EQ(e.describe(), "Types.NotImplemented(\"given analysis : reachability-MS\")");
  }
  EXPECT_THROW(get_analysis_arguments("", c), NotImplemented);
}

}  // namespace
}  // namespace tally
