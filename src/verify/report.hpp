// The checker's reports: what one file gave (its status, its properties
// and prints in the order they happened, its invariants), the JSON form of
// each part, the text form, and the exit status of a whole run. Nothing
// here computes a verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "verify/check_model.hpp"
#include "verify/verdict.hpp"

namespace tally::verify {

// JSON objects keep the order in which their members are added, so that a
// run's values read in the order of the model's variables, also once they
// have passed from a child process to its parent.
using Json = nlohmann::ordered_json;

enum class FileStatus : std::uint8_t { Ok, Error, Timeout };

struct FileError {
  std::int64_t line = 0;  // 0: the error has no place (the file cannot be read)
  std::int64_t column = 0;  // from 1
  std::string message;
};

struct FileEvent {
  bool is_property = true;
  PropertyResult property;  // is_property
  PrintRecord print;        // otherwise
};

struct FileReport {
  std::string file;
  FileStatus status = FileStatus::Ok;
  std::optional<FileError> error;
  std::string domain;
  double seconds = 0;
  std::vector<FileEvent> events;
  bool has_invariants = false;
  std::string listing;  // as `tally` prints it
  std::vector<InvariantRecord> invariants;
  std::string invariants_note;  // why there are none, when asked for
  std::string invariants_domain;  // whose they are, when not `domain`'s (the portfolio)
};

// The parts as JSON, and back (the child processes send them this way).
Json to_json(const PropertyResult& p);
PropertyResult property_from_json(const Json& j);
Json to_json(const PrintRecord& p);
PrintRecord print_from_json(const Json& j);
Json to_json(const InvariantRecord& r);
InvariantRecord invariant_from_json(const Json& j);
Json to_json(const Run& run);
Run run_from_json(const Json& j);

// The file's entry of the JSON document.
Json file_json(const FileReport& r);
// The document of a whole run: {"files": [...]}.
std::string json_document(const std::vector<FileReport>& reports);

// The error line: "FILE:LINE:COLUMN: message" ("FILE: message" without a
// place), or for a timeout "FILE: timeout after S seconds".
std::string error_text(const FileReport& r);
// The file's text lines on standard output: a line per property and print,
// then the invariants.
std::string file_text(const FileReport& r);
// "N files: P proved, V violated, U unknown[, E errors][, T timeouts]".
std::string summary_text(const std::vector<FileReport>& reports);

// 2 if any file could not be read or analysed (error or timeout), else 1
// if any property is violated, else 3 if any is unknown, else 0.
int exit_status(const std::vector<FileReport>& reports);

}  // namespace tally::verify
