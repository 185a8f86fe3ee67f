// Format strings for the pretty-printing engine, checked at compile time.
//
//   fprintf(fmt, "%a [%s,label=\"%s\"];@ ", print_name, v, style, label);
//
// Directives: "%s" (a string), "%d" and "%i" (an integer), "%f" (a double,
// 6 decimals), "%b" and "%B" (a bool, "true"/"false"), "%a" (a printer
// callable as p(Formatter&, const T&) followed by its T), "%t" (a printer
// callable as p(Formatter&)), "%%"; "@[" (structural box), "@[<h>",
// "@[<v>", "@[<hv>", "@[<hov>", "@[<hv 2>" (a kind and an offset), "@]",
// "@ ", "@,", "@.", "@\n", "@@". Every other character is a text token of
// width one. A format string whose directives do not match its arguments
// does not compile.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "support/formatter.hpp"

namespace tally {

// A printer of T: writes a T to a formatter.
template <class T>
using Printer = std::function<void(Formatter&, const T&)>;

namespace format_detail {

template <class T>
using Bare = std::remove_cvref_t<T>;

template <class T>
constexpr bool is_string_arg = std::is_convertible_v<const Bare<T>&, std::string_view>;
template <class T>
constexpr bool is_int_arg = std::is_integral_v<Bare<T>> && !std::is_same_v<Bare<T>, bool> &&
                            !std::is_same_v<Bare<T>, char>;
template <class T>
constexpr bool is_float_arg = std::is_floating_point_v<Bare<T>>;
template <class T>
constexpr bool is_bool_arg = std::is_same_v<Bare<T>, bool>;
template <class T>
constexpr bool is_thunk_arg = std::is_invocable_v<const Bare<T>&, Formatter&>;

// Called only when a format string is wrong; being non-constexpr, a call
// from the consteval check is a compile error that points here.
void format_string_does_not_match_its_arguments();

struct ArgInfo {
  bool str, integer, floating, boolean, thunk, printer_of_next;
};

template <class... Args, std::size_t... I>
consteval std::array<ArgInfo, sizeof...(Args) + 1> arg_infos(std::index_sequence<I...>) {
  using Tuple = std::tuple<Bare<Args>...>;
  constexpr std::size_t n = sizeof...(Args);
  [[maybe_unused]] auto next_is_printed_by = []<std::size_t K>(std::integral_constant<std::size_t, K>) consteval {
    if constexpr (K + 1 < n) {
      return std::is_invocable_v<const std::tuple_element_t<K, Tuple>&, Formatter&,
                                 const std::tuple_element_t<K + 1, Tuple>&>;
    } else {
      return false;
    }
  };
  return {ArgInfo{is_string_arg<Args>, is_int_arg<Args>, is_float_arg<Args>, is_bool_arg<Args>,
                  is_thunk_arg<Args>, next_is_printed_by(std::integral_constant<std::size_t, I>{})}...,
          ArgInfo{}};
}

// Walks a format string; `on_arg(kind)` is called for every directive that
// consumes arguments, the box kinds are validated. Returns false on a
// malformed string.
constexpr bool parse_box_spec(std::string_view s, std::size_t& i, BoxKind& kind, int& offset) {
  // s[i] is just after "@[".
  kind = BoxKind::B;
  offset = 0;
  if (i >= s.size() || s[i] != '<') return true;
  std::size_t close = s.find('>', i);
  if (close == std::string_view::npos) return false;
  std::string_view inside = s.substr(i + 1, close - i - 1);
  std::size_t sp = inside.find(' ');
  std::string_view k = inside.substr(0, sp);
  if (k == "h") kind = BoxKind::H;
  else if (k == "v") kind = BoxKind::V;
  else if (k == "hv") kind = BoxKind::HV;
  else if (k == "hov") kind = BoxKind::HOV;
  else if (k == "b") kind = BoxKind::B;
  else return false;
  if (sp != std::string_view::npos) {
    std::string_view num = inside.substr(sp + 1);
    if (num.empty()) return false;
    int v = 0;
    for (char c : num) {
      if (c < '0' || c > '9' || v > 100000) return false;
      v = v * 10 + (c - '0');
    }
    offset = v;
  }
  i = close + 1;
  return true;
}

// True when the directives of `s` match the argument types.
template <class... Args>
consteval bool matches(std::string_view s) {
  constexpr std::size_t n = sizeof...(Args);
  constexpr auto info = arg_infos<Args...>(std::make_index_sequence<n>{});
  std::size_t a = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 1 >= s.size()) return false;
      char d = s[++i];
      switch (d) {
        case '%': break;
        case 's': if (a >= n || !info[a].str) return false; ++a; break;
        case 'd': case 'i': if (a >= n || !info[a].integer) return false; ++a; break;
        case 'f': if (a >= n || !info[a].floating) return false; ++a; break;
        case 'b': case 'B': if (a >= n || !info[a].boolean) return false; ++a; break;
        case 't': if (a >= n || !info[a].thunk) return false; ++a; break;
        case 'a': if (a + 1 >= n || !info[a].printer_of_next) return false; a += 2; break;
        default: return false;
      }
    } else if (c == '@') {
      if (i + 1 >= s.size()) return false;
      char d = s[++i];
      switch (d) {
        case '[': {
          std::size_t j = i + 1;
          BoxKind k{};
          int o = 0;
          if (!parse_box_spec(s, j, k, o)) return false;
          i = j - 1;
          break;
        }
        case ']': case ' ': case ',': case '.': case '\n': case '@': break;
        default: return false;
      }
    }
  }
  return a == n;
}

