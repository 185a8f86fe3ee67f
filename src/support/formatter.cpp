// The pretty-printing engine: a token queue with sizes computed by a scan
// stack, and a stack of the boxes being printed.
//
// Totals. `right_total` is the width of every token ever queued and
// `left_total` the width of every token printed (both start at 1). A hint or
// a box opening is queued with the size -right_total, and its size becomes
// known when the scan stack sees the next hint of its box (for a hint) or
// the box's close (for both): the size is then right_total at that moment
// plus the stored negative value. A negative size means "not known yet".
//
// Printing. After a text or a forced newline is queued, the queue's head is
// printed while its size is known, or while the pending width
// (right_total - left_total) is at least the space left on the line, in
// which case an unknown size counts as infinite. Queuing a hint or a box
// opening or closing prints nothing by itself.
//
// The outer `hov` box is queued like any other opening but is never closed,
// so its size never becomes known: nothing behind it is printed until the
// pending width reaches the space left or a flush.
//
// Lines printed whole. Right after a start afresh (the outer box's opening
// alone in the queue), most lines are short and flat: texts, hints and boxes
// that all fit, up to the "@." that ends them. Such a line is gathered as its
// final text instead of being queued: its hints are not broken (each box
// fits, and every hint is inside one), so the text is the texts and the
// hints' blanks in order. The gathering stops, and what it holds goes
// through the queue as if it had come one token at a time, at the first
// token that could give another layout: a forced newline, a vertical box, a
// hint in the outer box, a box opened beyond the maximum indentation, a line
// that reaches the margin, or a flush.
#include "support/formatter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tally {

namespace {

using Int = std::int64_t;

// The size given to a token whose size is still unknown when it must be
// printed: larger than any line.
constexpr Int kInfinity = 1000000010;

// Box kinds while printing: the program's kinds plus `Fits`, a box whose
// whole contents fit on the line when it was opened (it never breaks).
enum class Layout { H, V, HV, HOV, B, Fits };

Layout layout_of(BoxKind k) {
  switch (k) {
    case BoxKind::H: return Layout::H;
    case BoxKind::V: return Layout::V;
    case BoxKind::HV: return Layout::HV;
    case BoxKind::HOV: return Layout::HOV;
    case BoxKind::B: return Layout::B;
  }
  return Layout::HOV;
}

enum class TokenKind : std::uint8_t { Text, Break, Begin, End, Newline };

struct Token {
  TokenKind kind;
  BoxKind box = BoxKind::HOV;  // Begin
  Int size;                    // negative while unknown
  Int length;                  // width counted in the totals
  Int width = 0;               // Break: blanks when not broken
  Int offset = 0;              // Break: offset when broken; Begin: box offset
  Int text_at = 0;             // Text: where its bytes start in the text store
};

// An entry of the scan stack: a queued hint or box opening whose size is
// still to be set, found by its sequence number in the queue.
struct ScanEntry {
  Int left_total;  // right_total just after the token was queued
  std::uint64_t seq;
  TokenKind kind;  // Text marks the bottom sentinel
};

// A box being printed: its layout and its indentation reference (the space
// left when it was opened, minus its offset).
struct PrintBox {
  Layout layout;
  Int width;
};

constexpr std::size_t kSinkChunk = 1 << 16;

// A token of a line being gathered: a text (its place in the gathered
// text), a hint, a box opening or a closing.
struct LineToken {
  TokenKind kind;
  BoxKind box;
  std::uint32_t at;      // Text: offset in the gathered text
  std::uint32_t length;  // Text: its length; Break: its width
  int offset;            // Break, Begin
};

}  // namespace

struct Formatter::Engine {
  Sink sink;
  bool failed = false;
  // Formatted text not yet handed to the sink (the whole text for Buffer).
  std::string out;
  // Standard output: the length of `out` up to the end of the last line
  // that "@." finished. Those lines are written when the text reaches a
  // chunk, at a flush, or before the error output writes, rather than one
  // write per line.
  std::size_t finished = 0;

  // The queue is `queue` from index `queue_head` on; the texts of its
  // tokens are kept one after the other in `texts`, whose first byte is at
  // position `texts_base` of all the texts ever queued. Both drop their
  // printed prefix when the queue empties or the prefix is the larger half.
  std::vector<Token> queue;
  std::size_t queue_head = 0;
  std::string texts;
  Int texts_base = 0;
  Int texts_printed = 0;       // position just after the last printed text
  std::uint64_t head_seq = 0;  // sequence number of the queue's first token
  std::vector<ScanEntry> scan;
  std::vector<PrintBox> boxes;

