/*
 * Checks how a run is written as text and as JSON, and how one is read back from JSON. A run of
 * two steps built by hand shows the listing: temporaries, whose names contain #, are left out, and
 * the variables come in the order their names were interned. For a run that was read back, the
 * order of the names in the JSON text is kept instead, in both forms of output.
 */
#include "verify/run_output.hpp"

#include <gtest/gtest.h>

#include "verify/report.hpp"

namespace tally::verify {
namespace {

Symbol sym(const char* name) { return Symbol::add(name); }

// Names interned out of alphabetical order (y, x, a): the listing follows
// the order of interning, as a model's variables are met.
verify::Run sample() {
  // Declarators are evaluated from left to right, so the order on this line is the order of the
  // variables in the expected texts.
  Symbol y = sym("ro_y"), x = sym("ro_x"), a = sym("ro_a"), tmp = sym("ro_x#");
  Symbol q1 = sym("ro_q1"), q2 = sym("ro_q2"), t1 = sym("ro_t1");
  RunStep first;
  first.state = q1;
  first.values.scalars = {{x, 0}, {y, 0}, {tmp, 3}};
  first.values.arrays[a].others = 0;
  RunStep second;
  second.transition = t1;
  second.state = q2;
  // This value does not fit into 64 bits: the JSON form gives it as a string, while small values
  // stay numbers.
  second.values.scalars = {{x, 1}, {y, Integer("-123456789012345678901234567890")}, {tmp, 5}};
  second.values.arrays[a].cells = {{Integer(-1), Integer(4)}, {Integer(3), Integer(7)}, {Integer(10), Integer(1)}};
  second.values.arrays[a].others = 2;
  second.choices = {Integer(9)};
  return verify::Run{{first, second}, {}};
}

TEST(RunOutput, TextListsOneStepALineWithoutTemporaries) {
  EXPECT_EQ(run_text(sample()),
            "  ro_q1: ro_y = 0, ro_x = 0, ro_a[*] = 0\n"
            "  --ro_t1--> ro_q2: ro_y = -123456789012345678901234567890, ro_x = 1, "
            "ro_a[-1] = 4, ro_a[3] = 7, ro_a[10] = 1, ro_a[*] = 2\n");
  // A step without values is printed without the colon.
  verify::Run bare{{RunStep{std::nullopt, sym("ro_q1"), {}, {}, 0}}, {}};
  EXPECT_EQ(run_text(bare), "  ro_q1\n");
}

TEST(RunOutput, JsonGivesTheStepsWithoutTemporaries) {
  EXPECT_EQ(to_json(sample()).dump(),
            R"({"steps":[{"state":"ro_q1","values":{"ro_y":0,"ro_x":0,"ro_a":{"cells":{},"others":0}}},)"
            R"({"transition":"ro_t1","state":"ro_q2","values":{"ro_y":"-123456789012345678901234567890","ro_x":1,)"
            R"("ro_a":{"cells":{"-1":4,"3":7,"10":1},"others":2}},"choices":[9]}]})");
}

// A run read back from another process keeps that process's order of the
// names, whatever the order in which this one numbers them.
TEST(RunOutput, RunReadBackKeepsTheOrderOfItsNames) {
  Symbol first = sym("rb_first"), second = sym("rb_second");
  // The text below sends rb_second before rb_first. Only if this process numbers them the other
  // way round does the test tell the two orders apart.
  ASSERT_LT(first, second);
  const std::string sent =
      R"({"steps":[{"state":"rb_q","values":{"rb_second":1,"rb_b":{"cells":{"2":5},"others":0},"rb_first":2}},)"
      R"({"transition":"rb_t","state":"rb_q","values":{"rb_second":3,"rb_b":{"cells":{"2":6},"others":0},)"
      R"("rb_first":4,"rb_x#":0,"rb_late":7}}]})";
  // rb_late first occurs in the second step and is listed after the names of the first; rb_x# is
  // dropped as a temporary.
  verify::Run back = run_from_json(Json::parse(sent));
  EXPECT_EQ(run_text(back),
            "  rb_q: rb_second = 1, rb_b[2] = 5, rb_b[*] = 0, rb_first = 2\n"
            "  --rb_t--> rb_q: rb_second = 3, rb_b[2] = 6, rb_b[*] = 0, rb_first = 4, rb_late = 7\n");
  EXPECT_EQ(to_json(back).dump(), R"({"steps":[{"state":"rb_q","values":{"rb_second":1,"rb_b":{"cells":{"2":5},"others":0},)"
                                  R"("rb_first":2}},{"transition":"rb_t","state":"rb_q","values":{"rb_second":3,)"
                                  R"("rb_b":{"cells":{"2":6},"others":0},"rb_first":4,"rb_late":7}}]})");
}

}  // namespace
}  // namespace tally::verify