template <class... Args>
consteval void check(std::string_view s) {
  if (!matches<Args...>(s)) format_string_does_not_match_its_arguments();
}

// Type-erased access to one argument.
struct ArgRef {
  const void* p = nullptr;
  std::string_view (*as_string)(const void*) = nullptr;
  long long (*as_int)(const void*) = nullptr;
  unsigned long long (*as_uint)(const void*) = nullptr;  // unsigned integer types
  double (*as_double)(const void*) = nullptr;
  bool (*as_bool)(const void*) = nullptr;
  void (*call_thunk)(const void*, Formatter&) = nullptr;
  void (*call_with)(const void*, Formatter&, const void*) = nullptr;
};

template <class T, class Next>
ArgRef make_arg() {
  ArgRef r;
  using B = Bare<T>;
  if constexpr (is_string_arg<T>)
    r.as_string = [](const void* p) { return std::string_view(*static_cast<const B*>(p)); };
  if constexpr (is_int_arg<T> && std::is_unsigned_v<B>)
    r.as_uint = [](const void* p) {
      return static_cast<unsigned long long>(*static_cast<const B*>(p));
    };
  else if constexpr (is_int_arg<T>)
    r.as_int = [](const void* p) { return static_cast<long long>(*static_cast<const B*>(p)); };
  if constexpr (is_float_arg<T>)
    r.as_double = [](const void* p) { return static_cast<double>(*static_cast<const B*>(p)); };
  if constexpr (is_bool_arg<T>) r.as_bool = [](const void* p) { return *static_cast<const B*>(p); };
  if constexpr (is_thunk_arg<T>)
    r.call_thunk = [](const void* p, Formatter& f) { std::invoke(*static_cast<const B*>(p), f); };
  if constexpr (!std::is_void_v<Next>) {
    using N = Bare<Next>;
    if constexpr (std::is_invocable_v<const B&, Formatter&, const N&>)
      r.call_with = [](const void* p, Formatter& f, const void* q) {
        std::invoke(*static_cast<const B*>(p), f, *static_cast<const N*>(q));
      };
  }
  return r;
}

template <class... Args, std::size_t... I>
std::array<ArgRef, sizeof...(Args)> make_args(std::index_sequence<I...>, const Args&... args) {
  using Tuple = std::tuple<Args...>;
  constexpr std::size_t n = sizeof...(Args);
  std::array<ArgRef, n> out{make_arg<std::tuple_element_t<I, Tuple>,
                                     std::conditional_t<(I + 1 < n),
                                                        std::tuple_element_t<(I + 1 < n ? I + 1 : 0), Tuple>,
                                                        void>>()...};
  const void* ptrs[] = {static_cast<const void*>(&args)..., nullptr};
  for (std::size_t i = 0; i < n; ++i) out[i].p = ptrs[i];
  return out;
}

// Interprets a checked format string.
void run(Formatter& f, std::string_view s, const ArgRef* args, std::size_t n);

}  // namespace format_detail

template <class... Args>
struct BasicFormatString {
  std::string_view str;
  template <class S>
    requires std::convertible_to<const S&, std::string_view>
  consteval BasicFormatString(const S& s) : str(s) {
    format_detail::check<Args...>(str);
  }
};

template <class... Args>
using FormatString = BasicFormatString<std::type_identity_t<Args>...>;

template <class... Args>
void fprintf(Formatter& f, FormatString<Args...> fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    format_detail::run(f, fmt.str, nullptr, 0);
  } else {
    auto refs = format_detail::make_args<Args...>(std::index_sequence_for<Args...>{}, args...);
    format_detail::run(f, fmt.str, refs.data(), refs.size());
  }
}

// Formats into a fresh string formatter (margin 78), flushes it and returns the text.
template <class... Args>
std::string sprintf(FormatString<Args...> fmt, const Args&... args) {
  Formatter f(Formatter::Sink::Buffer);
  fprintf(f, fmt, args...);
  f.flush();
  return f.take_buffer();
}

// A format string chosen at run time (delimiters passed to the generic
// printers); it takes no arguments and is checked when it is run.
void fprintf_dynamic(Formatter& f, std::string_view fmt);

}  // namespace tally
