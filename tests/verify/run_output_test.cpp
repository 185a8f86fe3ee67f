#include "verify/run_output.hpp"

#include <gtest/gtest.h>

#include "verify/report.hpp"

namespace tally::verify {
namespace {

Symbol sym(const char* name) { return Symbol::add(name); }

// Names interned out of their order: the listing goes by name all the same.
verify::Run sample() {
  Symbol y = sym("ro_y"), x = sym("ro_x"), a = sym("ro_a"), tmp = sym("ro_x#");
  Symbol q1 = sym("ro_q1"), q2 = sym("ro_q2"), t1 = sym("ro_t1");
  RunStep first;
  first.state = q1;
  first.values.scalars = {{x, 0}, {y, 0}, {tmp, 3}};
  first.values.arrays[a].others = 0;
  RunStep second;
  second.transition = t1;
  second.state = q2;
  second.values.scalars = {{x, 1}, {y, Integer("-123456789012345678901234567890")}, {tmp, 5}};
  second.values.arrays[a].cells = {{Integer(-1), Integer(4)}, {Integer(3), Integer(7)}};
  second.values.arrays[a].others = 2;
  second.choices = {Integer(9)};
  return verify::Run{{first, second}};
}

TEST(RunOutput, TextListsOneStepALineWithoutTemporaries) {
  EXPECT_EQ(run_text(sample()),
            "  ro_q1: ro_a[*] = 0, ro_x = 0, ro_y = 0\n"
            "  --ro_t1--> ro_q2: ro_a[-1] = 4, ro_a[3] = 7, ro_a[*] = 2, ro_x = 1, "
            "ro_y = -123456789012345678901234567890\n");
  verify::Run bare{{RunStep{std::nullopt, sym("ro_q1"), {}, {}, 0}}};
  EXPECT_EQ(run_text(bare), "  ro_q1\n");
}

TEST(RunOutput, JsonGivesTheStepsWithoutTemporaries) {
  EXPECT_EQ(to_json(sample()).dump(),
            R"({"steps":[{"state":"ro_q1","values":{"ro_a":{"cells":{},"others":0},"ro_x":0,"ro_y":0}},)"
            R"({"choices":[9],"state":"ro_q2","transition":"ro_t1","values":{"ro_a":{"cells":{"-1":4,"3":7},)"
            R"("others":2},"ro_x":1,"ro_y":"-123456789012345678901234567890"}}]})");
}

}  // namespace
}  // namespace tally::verify
