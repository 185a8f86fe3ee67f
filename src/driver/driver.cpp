/*
 * Turns the command line into a configuration, picks a front end from the file's extension and
 * maps the ways a run can end to exit statuses. Options are gathered in two passes: a first scan
 * finds the analysis, whose own defaults and options are then added before the real parse. The
 * option actions write straight into the configuration, and a rejected value surfaces as Bad,
 * which is reported with the usage text and becomes Usage.
 */
#include "driver/driver.hpp"

#include <sys/stat.h>

#include "driver/analyses.hpp"
#include "driver/dispatch.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

std::string default_usage_message(const std::string& program) {
  return "Usage: " + program + " [options] file \n\nwhere options are : ";
}

std::string specialized_usage_message(const std::string& program, const std::string& analysis) {
  return "Usage: " + program + " [options] file \n\nwhere options (for analysis `" + analysis + "') are : ";
}

ConfigValues default_configuration() {
  return {{"analysis", ConfigValue::String("reachability-ms")},
          {"verbose", ConfigValue::Int(0)},
          {"dot_output", ConfigValue::Bool(false)}};
}

// The actions keep a pointer to `config`, so it must stay in place and outlive the table.
OptionTable default_arguments(Configuration& config) {
  Configuration* c = &config;
  return {
      Option::word("-analysis", [c](const std::string& a) { set_analysis(*c, a); },
                   "A  Run analysis A on the given program (A = " + possible_analyses() + ")"),
      Option::integer("-verbose", [c](std::int64_t n) { set_verbose(*c, n); }, "n  Verbose level (n in [0..3])"),
      Option::none("-version", [] { throw Version(); }, " Print version and exit"),
  };
}

void set_file(Configuration& config, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw Bad("file " + path + " does not exist");
  config.set_string("file", path);
}

// An unknown name throws before anything is written, so the earlier setting stays.
void set_analysis(Configuration& config, const std::string& name) {
  for (const std::string& a : possible_analysis_l()) {
    if (a == name) {
      config.set_string("analysis", name);
      return;
    }
  }
  throw Bad("analysis " + name + " unknown");
}

void set_verbose(Configuration& config, std::int64_t level) {
  if (level < 0 || level > 3) throw Bad("verbose mode " + std::to_string(level) + " unknown");
  config.set_int("verbose", level);
}

Configuration get_arguments(const std::vector<std::string>& argv) {
  const std::string& program = argv.at(0);
  Configuration config = Configuration::init(default_configuration());
  std::string usage = default_usage_message(program);
  OptionTable table = default_arguments(config);
  try {
    // The table must be complete before `parse` runs, so the first -analysis is looked up ahead of
    // it.
    for (std::size_t i = 0; i < argv.size(); ++i) {
      if (argv[i] != "-analysis") continue;
      // With two arguments and -analysis last, i is 1 and i + 1 is 2, so this throws before
      // argv[2] is read.
      if (i + 1 >= argv.size()) throw Bad(program + ": option `-analysis' needs an argument.");
      set_analysis(config, argv[i + 1]);
      break;
    }
    const std::string analysis = config.get_string("analysis");
    config.append(get_analysis_default_configuration(analysis));
    usage = specialized_usage_message(program, analysis);
    for (Option& o : get_analysis_arguments(analysis, config)) table.push_back(std::move(o));
    parse(argv, table, [&config](const std::string& path) { set_file(config, path); }, usage);
    if (!config.isset("file")) throw Bad(program + ": no file given");
  } catch (const Bad& b) {
    // `table` and `usage` hold what was built before the failure: an unknown analysis shows the
    // general help, a later error the help with that analysis's options.
    fprintf(err_formatter(), "%s@.", b.message());
    print_usage(table, usage);
    throw Usage();
  } catch (const Version&) {
    fprintf(std_formatter(), "Version: %s@.", std::string("2.0 / July 2009"));
    throw;
  }
  return config;
}

namespace {

bool ends_with(const std::string& s, const std::string& suffix) {
  // The size test comes first because the subtraction is unsigned: for "a.c" and ".fst", 3 - 4
  // would wrap around.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

int run_driver(const std::vector<std::string>& argv) {
  try {
    Configuration config = get_arguments(argv);
    const std::string file = config.get_string("file");
    const std::string analysis = config.get_string("analysis");
    // The match is case-sensitive, so "x.C" ends in FileFormat and status 3.
    if (ends_with(file, ".fst"))
      analyse(FrontEnd::Fast, file, analysis, config);
    else if (ends_with(file, ".c"))
      analyse(FrontEnd::C, file, analysis, config);
    else
      throw FileFormat();
    return 0;
  } catch (const Version&) {
    return 0;
  } catch (const Usage&) {
    return 2;
  } catch (const ParseExit& e) {
    return e.status();
  } catch (const FileFormat&) {
    fprintf(std_formatter(), "%s@.", std::string("File format not recognized"));
    return 3;
  }
}

}  // namespace tally
