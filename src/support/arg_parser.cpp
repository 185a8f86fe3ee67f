/*
 * Walks an argument vector against an option table, running each action as its option is met, and
 * turns the first failure into a text ending with the usage listing. Actions before a failing
 * argument have therefore already taken effect. The walk itself only throws; the outer entry point
 * catches that, prints the text and throws again with the exit status.
 */
#include "support/arg_parser.hpp"

#include <cstdio>
#include <limits>

#include "support/formatter.hpp"

namespace tally {

namespace {

// The leading space adds to the one `usage_text` puts after the name.
const char* const kHelpDoc = " Display this list of options";

// The first entry of that exact name.
const Option* lookup(const OptionTable& table, std::string_view name) {
  for (const Option& o : table)
    if (o.name == name) return &o;
  return nullptr;
}

// Writes `text` on `out` after the formatter of the same channel has
// printed what it holds, so the two stay in order.
void write_raw(Formatter& f, FILE* out, const std::string& text) {
  // Without this flush, text still held by the formatter would come out after `text`.
  f.flush();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

// What ended a parse before its end.
struct Unknown { std::string option; };
struct Missing { std::string option; };
struct Wrong { std::string option, argument, expected; };
struct Message { std::string text; };

}  // namespace

std::optional<std::int64_t> parse_decimal(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // Accumulate negatively so that the most negative value fits.
  std::int64_t v = 0;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return std::nullopt;
    int d = c - '0';
    // Division truncates toward zero, which makes this bound exact: after -922337203685477580 an 8
    // gives the minimum and passes, while a 9 is refused.
    if (v < (min + d) / 10) return std::nullopt;
    v = v * 10 - d;
  }
  if (negative) return v;
  // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is no
  // integer.
  if (v == min) return std::nullopt;
  return -v;
}

std::string usage_text(const OptionTable& table, const std::string& usage) {
  std::string out = usage + "\n";
  auto line = [&](const std::string& name, const std::string& doc) {
    out += "  ";
    out += name;
    out += ' ';
    out += doc;
    out += '\n';
  };
  for (const Option& o : table) line(o.name, o.doc);
  if (!lookup(table, "-help")) line("-help", kHelpDoc);
  if (!lookup(table, "--help")) line("--help", kHelpDoc);
  return out;
}

void print_usage(const OptionTable& table, const std::string& usage) {
  write_raw(err_formatter(), stderr, usage_text(table, usage));
}

void parse_argv(const std::vector<std::string>& argv, const OptionTable& table,
                const PlainArgument& plain, const std::string& usage) {
  const std::string progname = argv.empty() ? "(?)" : argv[0];
  using Stop = std::variant<Unknown, Missing, Wrong, Message>;
  // Every path ends in the throw, so code after a call can rely on the check that led to it.
  // ParseStop is not a Bad, so the handlers around the actions let it through.
  auto stop = [&](const Stop& why) {
    std::string text;
    bool help = false;
    if (auto* u = std::get_if<Unknown>(&why)) {
      // Help requests arrive here as unknown options, so a table entry of that name takes
      // precedence.
      if (u->option == "-help" || u->option == "--help")
        help = true;
      else
        text = progname + ": unknown option `" + u->option + "'.\n";
    } else if (auto* m = std::get_if<Missing>(&why)) {
      text = progname + ": option `" + m->option + "' needs an argument.\n";
    } else if (auto* w = std::get_if<Wrong>(&why)) {
      text = progname + ": wrong argument `" + w->argument + "'; option `" + w->option + "' expects " +
             w->expected + ".\n";
    } else {
      text = progname + ": " + std::get<Message>(why).text + ".\n";
    }
    throw ParseStop(text + usage_text(table, usage), help);
  };

  const std::size_t n = argv.size();
  for (std::size_t current = 1; current < n; ++current) {
    const std::string& s = argv[current];
    // An empty argument is plain, but a lone "-" is looked up as an option.
    if (s.empty() || s[0] != '-') {
      try {
        plain(s);
      } catch (const Bad& b) {
        stop(Message{b.message()});
      }
      continue;
    }
    const Option* o = lookup(table, s);
    if (!o) stop(Unknown{s});
    try {
      // Tested before the check for a following argument, so that an option without one may come
      // last.
      if (auto* none = std::get_if<Option::None>(&o->kind)) {
        none->action();
      } else if (current + 1 >= n) {
        stop(Missing{s});
      } else if (auto* word = std::get_if<Option::Word>(&o->kind)) {
        word->action(argv[current + 1]);
        ++current;
      } else {
        const std::string& arg = argv[current + 1];
        std::optional<std::int64_t> v = parse_decimal(arg);
        if (!v) stop(Wrong{s, arg, "an integer"});
        std::get<Option::Int>(o->kind).action(*v);
        ++current;
      }
    } catch (const Bad& b) {
      stop(Message{b.message()});
    }
  }
}

void parse(const std::vector<std::string>& argv, const OptionTable& table, const PlainArgument& plain,
           const std::string& usage) {
  try {
    parse_argv(argv, table, plain, usage);
  } catch (const ParseStop& p) {
    if (p.help())
      write_raw(std_formatter(), stdout, p.text());
    else
      write_raw(err_formatter(), stderr, p.text());
    // Thrown after the text has been flushed, so the caller can end the run at once.
    throw ParseExit(p.status());
  }
}

}  // namespace tally
