// pp-replay: drives the standard-output formatter with one instruction per
// line read from standard input, to check the engine's layout.
//
//   text S      S (the rest of the line, possibly empty) as one text token
//   open K N    opens a box of kind K (h, v, hv, hov, b) with offset N
//               (an h box always has offset 0; N may be left out)
//   close       closes the innermost box
//   break W O   a break hint of width W and offset O
//   newline     a forced newline ("@\n")
//   flush       closes every box, prints a newline and flushes ("@.")
//   nl          a raw newline character, a text token of width one
//
// At the end of the input the formatter is flushed without a newline. An
// unknown or malformed instruction ends the run with a message on standard
// error and status 2.
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/formatter.hpp"

namespace {

using tally::BoxKind;
using tally::Formatter;

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::optional<int> number(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<BoxKind> box_kind(std::string_view s) {
  if (s == "h") return BoxKind::H;
  if (s == "v") return BoxKind::V;
  if (s == "hv") return BoxKind::HV;
  if (s == "hov") return BoxKind::HOV;
  if (s == "b") return BoxKind::B;
  return std::nullopt;
}

// Runs one instruction; false when it is not one.
bool run(Formatter& f, std::string_view line) {
  if (line == "text") {
    f.print_string("");
    return true;
  }
  if (line.substr(0, 5) == "text ") {
    f.print_string(line.substr(5));
    return true;
  }
  std::vector<std::string_view> w = words(line);
  if (w.empty()) return false;
  std::string_view op = w[0];
  if (op == "open" && (w.size() == 3 || w.size() == 2)) {
    std::optional<BoxKind> k = box_kind(w[1]);
    if (!k) return false;
    std::optional<int> n = w.size() == 3 ? number(w[2]) : std::optional<int>(0);
    if (!n) return false;
    f.open_box(*k, *k == BoxKind::H ? 0 : *n);
    return true;
  }
  if (op == "break" && w.size() == 3) {
    std::optional<int> width = number(w[1]), offset = number(w[2]);
    if (!width || !offset) return false;
    f.print_break(*width, *offset);
    return true;
  }
  if (w.size() != 1) return false;
  if (op == "close") f.close_box();
  else if (op == "newline") f.force_newline();
  else if (op == "flush") f.print_newline();
  else if (op == "nl") f.print_string("\n");
  else return false;
  return true;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  try {
    Formatter& f = tally::std_formatter();
    std::string line;
    long line_number = 0;
    while (std::getline(std::cin, line)) {
      ++line_number;
      if (!run(f, line)) {
        f.flush();
        std::fprintf(stderr, "pp-replay: line %ld: unknown instruction: %s\n", line_number,
                     line.c_str());
        return 2;
      }
    }
    f.flush();
    if (f.write_failed() || std::ferror(stdout)) {
      std::fprintf(stderr, "pp-replay: cannot write the standard output\n");
      return 2;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pp-replay: %s\n", e.what());
    return 2;
  }
}
