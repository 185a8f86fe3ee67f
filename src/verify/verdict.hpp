// The answer to one property, as the checker reports it: the verdict, the
// method that gave it (a domain's name, later "bmc" or "k-induction"), a
// short reason (for `unknown`: what stands in the way) and, for `violated`,
// the concrete run that shows it. Reports print these records and compute
// nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "verify/run.hpp"

namespace tally::verify {

enum class VerdictKind : std::uint8_t { Proved, Violated, Unknown };

std::string_view verdict_text(VerdictKind k);

struct Verdict {
  VerdictKind kind = VerdictKind::Unknown;
  std::string method;
  std::string reason;
  std::optional<Run> run;  // set exactly when violated
};

// A property of a model and its verdict. `text` is the property as written
// (the condition of an `if`, or the region it is about).
struct PropertyResult {
  std::string name;
  std::int64_t line = 0;
  std::string text;
  Verdict verdict;
};

}  // namespace tally::verify
