// Temporary straight-line engine: texts and blanks, no line breaking.
#include "support/formatter.hpp"

#include <cstdio>

namespace tally {

struct Formatter::Engine {
  Sink sink;
  std::string buf;
  bool failed = false;
};

Formatter::Formatter(Sink sink) : engine_(std::make_unique<Engine>()) { engine_->sink = sink; }
Formatter::~Formatter() = default;
void Formatter::open_box(BoxKind, int) {}
void Formatter::close_box() {}
void Formatter::print_string(std::string_view t) { engine_->buf.append(t); }
void Formatter::print_break(int w, int) { engine_->buf.append(static_cast<std::size_t>(w), ' '); }
void Formatter::force_newline() { engine_->buf.push_back('\n'); }
void Formatter::print_newline() {
  engine_->buf.push_back('\n');
  flush();
}
void Formatter::flush() {
  if (engine_->sink == Sink::Buffer) return;
  FILE* out = engine_->sink == Sink::Stdout ? stdout : stderr;
  if (std::fwrite(engine_->buf.data(), 1, engine_->buf.size(), out) != engine_->buf.size() ||
      std::fflush(out) != 0)
    engine_->failed = true;
  engine_->buf.clear();
}
std::string Formatter::take_buffer() {
  std::string s;
  s.swap(engine_->buf);
  return s;
}
bool Formatter::write_failed() const { return engine_->failed; }

Formatter& std_formatter() {
  static Formatter f(Formatter::Sink::Stdout);
  return f;
}
Formatter& err_formatter() {
  static Formatter f(Formatter::Sink::Stderr);
  return f;
}
Formatter& str_formatter() {
  static Formatter f(Formatter::Sink::Buffer);
  return f;
}
std::string flush_str_formatter() {
  str_formatter().flush();
  return str_formatter().take_buffer();
}

}  // namespace tally
