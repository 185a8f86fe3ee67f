/*
 * Interprets a format string as calls on a formatter. One index walks the string: plain characters
 * build up a pending run, while a directive first flushes that run, then prints an argument or
 * drives the layout. Arguments are consumed left to right through type-erased references, so a
 * directive relies on its matching accessor being set. Strings chosen at run time are scanned for
 * argument directives, then take the same loop.
 */
#include "support/format.hpp"

#include <cstdio>

#include "support/errors.hpp"

namespace tally::format_detail {

void format_string_does_not_match_its_arguments() {}

namespace {

void text(Formatter& f, char c) { f.print_string(std::string_view(&c, 1)); }

}  // namespace

void run(Formatter& f, std::string_view s, const ArgRef* args, std::size_t n) {
  // A run of plain characters is printed as one text token: the layout is
  // the same as with one token per character, and the queue stays short.
  std::size_t literal = 0;
  auto flush_literal = [&](std::size_t end) {
    if (end > literal) f.print_string(s.substr(literal, end - literal));
  };
  std::size_t a = 0;
  auto next = [&]() -> const ArgRef& {
    if (a >= n) throw InvalidArgument("format: missing argument");
    return args[a++];
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // The pending run goes out first to keep the output in order. A '%' or '@' that ends the
    // string has no partner and stays plain text: "50%" prints as it is.
    if ((c == '%' || c == '@') && i + 1 < s.size()) flush_literal(i);
    if (c == '%' && i + 1 < s.size()) {
      char d = s[++i];
      switch (d) {
        case '%': text(f, '%'); break;
        case 's': {
          const ArgRef& r = next();
          f.print_string(r.as_string(r.p));
          break;
        }
        case 'd':
        case 'i': {
          const ArgRef& r = next();
          // as_uint is set only for unsigned types, whose upper half would turn negative through
          // long long.
          f.print_string(r.as_uint ? std::to_string(r.as_uint(r.p)) : std::to_string(r.as_int(r.p)));
          break;
        }
        case 'f': {
          const ArgRef& r = next();
          // The largest double has 309 digits before the point, so 512 bytes hold it with sign and
          // decimals.
          char buf[512];
          std::snprintf(buf, sizeof buf, "%f", r.as_double(r.p));
          f.print_string(buf);
          break;
        }
        case 'b':
        case 'B': {
          const ArgRef& r = next();
          f.print_string(r.as_bool(r.p) ? "true" : "false");
          break;
        }
        case 't': {
          const ArgRef& r = next();
          r.call_thunk(r.p, f);
          break;
        }
        case 'a': {
          const ArgRef& printer = next();
          const ArgRef& value = next();
          printer.call_with(printer.p, f, value.p);
          break;
        }
        default:
          throw InvalidArgument(std::string("format: bad directive %") + d);
      }
    } else if (c == '@' && i + 1 < s.size()) {
      char d = s[++i];
      switch (d) {
        case '[': {
          std::size_t j = i + 1;
          BoxKind k{};
          int o = 0;
          if (!parse_box_spec(s, j, k, o)) throw InvalidArgument("format: bad box");
          f.open_box(k, o);
          // j is now past the box spec and the loop adds one: in "@[<hv 2>x", j goes from 2 to 8,
          // i becomes 7 and literal 8, the 'x'.
          i = j - 1;
          break;
        }
        case ']': f.close_box(); break;
        case ' ': f.print_break(1, 0); break;
        case ',': f.print_break(0, 0); break;
        case '.': f.print_newline(); break;
        case '\n': f.force_newline(); break;
        case '@': text(f, '@'); break;
        default: throw InvalidArgument(std::string("format: bad directive @") + d);
      }
    } else {
      continue;
    }
    literal = i + 1;
  }
  flush_literal(s.size());
}

}  // namespace tally::format_detail

namespace tally {

void fprintf_dynamic(Formatter& f, std::string_view fmt) {
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] != '%')
      throw InvalidArgument("format: a delimiter takes no argument");
    // Skips the escaped character, so the second '%' of "%%d" is not taken as the start of "%d".
    if (fmt[i] == '%') ++i;
  }
  format_detail::run(f, fmt, nullptr, 0);
}

}  // namespace tally
