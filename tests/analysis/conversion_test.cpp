// Transitions reach the domains' form when the iteration first applies them,
// but a conversion that fails still ends the run, whether or not its
// transition is ever applied, and the first failure in the hyperedge table's
// order is the one reported.
#include <gtest/gtest.h>

#include <string>

#include "analysis/classical_reachability.hpp"
#include "analysis/reach_config.hpp"
#include "domains/dbm.hpp"
#include "domains/manage.hpp"
#include "domains/multiset.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "support/configuration.hpp"
#include "support/large_stack.hpp"

namespace tally {
namespace {

Configuration settings() {
  Configuration store = Configuration::init({{"verbose", ConfigValue::Int(0)}});
  store.append(reach_config::default_configuration());
  return store;
}

// The analysis's outcome: the values of the listed states, or the error.
template <class L>
std::string outcome(const std::string& model) {
  try {
    ProgramGraph g = fast::compile_string(model);
    Configuration store = settings();
    typename L::manager m{};
    auto out = ClassicalReachability<L>::analyse(store, g, m);
    std::string text;
    for (const char* state : {"init", "s", "dead"}) {
      text += sprintf("%s: %a; ", std::string(state), [&m](Formatter& f, const typename L::t& a) { L::print(m, f, a); },
                      out.attrvertex(Symbol::of_string(state)));
    }
    return text;
  } catch (const Error& e) {
    return e.describe();
  }
}

// A model whose state "dead" is unreachable and whose transitions a and b
// (in this order in the hyperedge table) leave it with the given guards.
std::string model(const std::string& a, const std::string& b) {
  return "model m { var x; states init, s, dead;\n"
         "  transition go := { from := init; to := s; guard := x >= 0; action := x' = x + 1; };\n"
         "  transition a := { from := dead; to := s; guard := " + a + "; };\n"
         "  transition b := { from := dead; to := s; guard := " + b + "; };\n"
         "}\nstrategy t { Region r := { x >= 0 }; }\n";
}

TEST(Conversion, FailuresOfUnreachableTransitionsEndTheRunInTableOrder) {
  // 2^62 x + 2^62 x has no 64-bit coefficient; the long sum is deeper than
  // any walk may go.
  const std::string overflow = "4611686018427387904 x + 4611686018427387904 x >= 0";
  std::string deep = "x";
  for (int k = 0; k < 250000; ++k) deep += " + x";
  deep += " >= 0";
  struct Case {
    std::string a, b;
    std::string zones, multisets;
  };
  const Case cases[] = {
      {"x <= 3", "x = 4", "init: ; s: x >= 1; dead: BOTTOM; ", "init: ; s: ; dead: BOTTOM; "},
      {overflow, "x <= 3", "Failure(\"integer overflow\")", "Failure(\"integer overflow\")"},
      {"x <= 3", overflow, "Failure(\"integer overflow\")", "Failure(\"integer overflow\")"},
      {overflow, deep, "Failure(\"integer overflow\")", "Failure(\"integer overflow\")"},
      {deep, overflow, "Stack_overflow", "Stack_overflow"},
  };
  for (const Case& c : cases) {
#if TALLY_SANITIZED
    // AddressSanitizer cannot clean up after an exception thrown from far
    // down the stack.
    if (c.zones == "Stack_overflow") continue;
#endif
    const std::string text = model(c.a, c.b);
    std::string zones, multisets;
    // The walks of the long sum need the stack that the driver runs on.
    run_with_large_stack([&] {
      zones = outcome<Manage<Dbm>>(text);
      multisets = outcome<Manage<Multiset>>(text);
      return 0;
    });
    EXPECT_EQ(zones, c.zones) << c.a.substr(0, 40) << ", " << c.b.substr(0, 40);
    EXPECT_EQ(multisets, c.multisets) << c.a.substr(0, 40) << ", " << c.b.substr(0, 40);
  }
}

}  // namespace
}  // namespace tally
