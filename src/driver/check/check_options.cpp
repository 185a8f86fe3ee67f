/*
 * Turns argv into CheckOptions with CLI11. The options are bound by reference, so parsing writes
 * straight into the result, apart from the format, which goes through a local string. The outcome
 * is either filled options or an exit status, and the caller must test exit_now before it uses the
 * options.
 */
#include "driver/check/check_options.hpp"

#include <cmath>

#include <CLI/CLI.hpp>

#include "verify/check_domain.hpp"
#include "verify/portfolio.hpp"

namespace tally::check {

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
  ParsedCommandLine out;
  CheckOptions& o = out.options;
  // Set before the options are added, because capture_default_str reads the current value for the
  // help text; the fields also keep these values when an option is not given.
  o.settings.analysis.widening = kDefaultWidening;
  o.settings.analysis.descending = kDefaultDescending;
  std::string format = "text";
  CLI::App app{"Checks the properties that published FAST models state: can a run reach the bad region?\n"
               "Each verdict is proved, violated (with a run) or unknown, and never wrong.",
               "tally-check"};
  app.set_version_flag("--version", "tally-check 1.0");
  std::vector<std::string> domains = verify::domain_names();
  domains.push_back(verify::kPortfolioName);
  app.add_option("--domain", o.domain,
                 "Abstract domain of the analysis; auto tries zones, octagons, polyhedra, then all three, "
                 "each on the properties still unknown")
      ->check(CLI::IsMember(domains))
      ->capture_default_str();
  app.add_option("--widening", o.settings.analysis.widening, "Passes at a loop head before widening")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--descending", o.settings.analysis.descending, "Descending passes after widening")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--depth", o.settings.depth, "Bound of the counterexample search (steps)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  // A number of seconds: finite and above 0 (NaN passes every range test).
  const CLI::Validator seconds(
      [](std::string& text) -> std::string {
        double v = 0;
        // The cast rejects text that is no number, isfinite rejects inf and nan, and the last test
        // rejects 0 and below: 0.5 passes, 0 does not.
        if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || !(v > 0))
          return "Value " + text + " is not a positive number of seconds";
        // To CLI11 an empty string means that the value is accepted.
        return std::string();
      },
      "POSITIVE");
  app.add_option("--timeout", o.timeout, "Seconds allowed per file")->check(seconds);
  app.add_option("--format", format, "Output format")->check(CLI::IsMember({"text", "json"}))->capture_default_str();
  app.add_flag("--invariants", o.settings.invariants, "Print the invariant of every control state");
  app.add_option("-j,--jobs", o.jobs, "Files checked in parallel")->check(CLI::Range(1, 256))->capture_default_str();
  app.add_option("FILE", o.files, "FAST models (.fst)")->required();
  // CallForHelp and CallForVersion derive from ParseError, so their handlers must come first;
  // otherwise --help would end with 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    out.exit_now = app.exit(e);
    return out;
  } catch (const CLI::CallForVersion& e) {
    out.exit_now = app.exit(e);
    return out;
  } catch (const CLI::ParseError& e) {
    // Called for its message only. The status it returns depends on the kind of error and is
    // dropped in favour of 2.
    app.exit(e);
    out.exit_now = 2;
    return out;
  }
  o.format = format == "json" ? OutputFormat::Json : OutputFormat::Text;
  return out;
}

}  // namespace tally::check
