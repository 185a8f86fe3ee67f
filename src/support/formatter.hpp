// The box-based pretty-printing engine that all output goes through.
//
// A Formatter receives a stream of tokens (texts, break hints, box openings
// and closings, forced newlines, flushes) and lays them out within a right
// margin of 78 columns. Format strings (format.hpp) are the usual way to
// drive it; the token operations below are what they expand to.
//
// The layout is Oppen's algorithm with a look-ahead bounded by the line:
// tokens wait in a queue until their size is known (a break hint's size
// runs to the next hint of its box, a box's size to its close) or until the
// pending material no longer fits in the space left, whichever comes first.
// Every formatter starts with an outer `hov` box that only a flush closes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tally {

// `B` is the structural box of a plain "@[": like `HOV`, but it also breaks
// a hint when that moves the following material to the left.
enum class BoxKind { H, V, HV, HOV, B };

class Formatter {
 public:
  // Where a formatter's output goes.
  enum class Sink { Stdout, Stderr, Buffer };
  explicit Formatter(Sink sink);
  ~Formatter();
  Formatter(const Formatter&) = delete;
  Formatter& operator=(const Formatter&) = delete;

  // Engine geometry, the same for every formatter.
  static constexpr int kMargin = 78;
  static constexpr int kMinSpaceLeft = 10;
  static constexpr int kMaxIndent = kMargin - kMinSpaceLeft;

  // "@[<kind offset>"; a plain "@[" is BoxKind::B with offset 0.
  void open_box(BoxKind kind, int offset);
  // "@]": closes the innermost box opened by the program (none: no effect).
  void close_box();
  // One text token whose width is its length in bytes ("%s").
  void print_string(std::string_view text);
  // A break hint of `width` blanks and `offset` ("@ " is (1, 0), "@," is (0, 0)).
  void print_break(int width, int offset);
  // "@\n": a forced newline in the current box.
  void force_newline();
  // "@.": closes every box, prints the pending material and a newline, flushes.
  void print_newline();
  // Prints all pending material and flushes the sink, without a newline
  // (what the exit flush and flush_str_formatter do).
  void flush();

  // For Buffer formatters: returns the text accumulated so far and empties it
  // (it does not flush pending tokens; see flush_str_formatter). Other
  // formatters return the empty string.
  std::string take_buffer();
  // True once writing to the sink has failed (a closed pipe, a full disk).
  bool write_failed() const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

Formatter& std_formatter();
Formatter& err_formatter();
// The shared string formatter and its flush: prints the pending material,
// returns what was accumulated and empties the buffer.
Formatter& str_formatter();
std::string flush_str_formatter();

}  // namespace tally
