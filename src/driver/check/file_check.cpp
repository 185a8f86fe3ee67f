/*
 * Holds both ends of the message exchange between a checking process and its parent. check_file
 * compiles the input, runs one domain or the portfolio over it, and emits a JSON object for each
 * result through the sink; message_line turns such an object into a line, and apply_message folds
 * it into a report on the other side. The keys written in check_file and tested in apply_message
 * must therefore stay in step.
 */
#include "driver/check/file_check.hpp"

#include <cctype>
#include <new>
#include <optional>

#include "frontends/c/c_published.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "support/errors.hpp"
#include "verify/check_domain.hpp"
#include "verify/portfolio.hpp"
#include "verify/check_program.hpp"

namespace tally::check {

using json = verify::Json;

namespace {

// The size is tested first because the subtraction is unsigned and would wrap for a string shorter
// than the suffix.
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

json error_message(std::int64_t line, std::int64_t column, const std::string& message) {
  return json{{"error", json{{"line", line}, {"column", column}, {"message", message}}}};
}

// The text of a system error without its platform wrapping.
std::string plain(const Error& e) {
  if (const auto* m = dynamic_cast<const MessageError*>(&e)) return m->message();
  return e.describe();
}

}  // namespace

void check_file(const std::string& file, const std::string& domain_name, const verify::CheckSettings& settings,
                const verify::Searcher& search, const verify::Deadline& deadline, const Emit& emit) {
  try {
    // Stays empty without the portfolio. sink.invariants reads it by reference at the time of the
    // call, so the portfolio callback that sets it has to run before the listing is sent.
    std::string listed;  // the domain of the invariants, with the portfolio
    verify::CheckSink sink;
    sink.property = [&](const verify::PropertyResult& p) { emit(json{{"property", verify::to_json(p)}}); };
    sink.print = [&](const verify::PrintRecord& p) { emit(json{{"print", verify::to_json(p)}}); };
    sink.invariants = [&](const std::string& listing, const std::vector<verify::InvariantRecord>& states) {
      json list = json::array();
      for (const auto& s : states) list.push_back(verify::to_json(s));
      json message{{"listing", listing}, {"states", list}};
      if (!listed.empty()) message["domain"] = listed;
      emit(json{{"invariants", message}});
    };
    sink.no_invariants = [&](const std::string& reason) { emit(json{{"no_invariants", reason}}); };
    // One check of the file with a domain: the whole check, or a pass of
    // the portfolio.
    std::optional<c::PublishedProgram> program;
    // Just one of program and model is filled: names ending in .c or .i go to the C frontend, the
    // others to the FAST one. pass picks its check by whether program is set.
    std::optional<fast::PublishedModel> model;
    if (ends_with(file, ".c") || ends_with(file, ".i"))
      program = c::compile_published_file(file);
    else
      model = fast::compile_published_file(file);
    // The input is compiled once and captured, together with the deadline, so the passes of a
    // portfolio share both; domain, settings, searcher and sink can differ from pass to pass.
    auto pass = [&](verify::CheckDomain& d, const verify::CheckSettings& s, const verify::Searcher& search_with,
                    const verify::CheckSink& to) {
      if (program)
        verify::check_program(*program, d, s, search_with, deadline, to);
      else
        verify::check_model(*model, d, s, search_with, deadline, to);
    };
    if (domain_name == verify::kPortfolioName) {
      verify::PortfolioSink portfolio{sink, [&] { emit(json{{"restart", json::object()}}); },
                                      [&](const std::string& d) { listed = d; }};
      verify::check_portfolio(pass, settings, search, deadline, portfolio);
    } else {
      std::unique_ptr<verify::CheckDomain> domain = verify::make_check_domain(domain_name);
      pass(*domain, settings, search, sink);
    }
    // Reached only when the check returned normally. The parent counts done or error as the final
    // message, and reports a child that ends with neither as having no result.
    emit(json{{"done", json::object()}});
  } catch (const fast::SourceError& e) {
    // The column is sent one higher than place() gives it, so 0 becomes 1; the C handler below
    // sends its column unchanged.
    emit(error_message(e.place().line, e.place().column + 1, e.message()));
  } catch (const c::SourceError& e) {
    emit(error_message(e.line(), e.column(), e.message()));
  } catch (const SysError& e) {
    // The system's text names the file already.
    std::string m = e.message();
    // rfind with position 0 matches only at the start. For the file m.fst, "m.fst: No such file"
    // loses 5 + 2 = 7 characters and becomes "No such file".
    if (m.rfind(file + ": ", 0) == 0) m.erase(0, file.size() + 2);
    emit(error_message(0, 0, m));
  } catch (const StackOverflow&) {
    emit(error_message(0, 0, "input nested too deeply"));
  } catch (const std::bad_alloc&) {
    // bad_alloc is also a std::exception, so this handler must stay above that one to keep its own
    // text.
    emit(error_message(0, 0, "out of memory"));
  } catch (const Error& e) {
    emit(error_message(0, 0, plain(e)));
  } catch (const std::exception& e) {
    emit(error_message(0, 0, e.what()));
  }
}

// Acts on the first key that it finds. A message with none of these keys, such as done, leaves the
// report as it is.
void apply_message(verify::FileReport& report, const json& m) {
  if (m.contains("property")) {
    verify::FileEvent e;
    e.is_property = true;
    e.property = verify::property_from_json(m.at("property"));
    report.events.push_back(std::move(e));
  } else if (m.contains("print")) {
    verify::FileEvent e;
    e.is_property = false;
    e.print = verify::print_from_json(m.at("print"));
    report.events.push_back(std::move(e));
  } else if (m.contains("restart")) {
    // A later pass of the portfolio: its events replace the earlier ones.
    report.events.clear();
    report.has_invariants = false;
    report.listing.clear();
    report.invariants.clear();
    report.invariants_note.clear();
    report.invariants_domain.clear();
  } else if (m.contains("invariants")) {
    report.has_invariants = true;
    report.listing = m.at("invariants").at("listing").get<std::string>();
    if (m.at("invariants").contains("domain"))
      report.invariants_domain = m.at("invariants").at("domain").get<std::string>();
    // States are appended, so it is the restart message that keeps the listings of two passes from
    // running together.
    for (const json& s : m.at("invariants").at("states")) report.invariants.push_back(verify::invariant_from_json(s));
  } else if (m.contains("no_invariants")) {
    report.invariants_note = m.at("no_invariants").get<std::string>();
  } else if (m.contains("error")) {
    const json& e = m.at("error");
    report.status = verify::FileStatus::Error;
    report.error = verify::FileError{e.at("line").get<std::int64_t>(), e.at("column").get<std::int64_t>(),
                                     e.at("message").get<std::string>()};
  }
}

std::string message_line(const json& message) {
  // An indent of -1 keeps the object on one line, and a newline inside a text is escaped. The one
  // added here is thus the only raw newline, which the reader relies on to split messages.
  return message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace tally::check
