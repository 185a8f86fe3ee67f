#include "support/format.hpp"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(Format, DirectivesFormatTheirArguments) {
  auto printer = [](Formatter& f, const int& x) { fprintf(f, "<%d>", x); };
  EXPECT_EQ(sprintf("%s %d %b %a @@ 100%%", std::string("a"), -3, true, printer, 7),
            "a -3 true <7> @ 100%");
}

}  // namespace
}  // namespace tally