  Int space_left = kMargin;
  Int current_indent = 0;
  bool is_new_line = true;
  Int left_total = 1;
  Int right_total = 1;
  int depth = 0;          // open boxes, the outer one included
  bool flushing = false;  // every pending token is printed

  // The line being gathered (see the top of this file). `fresh`: the state
  // is the one a start afresh leaves; `gathering`: `line` and `line_text`
  // hold the tokens received since.
  bool fresh = false;
  bool gathering = false;
  std::vector<LineToken> line;
  std::string line_text;
  int line_depth = 0;       // boxes the line opened and has not closed
  bool line_has_text = false;

  explicit Engine(Sink s) : sink(s) { reinit(); }

  static constexpr Int kMargin = Formatter::kMargin;
  static constexpr Int kMaxIndent = Formatter::kMaxIndent;

  // ---- sink ----------------------------------------------------------

  void write_out(bool and_flush) {
    if (sink == Sink::Buffer) return;
    // What the standard output has finished is written before anything
    // goes to the error output, so the two keep their order.
    if (sink == Sink::Stderr && (and_flush || !out.empty())) std_formatter().engine_->write_finished();
    FILE* f = sink == Sink::Stdout ? stdout : stderr;
    if (!out.empty()) {
      if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) failed = true;
      out.clear();
    }
    finished = 0;
    if (and_flush && std::fflush(f) != 0) failed = true;
  }

  // Writes the text up to the end of the last finished line and flushes.
  void write_finished() {
    if (finished > 0) {
      if (std::fwrite(out.data(), 1, finished, stdout) != finished) failed = true;
      out.erase(0, finished);
      finished = 0;
    }
    if (std::fflush(stdout) != 0) failed = true;
  }

  void emit(std::string_view s) {
    out.append(s);
    if (sink != Sink::Buffer && out.size() >= kSinkChunk) write_out(false);
  }
  void emit_newline() { emit("\n"); }
  void emit_blanks(Int n) {
    // Wide hints are written in chunks, so that a stream sink never holds
    // more than about one chunk.
    while (n > 0) {
      Int k = std::min<Int>(n, static_cast<Int>(kSinkChunk));
      out.append(static_cast<std::size_t>(k), ' ');
      n -= k;
      if (sink != Sink::Buffer && out.size() >= kSinkChunk) write_out(false);
    }
  }

  // ---- the queue -----------------------------------------------------

  bool queue_empty() const { return queue_head == queue.size(); }
  std::size_t queue_size() const { return queue.size() - queue_head; }
  Token& queue_at(std::size_t k) { return queue[queue_head + k]; }
  std::string_view text_of(const Token& t) const {
    return std::string_view(texts).substr(static_cast<std::size_t>(t.text_at - texts_base),
                                          static_cast<std::size_t>(t.length));
  }
  void queue_clear() {
    queue.clear();
    queue_head = 0;
    texts.clear();
    texts_base = texts_printed = 0;
  }
  void queue_pop() {
    ++queue_head;
    ++head_seq;
    if (queue_empty()) {
      queue_clear();
    } else if (queue_head >= 256 && 2 * queue_head >= queue.size()) {
      queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(queue_head));
      queue_head = 0;
      texts.erase(0, static_cast<std::size_t>(texts_printed - texts_base));
      texts_base = texts_printed;
    }
  }

  // ---- printing tokens -----------------------------------------------

  void format_text(Int size, std::string_view s) {
    space_left -= size;
    emit(s);
    is_new_line = false;
  }

  void break_new_line(Int offset, Int width) {
    emit_newline();
    is_new_line = true;
    Int indent = std::min(kMaxIndent, kMargin - width + offset);
    current_indent = indent;
    space_left = kMargin - indent;
    emit_blanks(indent);
  }

  void break_same_line(Int width) {
    space_left -= width;
    emit_blanks(width);
  }

  // A box cannot be opened beyond the maximum indentation: the line is
  // broken first in the enclosing box.
  void force_break_line() {
    if (boxes.empty()) {
      emit_newline();
      return;
    }
    const PrintBox& b = boxes.back();
    if (b.width > space_left && b.layout != Layout::Fits && b.layout != Layout::H)
      break_new_line(0, b.width);
  }

  void format_token(Int size, const Token& t) {
    switch (t.kind) {
      case TokenKind::Text:
        format_text(size, text_of(t));
        texts_printed = t.text_at + t.length;
        break;
      case TokenKind::Begin: {
        Int insertion_point = kMargin - space_left;
        if (insertion_point > kMaxIndent) force_break_line();
        Int width = space_left - t.offset;
        Layout layout = t.box == BoxKind::V ? Layout::V
                        : size > space_left  ? layout_of(t.box)
                                             : Layout::Fits;
        boxes.push_back({layout, width});
        break;
      }
      case TokenKind::End:
        if (!boxes.empty()) boxes.pop_back();
        break;
      case TokenKind::Newline:
        if (boxes.empty())
          emit_newline();
        else
          break_new_line(0, boxes.back().width);
        break;
      case TokenKind::Break: {
        if (boxes.empty()) break;
        const PrintBox b = boxes.back();
        switch (b.layout) {
          case Layout::HOV:
            if (size > space_left)
              break_new_line(t.offset, b.width);
            else
              break_same_line(t.width);
            break;
          case Layout::B:
            if (is_new_line)
              break_same_line(t.width);
            else if (size > space_left)
              break_new_line(t.offset, b.width);
            else if (current_indent > kMargin - b.width + t.offset)
              break_new_line(t.offset, b.width);
            else
              break_same_line(t.width);
            break;
          case Layout::HV:
          case Layout::V:
            break_new_line(t.offset, b.width);
            break;
          case Layout::Fits:
          case Layout::H:
            break_same_line(t.width);
            break;
        }
        break;
      }
    }
  }

  void advance_left() {
    while (!queue_empty()) {
      const Token tok = queue_at(0);
      Int pending = right_total - left_total;
      if (!(tok.size >= 0 || flushing || pending >= space_left)) return;
      // Printed before it leaves the queue, which may move the texts.
      format_token(tok.size >= 0 ? tok.size : kInfinity, tok);
      queue_pop();
      left_total += tok.length;
    }
  }

  // ---- queuing -------------------------------------------------------

  void enqueue(const Token& t) {
    right_total += t.length;
    queue.push_back(t);
  }

  void init_scan_stack() {
    scan.clear();
    scan.push_back({-1, 0, TokenKind::Text});
  }

  // Sets the size of the scan stack's top: a hint's when `of_break`, else a
  // box opening's. An entry already printed, with material printed after
  // it, makes the whole stack obsolete.
  void set_size(bool of_break) {
    const ScanEntry top = scan.back();
    if (top.left_total < left_total) {
      init_scan_stack();
      return;
    }
    bool matches = (top.kind == TokenKind::Break && of_break) ||
                   (top.kind == TokenKind::Begin && !of_break);
    if (!matches) return;
    if (top.seq >= head_seq) {
      Token& t = queue_at(static_cast<std::size_t>(top.seq - head_seq));
      t.size = right_total + t.size;
    }
    scan.pop_back();
  }

  void scan_push(bool of_break, const Token& t) {
    TokenKind kind = t.kind;
    enqueue(t);
    std::uint64_t seq = head_seq + queue_size() - 1;
    if (of_break) set_size(true);
    scan.push_back({right_total, seq, kind});
  }

  void queue_open(BoxKind kind, Int offset) {
    ++depth;
    scan_push(false, Token{TokenKind::Begin, kind, -right_total, 0, 0, offset, 0});
  }

  void queue_close() {
    if (depth <= 1) return;
    enqueue(Token{TokenKind::End, BoxKind::HOV, 0, 0, 0, 0, 0});
    set_size(true);
    set_size(false);
    --depth;
  }

  void queue_string(std::string_view s) {
    Int n = static_cast<Int>(s.size());
    if (queue_empty()) {
      // Nothing pending: the text is printed at once.
      right_total += n;
      format_text(n, s);
      left_total += n;
      return;
    }
    enqueue(Token{TokenKind::Text, BoxKind::HOV, n, n, 0, 0, texts_base + static_cast<Int>(texts.size())});
    texts.append(s);
    advance_left();
  }

  void queue_break(Int width, Int offset) {
    scan_push(true, Token{TokenKind::Break, BoxKind::HOV, -right_total, width, width, offset, 0});
  }

  void queue_newline() {
    enqueue(Token{TokenKind::Newline, BoxKind::HOV, 0, 0, 0, 0, 0});
    advance_left();
  }

  // Back to the initial state with a fresh outer box; the "line just
  // broken" flag is kept as it is.
  void reinit() {
    head_seq += queue_size();
    queue_clear();
    left_total = 1;
    right_total = 1;
    init_scan_stack();
    boxes.clear();
    current_indent = 0;
    depth = 0;
    space_left = kMargin;
    queue_open(BoxKind::HOV, 0);
    fresh = true;
  }

  // ---- gathering a line ------------------------------------------------

  // Whether the next token may be gathered; otherwise what was gathered is
  // queued first.
  bool gather() {
    if (gathering) return true;
    if (!fresh) return false;
    gathering = true;
    line.clear();
    line_text.clear();
    line_depth = 0;
    line_has_text = false;
    return true;
  }

  // Queues the gathered tokens, as they would have been queued on arrival.
  void ungather() {
    gathering = false;
    fresh = false;
    for (const LineToken& t : line) {
      switch (t.kind) {
        case TokenKind::Text: queue_string(std::string_view(line_text).substr(t.at, t.length)); break;
        case TokenKind::Break: queue_break(t.length, t.offset); break;
        case TokenKind::Begin: queue_open(t.box, t.offset); break;
        case TokenKind::End: queue_close(); break;
        case TokenKind::Newline: break;
      }
    }
  }

  Int line_width() const { return static_cast<Int>(line_text.size()); }

  void open_box(BoxKind kind, Int offset) {
    if (gather()) {
      if (kind != BoxKind::V && line_width() <= kMaxIndent) {
        line.push_back({TokenKind::Begin, kind, 0, 0, static_cast<int>(offset)});
        ++line_depth;
        return;
      }
      ungather();
    }
    fresh = false;
    queue_open(kind, offset);
  }

  void close_box() {
    if (gather()) {
      // A close without a box of the line's own closes nothing.
      if (line_depth > 0) {
        line.push_back({TokenKind::End, BoxKind::HOV, 0, 0, 0});
        --line_depth;
      }
      return;
    }
    fresh = false;
    queue_close();
  }

  void print_string(std::string_view s) {
    if (gather()) {
      if (line_width() + static_cast<Int>(s.size()) < kMargin) {
        line.push_back({TokenKind::Text, BoxKind::HOV, static_cast<std::uint32_t>(line_text.size()),
                        static_cast<std::uint32_t>(s.size()), 0});
        line_text.append(s);
        line_has_text = true;
        return;
      }
      ungather();
    }
    fresh = false;
    queue_string(s);
  }

  void print_break(Int width, Int offset) {
    if (gather()) {
      if (line_depth > 0 && width >= 0 && line_width() + width < kMargin) {
        line.push_back({TokenKind::Break, BoxKind::HOV, 0, static_cast<std::uint32_t>(width),
                        static_cast<int>(offset)});
        line_text.append(static_cast<std::size_t>(width), ' ');
        return;
      }
      ungather();
    }
    fresh = false;
    queue_break(width, offset);
  }

  void force_newline() {
    if (gathering) ungather();
    fresh = false;
    queue_newline();
  }

  // "@.": a gathered line is printed as it is; the state stays the one of
  // a start afresh, with the "line just broken" flag cleared by any text.
  void end_line() {
    if (gathering) {
      gathering = false;
      emit(line_text);
      emit_newline();
      if (line_has_text) is_new_line = false;
      return;
    }
    fresh = false;
    flush_queue(true);
  }

  void flush_all() {
    if (gathering) ungather();
    fresh = false;
    flush_queue(false);
  }

  // Closes the program's boxes (never the outer one), prints everything
  // pending, with unknown sizes as infinite, and starts afresh.
  void flush_queue(bool newline) {
    while (depth > 1) queue_close();
    right_total = kInfinity;
    flushing = true;
    advance_left();
    flushing = false;
    if (newline) emit_newline();
    reinit();
  }
};

Formatter::Formatter(Sink sink) : engine_(std::make_unique<Engine>(sink)) {}
Formatter::~Formatter() = default;

void Formatter::open_box(BoxKind kind, int offset) { engine_->open_box(kind, offset); }
void Formatter::close_box() { engine_->close_box(); }
void Formatter::print_string(std::string_view text) { engine_->print_string(text); }
void Formatter::print_break(int width, int offset) { engine_->print_break(width, offset); }
void Formatter::force_newline() { engine_->force_newline(); }

void Formatter::print_newline() {
  engine_->end_line();
  if (engine_->sink == Sink::Stdout) {
    engine_->finished = engine_->out.size();
    return;
  }
  engine_->write_out(true);
}

void Formatter::flush() {
  engine_->flush_all();
  engine_->write_out(true);
}

std::string Formatter::take_buffer() {
  if (engine_->sink != Sink::Buffer) return {};
  std::string s;
  s.swap(engine_->out);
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
