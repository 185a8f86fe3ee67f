// The check of one file, as messages: the process that checks a file sends
// each result as soon as it has it (one JSON object per line), so that a
// file whose time runs out still reports what it found; the parent folds
// the messages into the file's report.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "verify/check_model.hpp"
#include "verify/deadline.hpp"
#include "verify/report.hpp"

namespace tally::check {

using Emit = std::function<void(const verify::Json&)>;

// Reads and checks `file`, emitting {"property": ...}, {"print": ...},
// {"invariants": ...} or {"no_invariants": ...} as they come, then either
// {"error": {"line", "column", "message"}} or {"done": {}}.
void check_file(const std::string& file, const std::string& domain, const verify::CheckSettings& settings,
                const verify::Searcher& search, const verify::Deadline& deadline, const Emit& emit);

// Folds one message into the report.
void apply_message(verify::FileReport& report, const verify::Json& message);

// A message as the child sends it: one line of JSON. Texts taken from the
// input (a print text, a lexeme in an error) need not be UTF-8; their bytes
// that are not are sent as U+FFFD, so that every message can be sent.
std::string message_line(const verify::Json& message);

}  // namespace tally::check
