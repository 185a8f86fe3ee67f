#include "foundations/priority.hpp"

namespace tally {

void print_priority(Formatter& f, Thunk body, int outer, int inner) {
  if (inner < outer) fprintf(f, "(%t)", body);
  else fprintf(f, "%t", body);
}

namespace priority_detail {

void run_operator_format(Formatter& f, std::string_view fmt, Thunk first, Thunk second, Thunk third) {
  const Thunk directives[] = {first, second, third};
  std::size_t next = 0, literal = 0;
  auto flush_literal = [&](std::size_t end) {
    if (end > literal) fprintf_dynamic(f, fmt.substr(literal, end - literal));
  };
  for (std::size_t i = 0; i + 1 < fmt.size(); ++i) {
    if (fmt[i] == '@') {
      ++i;  // "@%" is not a directive: skip the escaped character
    } else if (fmt[i] == '%') {
      if (fmt[i + 1] == '%') {
        ++i;
      } else {
        // The format's type guarantees exactly three directives, %a/%s in order.
        flush_literal(i);
        if (next < 3) directives[next++](f);
        literal = i + 2;
        ++i;
      }
    }
  }
  flush_literal(fmt.size());
}

}  // namespace priority_detail

}  // namespace tally
