// The generic command-line option parser.
//
// An option table lists, in order, each option's exact name, the kind of
// argument it takes with the action to run, and its doc text. Parsing walks
// the argument vector from argument 1 on: an argument starting with "-" is
// an option, anything else goes to the plain-argument function. Actions and
// the plain-argument function reject a value by throwing `Bad`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/errors.hpp"

namespace tally {

// Thrown by an action or the plain-argument function to reject its value;
// the parser reports it as "<program>: <message>.".
class Bad : public MessageError {
 public:
  explicit Bad(std::string m) : MessageError("Arg.Bad", std::move(m)) {}
};

struct Option {
  // No argument: the action runs at once.
  struct None {
    std::function<void()> action;
  };
  // One word: the next argument, whatever it looks like.
  struct Word {
    std::function<void(const std::string&)> action;
  };
  // An integer: the next argument read as signed decimal text.
  struct Int {
    std::function<void(std::int64_t)> action;
  };

  std::string name;
  std::variant<None, Word, Int> kind;
  std::string doc;

  static Option none(std::string name, std::function<void()> f, std::string doc) {
    return {std::move(name), None{std::move(f)}, std::move(doc)};
  }
  static Option word(std::string name, std::function<void(const std::string&)> f, std::string doc) {
    return {std::move(name), Word{std::move(f)}, std::move(doc)};
  }
  static Option integer(std::string name, std::function<void(std::int64_t)> f, std::string doc) {
    return {std::move(name), Int{std::move(f)}, std::move(doc)};
  }
};

using OptionTable = std::vector<Option>;
using PlainArgument = std::function<void(const std::string&)>;

// A parse that did not go through: `text` is the complete output (the error
// line, if any, then the usage listing); `help` tells a requested listing
// ("-help", "--help": standard output, status 0) from an error (standard
// error, status 2).
class ParseStop : public Error {
 public:
  ParseStop(std::string text, bool help)
      : Error(help ? "Arg.Help" : "Arg.Bad", {quoted(text)}), text_(std::move(text)), help_(help) {}
  const std::string& text() const noexcept { return text_; }
  bool help() const noexcept { return help_; }
  int status() const noexcept { return help_ ? 0 : 2; }

 private:
  std::string text_;
  bool help_;
};

// The parser has printed its message and the run ends with `status`.
class ParseExit : public Error {
 public:
  explicit ParseExit(int status) : Error("Arg.Exit", {std::to_string(status)}), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// Signed decimal text ("-12", "+3", "007") that fits in 64 bits; anything
// else is no integer.
std::optional<std::int64_t> parse_decimal(std::string_view s);

// The usage listing: `usage` and a line end, then "  NAME DOC\n" for every
// table entry, then the entries for "-help" and "--help" unless the table
// defines them.
std::string usage_text(const OptionTable& table, const std::string& usage);

// Writes the usage listing on standard error.
void print_usage(const OptionTable& table, const std::string& usage);

// Parses argv[1..] against `table`. A failure or a help request throws
// ParseStop with the text to print; any other error thrown by an action
// passes through unchanged. The program name in messages is argv[0].
void parse_argv(const std::vector<std::string>& argv, const OptionTable& table,
                const PlainArgument& plain, const std::string& usage);

// parse_argv, then on ParseStop prints its text (standard output for help,
// standard error otherwise) and throws ParseExit with status 0 or 2.
void parse(const std::vector<std::string>& argv, const OptionTable& table, const PlainArgument& plain,
           const std::string& usage);

}  // namespace tally
