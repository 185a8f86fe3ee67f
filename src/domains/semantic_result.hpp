// The tag that every transfer function returns beside its new value, and
// how the tags of the parts of a guard are combined.
#pragma once

namespace tally {

// Exact: the value returned is exactly the image of the input.
// Abstracted: it is an over-approximation of the image.
// Skip: the domain ignores the guard or command and returns its input.
// The enumerators are in increasing order.
enum class SemanticResult { Exact, Abstracted, Skip };

// The larger of the two tags in the order Exact < Abstracted < Skip.
constexpr SemanticResult combine_semantic_result(SemanticResult r1, SemanticResult r2) {
  return r1 < r2 ? r2 : r1;
}

constexpr const char* to_string(SemanticResult r) {
  switch (r) {
    case SemanticResult::Exact: return "Exact";
    case SemanticResult::Abstracted: return "Abstracted";
    case SemanticResult::Skip: return "Skip";
  }
  return "";
}

// The result of `apply_guard` and `apply_command`.
template <class T>
struct Transfer {
  T value;
  SemanticResult semantic_result;
};

}  // namespace tally
