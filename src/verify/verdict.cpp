/*
 * Turns a verdict kind into its lowercase word, with "unknown" as the fallback value.
 */
#include "verify/verdict.hpp"

namespace tally::verify {

std::string_view verdict_text(VerdictKind k) {
  switch (k) {
    case VerdictKind::Proved: return "proved";
    case VerdictKind::Violated: return "violated";
    case VerdictKind::Unknown: break;
  }
  return "unknown";
}

}  // namespace tally::verify
