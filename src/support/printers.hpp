// Generic printers for sequences. Each takes the formatter, an element
// printer callable as p(Formatter&, const T&) and the sequence; the
// delimiters are format strings themselves (they may open boxes and hold
// break hints) and take no argument.
//
//   list(f, print_symbol, symbols);                      // "[@[" a;@ b "@]]"
//   fprintf(f, "%a@.", list_printer(print_symbol, "{", ",@ ", "}"), symbols);
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "support/format.hpp"
#include "support/formatter.hpp"

namespace tally {

// The first delimiter, the elements separated by the separator, then the
// last delimiter (an empty sequence prints the two delimiters only).
template <class P, class Seq>
void list(Formatter& f, const P& print_elem, const Seq& l, std::string_view first = "[@[",
          std::string_view sep = ";@ ", std::string_view last = "@]]") {
  fprintf_dynamic(f, first);
  bool at_first = true;
  for (const auto& e : l) {
    if (!at_first) fprintf_dynamic(f, sep);
    at_first = false;
    print_elem(f, e);
  }
  fprintf_dynamic(f, last);
}

// "[]" for an empty sequence, else "[" e1 " ; " e2 ... "]". The delimiters
// are accepted for symmetry with `array_print` and ignored.
template <class P, class Seq>
void list_print(Formatter& f, const P& print_elem, const Seq& l, std::string_view = {},
                std::string_view = {}, std::string_view = {}) {
  bool at_first = true;
  for (const auto& e : l) {
    if (at_first)
      fprintf(f, "[");
    else
      fprintf(f, " ; ");
    at_first = false;
    print_elem(f, e);
  }
  if (at_first)
    fprintf(f, "[]");
  else
    fprintf(f, "]");
}

// The first delimiter, the elements with the separator before every element
// but the first, then the last delimiter.
template <class P, class Seq>
void array_print(Formatter& f, const P& print_elem, const Seq& a, std::string_view first = "[| ",
                 std::string_view sep = " ; ", std::string_view last = " |]") {
  list(f, print_elem, a, first, sep, last);
}

// The same printers as values for "%a": printer(f, sequence).
template <class P>
auto list_printer(P print_elem, std::string first = "[@[", std::string sep = ";@ ",
                  std::string last = "@]]") {
  return [p = std::move(print_elem), first = std::move(first), sep = std::move(sep),
          last = std::move(last)](Formatter& f, const auto& l) -> void {
    list(f, p, l, first, sep, last);
  };
}

template <class P>
auto list_print_printer(P print_elem) {
  return [p = std::move(print_elem)](Formatter& f, const auto& l) -> void { list_print(f, p, l); };
}

template <class P>
auto array_printer(P print_elem, std::string first = "[| ", std::string sep = " ; ",
                   std::string last = " |]") {
  return [p = std::move(print_elem), first = std::move(first), sep = std::move(sep),
          last = std::move(last)](Formatter& f, const auto& a) -> void {
    array_print(f, p, a, first, sep, last);
  };
}

}  // namespace tally
