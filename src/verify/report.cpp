/*
 * Converts the results of checked files to JSON and to text, and reads the parts back from JSON.
 * Each writer and its reader must agree on the keys: the readers use at() for required members,
 * which throws when one is missing, and contains() for those the writer may leave out. The order
 * of a run's variables has no key of its own but travels as the member order of each step's
 * values, which is why the ordered JSON type matters. file_json and json_document assemble the
 * parts, while file_text, summary_text and exit_status work on the reports directly.
 */
#include "verify/report.hpp"

#include <algorithm>
#include <cstdio>

#include "foundations/symbol.hpp"
#include "verify/run_output.hpp"

namespace tally::verify {

using json = Json;

namespace {

// A value outside the range of long is written as a decimal string, so no digit is lost. With a
// 64-bit long, 9223372036854775807 is a number and 9223372036854775808 a string; integer_from_json
// accepts both.
json integer_json(const Integer& v) {
  if (v.fits_slong_p()) return json(v.get_si());
  return json(v.get_str());
}

Integer integer_from_json(const json& j) {
  if (j.is_string()) return Integer(j.get<std::string>());
  return Integer(j.get<long>());
}

// The compiler's temporaries (names with '#') are left out; the names come
// in the run's order.
json valuation_json(const Valuation& v, const std::vector<Symbol>& order) {
  json out = json::object();
  for (const ShownValue& e : shown_values(v, order)) {
    if (e.scalar) {
      out[*e.name] = integer_json(*e.scalar);
      continue;
    }
    json c = json::object();
    // JSON keys are strings, so the index is written in decimal and parsed again by
    // valuation_from_json.
    for (const auto& [i, n] : e.array->cells) c[i.get_str()] = integer_json(n);
    // Arrays are written as objects and scalars never are; the reader tells them apart by this
    // alone.
    out[*e.name] = json{{"cells", c}, {"others", integer_json(e.array->others)}};
  }
  return out;
}

// Adds the names to `order` in the order of the object, after those it
// holds already.
Valuation valuation_from_json(const json& j, std::vector<Symbol>& order) {
  Valuation v;
  for (const auto& [name, value] : j.items()) {
    Symbol s = Symbol::add(name);
    // The steps of a run mostly repeat the same names, so a name is added only at its first
    // appearance: values listing y, x and then y, x, a leave the order y, x, a.
    if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    if (value.is_object()) {
      ArrayValue a;
      for (const auto& [i, n] : value.at("cells").items()) a.cells[Integer(i)] = integer_from_json(n);
      a.others = integer_from_json(value.at("others"));
      v.arrays[s] = std::move(a);
    } else {
      v.scalars[s] = integer_from_json(value);
    }
  }
  return v;
}

const char* status_text(FileStatus s) {
  switch (s) {
    case FileStatus::Ok: return "ok";
    case FileStatus::Error: return "error";
    // Leaves the switch for the final return, which gives the function a result on every path.
    case FileStatus::Timeout: break;
  }
  return "timeout";
}

// Text other than the two words reads as Unknown, so an unrecognised verdict cannot count as
// proved.
VerdictKind verdict_of(const std::string& s) {
  if (s == "proved") return VerdictKind::Proved;
  if (s == "violated") return VerdictKind::Violated;
  return VerdictKind::Unknown;
}

}  // namespace

json to_json(const Run& run) {
  json steps = json::array();
  for (const RunStep& s : run.steps) {
    json step = json::object();
    // The transition, the line and the choices are written only when present; run_from_json leaves
    // the defaults of RunStep in place for absent ones.
    if (s.transition) step["transition"] = Symbol::to_string(*s.transition);
    step["state"] = Symbol::to_string(s.state);
    if (s.line > 0) step["line"] = s.line;
    // Passing run.order here is what preserves it: the list itself is not written.
    step["values"] = valuation_json(s.values, run.order);
    if (!s.choices.empty()) {
      json choices = json::array();
      for (const Integer& c : s.choices) choices.push_back(integer_json(c));
      step["choices"] = std::move(choices);
    }
    steps.push_back(std::move(step));
  }
  return json{{"steps", steps}};
}

Run run_from_json(const json& j) {
  Run run;
  for (const json& s : j.at("steps")) {
    RunStep step;
    if (s.contains("transition")) step.transition = Symbol::add(s.at("transition").get<std::string>());
    step.state = Symbol::add(s.at("state").get<std::string>());
    if (s.contains("line")) step.line = s.at("line").get<std::int64_t>();
    // The same order list is handed to every step, so names first seen in a later step go to its
    // end.
    step.values = valuation_from_json(s.at("values"), run.order);
    if (s.contains("choices")) {
      for (const json& c : s.at("choices")) step.choices.push_back(integer_from_json(c));
    }
    run.steps.push_back(std::move(step));
  }
  return run;
}

// A verdict without a run still has a "trace" member, set to null, because property_from_json
// reads it with at().
json to_json(const PropertyResult& p) {
  return json{{"name", p.name},
              {"line", p.line},
              {"text", p.text},
              {"verdict", std::string(verdict_text(p.verdict.kind))},
              {"method", p.verdict.method},
              {"reason", p.verdict.reason},
              {"trace", p.verdict.run ? to_json(*p.verdict.run) : json(nullptr)}};
}

PropertyResult property_from_json(const json& j) {
  PropertyResult p;
  p.name = j.at("name").get<std::string>();
  p.line = j.at("line").get<std::int64_t>();
  p.text = j.at("text").get<std::string>();
  p.verdict.kind = verdict_of(j.at("verdict").get<std::string>());
  p.verdict.method = j.at("method").get<std::string>();
  p.verdict.reason = j.at("reason").get<std::string>();
  if (!j.at("trace").is_null()) p.verdict.run = run_from_json(j.at("trace"));
  return p;
}

json to_json(const PrintRecord& p) { return json{{"line", p.line}, {"text", p.text}}; }

PrintRecord print_from_json(const json& j) {
  return PrintRecord{j.at("line").get<std::int64_t>(), j.at("text").get<std::string>()};
}

json to_json(const InvariantRecord& r) {
  return json{{"state", r.state}, {"bottom", r.bottom}, {"constraints", r.constraints}};
}

InvariantRecord invariant_from_json(const json& j) {
  InvariantRecord r;
  r.state = j.at("state").get<std::string>();
  r.bottom = j.at("bottom").get<bool>();
  r.constraints = j.at("constraints").get<std::vector<std::string>>();
  return r;
}

std::string error_text(const FileReport& r) {
  // Tested before the error record, so a timed-out file gives this message even if an error is
  // set.
  if (r.status == FileStatus::Timeout) {
    char buf[64];
    // %g drops trailing zeros: 10 prints as "10" and 2.5 as "2.5", where std::to_string would give
    // "10.000000".
    std::snprintf(buf, sizeof buf, "%g", r.seconds);
    return r.file + ": timeout after " + buf + " seconds";
  }
  // The empty string stands for no error; file_json turns it into null.
  if (!r.error) return "";
  if (r.error->line <= 0) return r.file + ": " + r.error->message;
  return r.file + ":" + std::to_string(r.error->line) + ":" + std::to_string(r.error->column) + ": " +
         r.error->message;
}

json file_json(const FileReport& r) {
  json properties = json::array(), prints = json::array(), invariants = json::array();
  // Splitting the events keeps the order within properties and within prints, but not how the two
  // interleave; file_text keeps that as well.
  for (const FileEvent& e : r.events) {
    if (e.is_property)
      properties.push_back(to_json(e.property));
    else
      prints.push_back(to_json(e.print));
  }
  for (const InvariantRecord& i : r.invariants) invariants.push_back(to_json(i));
  std::string error = error_text(r);
  return json{{"file", r.file},
              {"status", status_text(r.status)},
              {"error", error.empty() ? json(nullptr) : json(error)},
              {"domain", r.domain},
              {"seconds", r.seconds},
              {"properties", properties},
              {"prints", prints},
              {"invariants", invariants}};
}

std::string json_document(const std::vector<FileReport>& reports) {
  json files = json::array();
  for (const FileReport& r : reports) files.push_back(file_json(r));
  // File names and texts from the input need not be UTF-8: bytes that are
  // not are written as U+FFFD.
  return json{{"files", files}}.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string file_text(const FileReport& r) {
  std::string out;
  for (const FileEvent& e : r.events) {
    if (e.is_property) {
      const PropertyResult& p = e.property;
      out += r.file + ":" + std::to_string(p.line) + ": " + p.name + ": " + std::string(verdict_text(p.verdict.kind));
      // The reason is shown for verdicts other than violated; a violated one with a run gets the
      // run's length and method instead.
      if (p.verdict.kind != VerdictKind::Violated && !p.verdict.reason.empty()) out += " (" + p.verdict.reason + ")";
      // The run counts its initial configuration as a step, so 4 entries print as "a run of 3
      // steps". The run must not be empty, since the subtraction is unsigned.
      if (p.verdict.kind == VerdictKind::Violated && p.verdict.run)
        out += " (a run of " + std::to_string(p.verdict.run->steps.size() - 1) + " steps, " + p.verdict.method + ")";
      out += "\n";
      if (p.verdict.kind == VerdictKind::Violated && p.verdict.run) out += run_text(*p.verdict.run, r.file);
    } else {
      out += r.file + ":" + std::to_string(e.print.line) + ": " + e.print.text + "\n";
    }
  }
  // The listing is appended as it stands, without a line end of its own being added. The note is
  // used only when there are no invariants and a reason was given.
  if (r.has_invariants) {
    out += r.file + ": invariants (" + (r.invariants_domain.empty() ? r.domain : r.invariants_domain) + "):\n" +
           r.listing;
  } else if (!r.invariants_note.empty()) {
    out += r.file + ": no invariants: " + r.invariants_note + "\n";
  }
  return out;
}

std::string summary_text(const std::vector<FileReport>& reports) {
  std::int64_t proved = 0, violated = 0, unknown = 0, errors = 0, timeouts = 0;
  for (const FileReport& r : reports) {
    // Errors and timeouts count files, the verdicts count properties. Properties of a file that
    // failed or timed out are still counted, so one such file can add to both.
    if (r.status == FileStatus::Error) ++errors;
    if (r.status == FileStatus::Timeout) ++timeouts;
    for (const FileEvent& e : r.events) {
      if (!e.is_property) continue;
      switch (e.property.verdict.kind) {
        case VerdictKind::Proved: ++proved; break;
        case VerdictKind::Violated: ++violated; break;
        case VerdictKind::Unknown: ++unknown; break;
      }
    }
  }
  // Picks the word by the number: 1 gives "1 file", while 0 and 2 give "0 files" and "2 files".
  auto plural = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string out = plural(static_cast<std::int64_t>(reports.size()), "file", "files") + ": " +
                    std::to_string(proved) + " proved, " + std::to_string(violated) + " violated, " +
                    std::to_string(unknown) + " unknown";
  if (errors) out += ", " + plural(errors, "error", "errors");
  if (timeouts) out += ", " + plural(timeouts, "timeout", "timeouts");
  return out + "\n";
}

int exit_status(const std::vector<FileReport>& reports) {
  bool violated = false, unknown = false;
  for (const FileReport& r : reports) {
    // Returning at once is right because 2 outranks the other results: a violated file followed by
    // a timed-out one gives 2, not 1.
    if (r.status != FileStatus::Ok) return 2;
    for (const FileEvent& e : r.events) {
      if (!e.is_property) continue;
      // A violation does not end the loop, as a later file may still call for 2. With no
      // properties at all both flags stay false and the result is 0.
      violated |= e.property.verdict.kind == VerdictKind::Violated;
      unknown |= e.property.verdict.kind == VerdictKind::Unknown;
    }
  }
  return violated ? 1 : unknown ? 3 : 0;
}

}  // namespace tally::verify
