/*
 * Checks the invariants of a printed listing against concrete runs of the model. A program graph
 * or a FAST text first becomes a Model, whose expressions and formulas are nodes in flat pools
 * that refer to each other by index. The listing is then read into constraints over that model's
 * indices, so the model has to come first. run_and_check makes random runs in 64-bit arithmetic
 * and reports the constraints that fail in a visited state. Array cells get a random initial value
 * when first touched, which is why even evaluating an expression may change the valuation.
 */
#include "soundness_check.hpp"

// Nodes are written as aggregates that name only their leading fields.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <variant>

#include "frontends/fast/fast_parser.hpp"

namespace tally::soundness {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Fills the model's pools and name tables. Operands are converted before the node that uses them,
// so a node's children have smaller indices than the node.
struct Converter {
  Model& m;

  // A name gets the next free index when first met. vars, temporary and var_index grow together
  // here and must stay in step.
  int var(Symbol s) {
    const std::string& n = Symbol::to_string(s);
    auto it = m.var_index.find(n);
    if (it != m.var_index.end()) return it->second;
    int id = static_cast<int>(m.vars.size());
    m.vars.push_back(n);
    // A '#' in the name marks a temporary, which describe leaves out and the readers of the
    // listing do not check.
    m.temporary.push_back(n.find('#') != std::string::npos);
    m.var_index.emplace(n, id);
    return id;
  }
  // Arrays have their own numbering, so a name used both as a scalar and as an array gets two
  // unrelated entries.
  int array(Symbol s) {
    const std::string& n = Symbol::to_string(s);
    auto it = m.array_index.find(n);
    if (it != m.array_index.end()) return it->second;
    int id = static_cast<int>(m.arrays.size());
    m.arrays.push_back(n);
    m.array_index.emplace(n, id);
    return id;
  }
  int node(ENode n) {
    m.e.push_back(n);
    return static_cast<int>(m.e.size()) - 1;
  }
  int fnode(FNode n) {
    m.f.push_back(n);
    return static_cast<int>(m.f.size()) - 1;
  }
  // Keeps only the first reason. Conversion goes on after it, with results that must not be run:
  // run_and_check refuses a model that has a reason set.
  void unsupported(const std::string& why) {
    if (m.unsupported.empty()) m.unsupported = why;
  }

  i64 constant(const Const& c) {
    if (!c.is_integer()) {
      unsupported("rational constant");
      return 0;
    }
    return c.integer();
  }

  int value(const tally::Value& v) {
    return v.visit(Overloaded{
        [&](const tally::Value::Const& c) { return node({ENode::Const, constant(c.c)}); },
        [&](const tally::Value::Array& a) {
          // The array is numbered before its subscript is converted, so in `a[b[i]]` a comes
          // before b.
          int arr = array(a.name);
          int idx = expr(a.index);
          return node({ENode::Arr, 0, arr, idx});
        },
        [&](const tally::Value::Variable& x) { return node({ENode::Var, 0, var(x.name)}); },
        [&](const tally::Value::Unknown&) { return node({ENode::Unknown}); },
    });
  }

  int expr(const Expression& e) {
    using E = Expression;
    return e.visit(Overloaded{
        [&](const E::Value& v) { return value(v.v); },
        [&](const E::Neg& n) {
          int a = expr(n.e);
          return node({ENode::Neg, 0, -1, a});
        },
        [&](const E::Plus& b) {
          int l = expr(b.left), r = expr(b.right);
          return node({ENode::Plus, 0, -1, l, r});
        },
        [&](const E::Minus& b) {
          int l = expr(b.left), r = expr(b.right);
          return node({ENode::Minus, 0, -1, l, r});
        },
        [&](const E::Mul& b) {
          int l = expr(b.left), r = expr(b.right);
          return node({ENode::Mul, 0, -1, l, r});
        },
        [&](const E::Div& b) {
          int l = expr(b.left), r = expr(b.right);
          return node({ENode::Div, 0, -1, l, r});
        },
    });
  }

  int formula(const Formula& phi) {
    using F = Formula;
    return phi.visit(Overloaded{
        [&](const F::Not& n) {
          int a = formula(n.f);
          return fnode({FNode::Not, a});
        },
        [&](const F::Or& b) {
          int l = formula(b.left), r = formula(b.right);
          return fnode({FNode::Or, l, r});
        },
        [&](const F::And& b) {
          int l = formula(b.left), r = formula(b.right);
          return fnode({FNode::And, l, r});
        },
        [&](const F::Imply& b) {
          int l = formula(b.left), r = formula(b.right);
          return fnode({FNode::Imply, l, r});
        },
        [&](const F::True&) { return fnode({FNode::True}); },
        [&](const F::False&) { return fnode({FNode::False}); },
        [&](const F::Predicate&) {
          unsupported("boolean variable");
          return fnode({FNode::True});
        },
        [&](const F::Comparison& c) {
          // Indexed by the position of the alternative in the comparison's variant, so the order
          // here has to follow the order there: index 2 gives Ge.
          static constexpr FNode::Kind kinds[] = {FNode::Eq, FNode::Neq, FNode::Ge, FNode::Gt};
          int l = expr(c.c.left()), r = expr(c.c.right());
          return fnode({kinds[c.c.node().index()], l, r});
        },
    });
  }

  // Sets either var, or arr with index; execute takes var >= 0 as the sign of a scalar assignment.
  Cmd command(const Command& c) {
    Cmd out;
    c.visit(Overloaded{
        [&](const Command::BooleanAssign&) { unsupported("boolean assignment"); },
        [&](const Command::NumericalAssign& a) {
          a.value.visit(Overloaded{
              [&](const tally::Value::Variable& x) { out.var = var(x.name); },
              [&](const tally::Value::Array& x) {
                out.arr = array(x.name);
                out.index = expr(x.index);
              },
              [&](const auto&) { unsupported("assignment to a constant or to ?"); },
          });
          out.rhs = expr(a.expression);
        },
    });
    return out;
  }
};

}  // namespace

Model model_of_graph(const ProgramGraph& g, const std::string& name) {
  Model m;
  m.name = name;
  Converter conv{m};
  // Maps a vertex symbol's id to the model's state index. The model names its states by the vertex
  // attribute, since the listing is matched against those names.
  std::map<std::uint32_t, int> state_of;
  g.graph.iter_vertex([&](const Symbol& v, const std::string& attr, const auto&, const auto&) {
    int id = static_cast<int>(m.states.size());
    m.states.push_back(attr);
    m.state_index.emplace(attr, id);
    state_of.emplace(v.id(), id);
  });
  m.out.resize(m.states.size());
  for (const Symbol& s : g.init_states) m.init.push_back(state_of.at(s.id()));
  // Transitions in increasing symbol order, so that runs do not depend on
  // the table layout.
  std::vector<std::pair<std::uint32_t, Trans>> ts;
  g.graph.iter_hedge([&](const Symbol& h, const tally::Transition& t, const auto& pred, const auto& succ) {
    Trans tr;
    tr.name = t.data.empty() ? Symbol::to_string(h) : t.data;
    // A hyperedge may join several vertices, but a run is in one state at a time. Such a
    // transition is left out and the model is marked.
    if (pred.size() != 1 || succ.size() != 1) {
      conv.unsupported("transition without one source and one target");
      return;
    }
    tr.src = state_of.at(pred[0].id());
    tr.dst = state_of.at(succ[0].id());
    tr.guard = conv.formula(t.guard);
    for (const Command& c : t.commands) tr.cmds.push_back(conv.command(c));
    ts.emplace_back(h.id(), std::move(tr));
  });
  // The sort has to precede the numbering below, because m.out holds positions in m.trans.
  std::sort(ts.begin(), ts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [id, t] : ts) {
    m.out[t.src].push_back(static_cast<int>(m.trans.size()));
    m.trans.push_back(std::move(t));
  }
  return m;
}

// Builds the model from the parsed text without compiling it, so the actions stay as written. The
// state names are entered first because the transitions look them up.
Model model_of_fast(const std::string& text, const std::string& name) {
  const fast::Program prog = fast::FastRunner::parse_string(text);
  Model m;
  m.name = name;
  Converter conv{m};
  for (const Symbol& st : prog.model.states) {
    const std::string& n = Symbol::to_string(st);
    if (m.state_index.count(n)) throw Failure("state declared twice");
    m.state_index.emplace(n, static_cast<int>(m.states.size()));
    m.states.push_back(n);
  }
  m.out.resize(m.states.size());
  // Without a state called "init" the model has no start, and run_and_check then makes no run.
  if (m.state_index.count("init")) m.init.push_back(m.state_index.at("init"));
  for (const fast::Transition& t : prog.model.transitions) {
    Trans tr;
    tr.name = Symbol::to_string(t.name);
    // A transition that names an undeclared state makes `at` throw std::out_of_range.
    tr.src = m.state_index.at(Symbol::to_string(t.fromid));
    tr.dst = m.state_index.at(Symbol::to_string(t.toid));
    tr.guard = conv.formula(t.guard);
    for (const Command& c : t.action) tr.cmds.push_back(conv.command(c));
    // The commands of one action all read the old values: `x' = y, y' = x` swaps x and y. The
    // commands of a program graph run one after the other instead.
    tr.simultaneous = true;
    m.out[tr.src].push_back(static_cast<int>(m.trans.size()));
    m.trans.push_back(std::move(tr));
  }
  return m;
}

// ---------------------------------------------------------------------------
// Concrete semantics.

i64 Rng::value() {
  // Of 100 draws, 30 are between -2 and 2, 59 between -20 and 20, 10 between -300 and 300 and one
  // is extreme. Small values make guards true and let array subscripts meet.
  std::size_t k = below(100);
  if (k < 30) return std::uniform_int_distribution<i64>(-2, 2)(g_);
  if (k < 89) return std::uniform_int_distribution<i64>(-20, 20)(g_);
  if (k < 99) return std::uniform_int_distribution<i64>(-300, 300)(g_);
  // Now and then a value near the ends of the 64-bit range.
  const i64 off = std::uniform_int_distribution<i64>(0, 3)(g_);
  switch (below(4)) {
    case 0: return INT64_MAX - off;
    case 1: return INT64_MIN + off;
    // Near 2^62 a value fits but its double does not: 2^62 + 2^62 is 2^63, one more than
    // INT64_MAX.
    case 2: return (i64{1} << 62) + off;
    default: return -(i64{1} << 62) - off;
  }
}

static void checked(bool overflow) {
  if (overflow) throw Overflow{};

}

// Makes sure that a cell exists. The first touch draws its initial value and stores it in both
// `ini` and `cur`; later touches change nothing, so `ini` keeps what the array held at the start.
// Both maps therefore have the same keys.
static void touch(Valuation& s, int arr, i64 index, Rng& r) {
  auto& ini = s.ini[arr];
  if (ini.find(index) == ini.end()) {
    i64 v = r.value();
    ini.emplace(index, v);
    s.cur[arr].emplace(index, v);
  }
}

i64 read_cell(Valuation& s, int arr, i64 index, Rng& r) {
  touch(s, arr, index, r);
  return s.cur[arr].at(index);
}

// Evaluates in 64-bit integers and throws Overflow when a result does not fit. Operands are
// evaluated in separate statements, left before right, so that the random draws come in a fixed
// order and a seed repeats its run.
i64 eval(const Model& m, int e, Valuation& s, Rng& r) {
  const ENode& n = m.e[e];
  i64 x = 0, y = 0, z = 0;
  switch (n.kind) {
    case ENode::Const:
      return n.c;
    case ENode::Var:
      return s.v[n.id];
    case ENode::Arr:
      return read_cell(s, n.id, eval(m, n.a, s, r), r);
    case ENode::Unknown:
      // Every evaluation of `?` draws anew, so two occurrences in one expression may differ.
      return r.value();
    case ENode::Neg:
      x = eval(m, n.a, s, r);
      // Negation can overflow too: 0 - INT64_MIN is 2^63.
      checked(__builtin_sub_overflow(i64{0}, x, &z));
      return z;
    case ENode::Plus:
      x = eval(m, n.a, s, r);
      y = eval(m, n.b, s, r);
      checked(__builtin_add_overflow(x, y, &z));
      return z;
    case ENode::Minus:
      x = eval(m, n.a, s, r);
      y = eval(m, n.b, s, r);
      checked(__builtin_sub_overflow(x, y, &z));
      return z;
    case ENode::Mul:
      x = eval(m, n.a, s, r);
      y = eval(m, n.b, s, r);
      checked(__builtin_mul_overflow(x, y, &z));
      return z;
    case ENode::Div:
      x = eval(m, n.a, s, r);
      y = eval(m, n.b, s, r);
      // A division without a 64-bit result ends the run in the same way as an overflow: a zero
      // divisor, or INT64_MIN / -1, which would be 2^63.
      if (y == 0 || (x == INT64_MIN && y == -1)) throw Overflow{};
      // Truncates towards zero: -7 / 2 gives -3.
      return x / y;
  }
  return 0;
}

// Evaluates a formula in s. Reading a cell or a `?` draws values, so a second evaluation of a
// guard with `?` may give another answer, while touched cells keep theirs.
bool holds(const Model& m, int f, Valuation& s, Rng& r) {
  const FNode& n = m.f[f];
  switch (n.kind) {
    case FNode::Not:
      return !holds(m, n.a, s, r);
    case FNode::Or: {
      // Both sides are evaluated even when the first one decides, here and in the two cases below.
      // The right side thus still touches its cells, and an overflow in it abandons the run
      // although the left side is true.
      bool a = holds(m, n.a, s, r);
      bool b = holds(m, n.b, s, r);
      return a || b;
    }
    case FNode::And: {
      bool a = holds(m, n.a, s, r);
      bool b = holds(m, n.b, s, r);
      return a && b;
    }
    case FNode::Imply: {
      bool a = holds(m, n.a, s, r);
      bool b = holds(m, n.b, s, r);
      return !a || b;
    }
    case FNode::True:
      return true;
    case FNode::False:
      return false;
    default:
      break;
  }
  i64 a = eval(m, n.a, s, r), b = eval(m, n.b, s, r);
  switch (n.kind) {
    case FNode::Eq:
      return a == b;
    case FNode::Neq:
      return a != b;
    case FNode::Ge:
      return a >= b;
    default:
      return a > b;
  }
}

// Applies the commands to s without testing the guard, which is up to the caller. If an evaluation
// throws in the sequential form, the earlier commands have already been written, so s should not
// be used further.
void execute(const Model& m, const Trans& t, Valuation& s, Rng& r) {
  if (t.simultaneous) {
    // Every subscript and right-hand side first, then the writes.
    std::vector<std::pair<i64, i64>> w;
    for (const Cmd& c : t.cmds) {
      // A scalar has no subscript; the 0 only keeps w in step with the commands, so that w[k]
      // belongs to t.cmds[k].
      i64 idx = c.var >= 0 ? 0 : eval(m, c.index, s, r);
      w.emplace_back(idx, eval(m, c.rhs, s, r));
    }
    for (std::size_t k = 0; k < t.cmds.size(); ++k) {
      const Cmd& c = t.cmds[k];
      if (c.var >= 0) {
        s.v[c.var] = w[k].second;
      } else {
        // The touch records the cell's initial value before the write; without it `ini` would lack
        // a cell that `cur` has. If two commands write the same place, the later one wins.
        touch(s, c.arr, w[k].first, r);
        s.cur[c.arr][w[k].first] = w[k].second;
      }
    }
    return;
  }
  // Here each command sees the writes before it: with x = 1 and y = 2, `x = y` followed by `y = x`
  // leaves both at 2.
  for (const Cmd& c : t.cmds) {
    if (c.var >= 0) {
      s.v[c.var] = eval(m, c.rhs, s, r);
    } else {
      i64 idx = eval(m, c.index, s, r);
      // The value is computed before the write, so `a[i] = a[i] + 1` reads the old cell.
      i64 val = eval(m, c.rhs, s, r);
      touch(s, c.arr, idx, r);
      s.cur[c.arr][idx] = val;
    }
  }
}

std::string describe(const Model& m, const Valuation& s) {
  std::ostringstream o;
  bool first = true;
  for (std::size_t i = 0; i < m.vars.size(); ++i) {
    if (m.temporary[i]) continue;
    o << (first ? "" : ", ") << m.vars[i] << "=" << s.v[i];
    first = false;
  }
  for (std::size_t a = 0; a < m.arrays.size(); ++a) {
    o << (first ? "" : ", ") << m.arrays[a] << "={";
    first = false;
    bool f2 = true;
    for (const auto& [i, v] : s.cur[a]) {
      // The look-up in `ini` cannot fail as long as every cell goes through touch.
      o << (f2 ? "" : ", ") << i << ":" << v << " (initially " << s.ini[a].at(i) << ")";
      f2 = false;
    }
    o << "}";
  }
  return o.str();
}

// ---------------------------------------------------------------------------
// Reading the listing.

static std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Splits the listing into pairs of state and value. The line `  { s : x >= 1 }` gives ("s", "x >=
// 1"); later lines that begin with a blank are joined to the block before them, and other lines
// are passed over.
std::vector<std::pair<std::string, std::string>> listing_blocks(const std::string& out) {
  std::vector<std::string> blocks;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("  { ", 0) == 0) {
      blocks.push_back(line.substr(4));
    } else if (!blocks.empty() && !line.empty() && line[0] == ' ') {
      blocks.back() += " " + trim(line);
    }
  }
  std::vector<std::pair<std::string, std::string>> res;
  for (std::string& b : blocks) {
    std::string t = trim(b);
    // A block without its closing brace is dropped here; read_invariants then reports the state as
    // not listed.
    if (t.empty() || t.back() != '}') continue;
    t.pop_back();
    std::size_t colon = t.find(" : ");
    if (colon == std::string::npos) continue;
    res.emplace_back(t.substr(0, colon), trim(t.substr(colon + 3)));
  }
  return res;
}

// Accepts an optional minus sign and digits, and nothing after them. `out` is written only on
// success, so a caller's default survives a failure.
static bool parse_int(const std::string& s, i128& out) {
  if (s.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    i = 1;
  }
  if (i == s.size()) return false;
  i128 v = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
    // Stopping at 2^100 keeps the next step, times 10 plus a digit, well within 128 bits.
    if (v > (i128{1} << 100)) return false;
  }
  out = neg ? -v : v;
  return true;
}

// Keeps empty parts: two blanks in a row give an empty word between them. `sep` must not be empty,
// or the search would never advance.
static std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(sep, start);
    if (p == std::string::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + sep.size();
  }
}

// A zone operand: a variable (var set) or an integer. False for anything else;
// `temp` is set for a temporary of the front end.
static bool zone_operand(const Model& m, const std::string& s, int& var, i128& c, bool& temp) {
  // For an integer `var` is left as it was, so a negative `var` afterwards tells the caller that
  // the operand is not a known variable.
  if (parse_int(s, c)) return true;
  if (s.find('#') != std::string::npos) {
    temp = true;
    return true;
  }
  auto it = m.var_index.find(s);
  if (it == m.var_index.end()) return false;
  var = it->second;
  return true;
}

// Reads three words, as in `x >= 1`, or five, as in `x >= y - 3`. A constraint on a temporary
// comes back with an empty text, which is the mark for skipping it; every real failure gives
// nullopt and sets `why`.
std::optional<ZoneAtom> parse_zone_atom(const Model& m, const std::string& text, std::string& why) {
  ZoneAtom a;
  a.text = text;
  std::vector<std::string> w = split(text, " ");
  if (w.size() != 3 && w.size() != 5) {
    why = "not a zone constraint";
    return std::nullopt;
  }
  if (w[1] == "=") a.op = ZoneAtom::Eq;
  else if (w[1] == ">=") a.op = ZoneAtom::Ge;
  else if (w[1] == ">") a.op = ZoneAtom::Gt;
  else {
    why = "unknown operator";
    return std::nullopt;
  }
  bool temp = false;
  if (!zone_operand(m, w[0], a.lvar, a.lc, temp) || !zone_operand(m, w[2], a.rvar, a.rc, temp)) {
    why = "unknown operand";
    return std::nullopt;
  }
  if (w.size() == 5) {
    i128 k = 0;
    // A constant term follows a variable only.
    if ((w[3] != "+" && w[3] != "-") || !parse_int(w[4], k) || k <= 0 || a.rvar < 0) {
      why = "bad constant term";
      return std::nullopt;
    }
    a.k = w[3] == "+" ? k : -k;
  }
  if (temp) {
    why = "temporary";  // not an error: the caller skips it
    a.text.clear();
    return a;
  }
  // The printed forms: a variable on at least one side, two integers never.
  if (a.lvar < 0 && a.rvar < 0) {
    why = "no variable";
    return std::nullopt;
  }
  return a;
}

// Evaluated in 128 bits, so that adding k cannot overflow. For `x >= y - 3` with x = 4 and y = 8
// the test is 4 >= 5, which fails.
Verdict check_zone_atom(const ZoneAtom& a, const Valuation& s) {
  if (a.text.empty()) return Verdict::Undecided;
  i128 l = a.lvar >= 0 ? i128{s.v[a.lvar]} : a.lc;
  i128 r = (a.rvar >= 0 ? i128{s.v[a.rvar]} : a.rc) + a.k;
  bool ok = a.op == ZoneAtom::Eq ? l == r : a.op == ZoneAtom::Ge ? l >= r : l > r;
  return ok ? Verdict::Holds : Verdict::Fails;
}

// --- singleton expressions

namespace {

Q norm(i128 n, i128 d);

// A recursive-descent parser for the expression inside one printed term; sum, product, unary and
// atom go from the loosest binding to the tightest. An error sets `failed` and parsing goes on
// with an empty node, so the caller must test `failed`, and also that p reached the end of the
// text.
struct SParser {
  const Model& m;
  const std::string& s;
  std::vector<SNode>& pool;
  std::size_t p = 0;
  bool opaque = false;  // mentions ? or a temporary
  bool failed = false;

  int add(SNode n) {
    pool.push_back(n);
    return static_cast<int>(pool.size()) - 1;
  }
  void skip() {
    while (p < s.size() && s[p] == ' ') ++p;
  }
  bool eat(char c) {
    skip();
    if (p < s.size() && s[p] == c) {
      ++p;
      return true;
    }
    return false;
  }
  int sum() {
    // The loop makes the operators group to the left: `8 - 3 - 2` becomes (8 - 3) - 2 = 3. product
    // does the same for `*` and `/`.
    int l = product();
    for (;;) {
      if (eat('+')) l = add({SNode::Add, {}, -1, l, product()});
      else if (eat('-')) l = add({SNode::Sub, {}, -1, l, product()});
      else return l;
    }
  }
  int product() {
    int l = unary();
    for (;;) {
      if (eat('*')) l = add({SNode::Mul, {}, -1, l, unary()});
      else if (eat('/')) l = add({SNode::Div, {}, -1, l, unary()});
      else return l;
    }
  }
  int unary() {
    // Binds tighter than the product: `-x * y` is read as (-x) * y.
    if (eat('-')) return add({SNode::Neg, {}, -1, unary()});
    return atom();
  }
  static bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '#';
  }
  int atom() {
    skip();
    if (p >= s.size()) {
      failed = true;
      return add({});
    }
    char c = s[p];
    if (c == '(') {
      ++p;
      int e = sum();
      if (!eat(')')) failed = true;
      return e;
    }
    if (c == '?') {
      ++p;
      opaque = true;
      return add({SNode::Unknown});
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      i128 v = 0;
      while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
        v = v * 10 + (s[p++] - '0');
        if (v > (i128{1} << 100)) failed = true;
      }
      // A rational constant is written without blanks ("1/2"), a quotient
      // with them ("x / 2").
      if (p + 1 < s.size() && s[p] == '/' && std::isdigit(static_cast<unsigned char>(s[p + 1]))) {
        ++p;
        i128 d = 0;
        while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p]))) {
          d = d * 10 + (s[p++] - '0');
          if (d > (i128{1} << 100)) failed = true;
        }
        if (d == 0 || failed) {
          failed = true;
          return add({});
        }
        return add({SNode::Num, norm(v, d)});
      }
      return add({SNode::Num, Q{v, 1}});
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
      std::size_t b = p;
      while (p < s.size() && name_char(s[p])) ++p;
      std::string n = s.substr(b, p - b);
      bool temp = n.find('#') != std::string::npos;
      if (temp) opaque = true;
      if (p < s.size() && s[p] == '[') {
        ++p;
        // The subscript is a full expression, so `a[b[i] + 1]` works by recursion.
        int sub = sum();
        if (!eat(']')) failed = true;
        auto it = m.array_index.find(n);
        if (it == m.array_index.end()) {
          failed = true;
          return add({});
        }
        return add({SNode::Arr, {}, it->second, sub});
      }
      auto it = m.var_index.find(n);
      if (it == m.var_index.end()) {
        // An unknown temporary is no error: `opaque` is already set, the whole reading becomes
        // Opaque and the empty node is not evaluated.
        if (!temp) failed = true;
        return add({});
      }
      return add({SNode::Var, {}, it->second});
    }
    failed = true;
    return add({});
  }
};

// Euclid's algorithm on absolute values. gcd(0, d) is d, so norm turns 0/5 into 0/1.
i128 gcd128(i128 a, i128 b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b) {
    i128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

constexpr i128 kBig = i128{1} << 100;

// Brings a fraction to its one normal form, with a positive denominator and no common factor: 6/-4
// becomes -3/2. check_ms_row uses fractions as map keys, so equal values must have equal parts. d
// must not be 0.
Q norm(i128 n, i128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  i128 g = gcd128(n, d);
  if (g > 1) {
    n /= g;
    d /= g;
  }
  // The limit is tested after the reduction, so a large fraction that reduces to a small one
  // passes.
  if (n > kBig || n < -kBig || d > kBig) throw Overflow{};
  return {n, d};
}

i128 mul(i128 a, i128 b) {
  i128 r;
  if (__builtin_mul_overflow(a, b, &r)) throw Overflow{};
  return r;
}

struct Undefined {};  // a division by zero, a subscript that is not an integer

// Evaluates a printed expression in exact fractions, whereas eval works in 64-bit integers. It
// throws Undefined when the state gives no usable value, and like eval it may touch new cells of
// s.
Q seval(const Model& m, const std::vector<SNode>& pool, int e, Valuation& s, Rng& r) {
  const SNode& n = pool[e];
  switch (n.kind) {
    case SNode::Num:
      return n.q;
    case SNode::Var:
      return {s.v[n.id], 1};
    case SNode::Arr: {
      Q i = seval(m, pool, n.a, s, r);
      // Only an integer in the 64-bit range can name a cell; i.d is 1 exactly for integers, thanks
      // to norm.
      if (i.d != 1 || i.n > INT64_MAX || i.n < INT64_MIN) throw Undefined{};
      return {read_cell(s, n.id, static_cast<i64>(i.n), r), 1};
    }
    case SNode::Unknown:
      throw Undefined{};
    case SNode::Neg: {
      Q a = seval(m, pool, n.a, s, r);
      return {-a.n, a.d};
    }
    default:
      break;
  }
  Q a = seval(m, pool, n.a, s, r), b = seval(m, pool, n.b, s, r);
  switch (n.kind) {
    case SNode::Add:
      // Cross-multiplies: 1/2 + 1/3 gives (3 + 2) / 6 = 5/6.
      return norm(mul(a.n, b.d) + mul(b.n, a.d), mul(a.d, b.d));
    case SNode::Sub:
      return norm(mul(a.n, b.d) - mul(b.n, a.d), mul(a.d, b.d));
    case SNode::Mul:
      return norm(mul(a.n, b.n), mul(a.d, b.d));
    default: {
      if (b.n == 0) throw Undefined{};
      Q q = norm(mul(a.n, b.d), mul(a.d, b.n));
      // A quotient of a program (C truncates) and one that the domain builds
      // when it inverts an update (exact) agree when the division is exact.
      if (q.d != 1) throw Undefined{};
      return q;
    }
  }
}

// Every reading of one printed term: an optional decimal multiplicity glued
// to an identifier's text.
std::vector<Reading> readings(const Model& m, const std::string& term, std::vector<SNode>& pool) {
  // A printed term can be ambiguous, so all readings that parse are kept. `25` is one element 25,
  // or the element 5 twice; check_ms_row later tries both. An empty result means that the term
  // cannot be read.
  std::vector<Reading> out;
  auto identifier = [&](const std::string& t, i64 coef) {
    Reading rd;
    rd.coef = coef;
    if (m.array_index.count(t)) {
      rd.kind = Reading::Current;
      rd.arr = m.array_index.at(t);
      out.push_back(rd);
      return;
    }
    // An initial (existential) multiset: an array's name and a number (a
    // scalar of the same name is read as well).
    std::size_t d = t.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(t[d - 1]))) --d;
    if (d < t.size() && d > 0 && m.array_index.count(t.substr(0, d))) {
      Reading init = rd;
      init.arr = m.array_index.at(t.substr(0, d));
      init.kind = t.substr(d) == "0" ? Reading::Initial : Reading::Opaque;
      out.push_back(init);
      if (!m.var_index.count(t)) return;
    }
    // Remembers the pool's size so that a failed parse can take back its nodes; those of earlier
    // readings stay where they are.
    std::size_t mark = pool.size();
    SParser p{m, t, pool};
    int root = p.sum();
    p.skip();
    if (p.failed || p.p != t.size()) {
      pool.resize(mark);
      return;
    }
    rd.kind = p.opaque ? Reading::Opaque : Reading::Singleton;
    rd.expr = root;
    out.push_back(rd);
  };
  identifier(term, 1);
  std::size_t digits = 0;
  while (digits < term.size() && std::isdigit(static_cast<unsigned char>(term[digits]))) ++digits;
  if (digits > 0 && term[0] != '0') {
    for (std::size_t len = 1; len <= digits && len < term.size(); ++len) {
      i128 c = 0;
      // A written multiplicity is at least 2. In `12x` the prefix 1 is therefore passed over, and
      // the prefix 12 gives x twelve times.
      if (!parse_int(term.substr(0, len), c) || c < 2 || c > INT64_MAX) continue;
      identifier(term.substr(len), static_cast<i64>(c));
    }
  }
  return out;
}

}  // namespace

// Reads one equation between multisets, with the terms of each side joined by " + ". Expressions
// go into `pool`, which must be the one later given to check_ms_row, since the readings hold
// indices into it.
std::optional<MsRow> parse_ms_row(const Model& m, const std::string& text, std::vector<SNode>& pool,
                                  std::string& why) {
  MsRow row;
  row.text = text;
  std::vector<std::string> sides = split(text, " = ");
  if (sides.size() != 2) {
    why = "not an equation";
    return std::nullopt;
  }
  for (int side = 0; side < 2; ++side) {
    std::string s = trim(sides[side]);
    if (s.empty()) continue;
    for (const std::string& term : split(s, " + ")) {
      std::vector<Reading> rs = readings(m, trim(term), pool);
      if (rs.empty()) {
        why = "cannot read the term '" + term + "'";
        return std::nullopt;
      }
      (side == 0 ? row.left : row.right).push_back(std::move(rs));
    }
  }
  return row;
}

// Tests whether both sides hold the same elements equally often. One balanced combination of
// readings is enough for Holds; Fails needs every combination decided and unbalanced. An ambiguous
// or opaque term can thus hide a wrong row, but not raise a false alarm by itself.
Verdict check_ms_row(const Model& m, const MsRow& row, const std::vector<SNode>& pool, Valuation& s, Rng& r) {
  std::vector<const std::vector<Reading>*> terms;
  std::vector<int> sign;
  for (const auto& t : row.left) {
    terms.push_back(&t);
    sign.push_back(1);
  }
  for (const auto& t : row.right) {
    terms.push_back(&t);
    // The right side counts negatively, so the equation holds when every element's total is 0.
    sign.push_back(-1);
  }
  std::size_t combos = 1;
  for (const auto* t : terms) {
    combos *= t->size();
    // Eight terms with two readings each make 256 combinations and are still tried; nine make 512
    // and are given up.
    if (combos > 256) return Verdict::Undecided;
  }
  bool undecided = false;
  for (std::size_t k = 0; k < combos; ++k) {
    // k is taken apart as a number with mixed bases: with two and three readings, k = 5 picks
    // reading 5 % 2 = 1 of the first term and 2 % 3 = 2 of the second.
    std::size_t rest = k;
    std::map<Q, i128> count;
    std::vector<i128> array_weight(m.arrays.size(), 0);
    bool opaque = false;
    try {
      for (std::size_t t = 0; t < terms.size(); ++t) {
        const Reading& rd = (*terms[t])[rest % terms[t]->size()];
        rest /= terms[t]->size();
        i128 c = i128{rd.coef} * sign[t];
        switch (rd.kind) {
          case Reading::Opaque:
            opaque = true;
            break;
          case Reading::Singleton:
            count[seval(m, pool, rd.expr, s, r)] += c;
            break;
          case Reading::Current:
          case Reading::Initial: {
            // The weight is the array's current count minus its initial count across the equation.
            // At 0, the cells never touched cancel out, since they hold the same value in both.
            array_weight[rd.arr] += c;
            const auto& cells = rd.kind == Reading::Current ? s.cur[rd.arr] : s.ini[rd.arr];
            // Take `a + 5 = a0 + 7` and one touched cell that went from 5 to 7: the totals are 1 -
            // 1 for 7 and 1 - 1 for 5, so the row is balanced.
            for (const auto& [i, v] : cells) count[Q{v, 1}] += c;
            break;
          }
        }
      }
    } catch (const Undefined&) {
      // Only this combination is given up; another one may still balance.
      opaque = true;
    } catch (const Overflow&) {
      opaque = true;
    }
    // An array whose current and initial contents do not cancel out stands
    // for unboundedly many cells: the touched ones tell nothing.
    for (i128 w : array_weight) opaque = opaque || w != 0;
    if (opaque) {
      undecided = true;
      continue;
    }
    bool balanced = std::all_of(count.begin(), count.end(), [](const auto& kv) { return kv.second == 0; });
    if (balanced) return Verdict::Holds;
  }
  return undecided ? Verdict::Undecided : Verdict::Fails;
}

// Reads a whole listing, as zone constraints or as multiset rows. What cannot be read goes to
// `problems` and reading continues, so the caller has to look there: a skipped constraint is not
// checked later.
Invariants read_invariants(const Model& m, const std::string& out, bool zones, const std::string& config) {
  Invariants inv;
  inv.config = config;
  inv.states.resize(m.states.size());
  for (const auto& [state, value] : listing_blocks(out)) {
    auto it = m.state_index.find(state);
    if (it == m.state_index.end()) {
      inv.problems.push_back("unknown state '" + state + "'");
      continue;
    }
    StateInvariant& si = inv.states[it->second];
    si.listed = true;
    if (value == "BOTTOM") {
      si.bottom = true;
      continue;
    }
    // An empty value puts no constraint on the state, so nothing in it can fail.
    if (value.empty()) continue;
    for (const std::string& piece : split(value, ",")) {
      std::string text = trim(piece);
      std::string why;
      if (zones) {
        auto a = parse_zone_atom(m, text, why);
        // The cleared text of a temporary's constraint fails the next test, so it is dropped
        // without a problem being noted.
        if (!a) inv.problems.push_back(state + ": '" + text + "': " + why);
        else if (!a->text.empty()) si.zone.push_back(*a);
      } else {
        auto row = parse_ms_row(m, text, si.pool, why);
        if (!row) inv.problems.push_back(state + ": '" + text + "': " + why);
        else si.rows.push_back(std::move(*row));
      }
    }
  }
  for (std::size_t i = 0; i < m.states.size(); ++i) {
    if (!inv.states[i].listed) inv.problems.push_back("state '" + m.states[i] + "' is not listed");
  }
  return inv;
}

// ---------------------------------------------------------------------------
// Runs.

namespace {

// Tests one concrete state against all the configurations' invariants. trace and start are
// references to variables that run_and_check rewrites for each run, so a report tells the run in
// progress at that moment.
struct Checker {
  const Model& m;
  std::vector<Invariants>& invs;
  RunReport& report;
  std::set<std::string> seen;
  const std::vector<int>& trace;
  const Valuation& start;

  std::string trace_text() const {
    std::ostringstream o;
    o << "start {" << describe(m, start) << "}";
    // Only the last 40 transitions are written: for a trace of 100 the text starts at position 60,
    // after dots.
    std::size_t from = trace.size() > 40 ? trace.size() - 40 : 0;
    if (from) o << " ... ";
    for (std::size_t i = from; i < trace.size(); ++i) o << " " << m.trans[trace[i]].name;
    return o.str();
  }

  void violation(const Invariants& inv, int state, const std::string& what, const Valuation& s) {
    // The same constraint at the same state and configuration is reported once, with the first
    // concrete state that broke it. At most 40 violations are kept in all.
    std::string key = inv.config + "|" + m.states[state] + "|" + what;
    if (!seen.insert(key).second) return;
    if (report.violations.size() >= 40) return;
    report.violations.push_back({inv.config, m.states[state], what, describe(m, s), trace_text()});
  }

  void check(int state, Valuation& s, Rng& r) {
    report.visited.insert(state);
    ++report.checked;
    for (Invariants& inv : invs) {
      const StateInvariant& si = inv.states[state];
      // A state missing from the listing has no invariant to test; read_invariants has already
      // noted it.
      if (!si.listed) continue;
      if (si.bottom) {
        // BOTTOM claims that the state is unreachable, so reaching it at all refutes the claim.
        violation(inv, state, "BOTTOM", s);
        continue;
      }
      for (const ZoneAtom& a : si.zone) {
        if (check_zone_atom(a, s) == Verdict::Fails) violation(inv, state, a.text, s);
      }
      for (const MsRow& row : si.rows) {
        if (check_ms_row(m, row, si.pool, s, r) == Verdict::Fails) violation(inv, state, row.text, s);
      }
    }
  }
};

// Draws every scalar, and leaves the arrays without cells: these appear as they are read or
// written.
Valuation fresh(const Model& m, Rng& r) {
  Valuation s;
  s.v.resize(m.vars.size());
  for (i64& x : s.v) x = r.value();
  s.cur.resize(m.arrays.size());
  s.ini.resize(m.arrays.size());
  return s;
}

bool some_enabled(const Model& m, int state, Valuation& s, Rng& r) {
  // Where no transition leaves the state, another draw of values could not help, so the callers
  // should not retry.
  if (m.out[state].empty()) return true;
  // Cells read by the guards get their initial values in s itself, so that
  // later evaluations see the same values.
  for (int t : m.out[state]) {
    if (holds(m, m.trans[t].guard, s, r)) return true;
  }
  return false;
}

}  // namespace

RunReport run_and_check(const Model& m, std::vector<Invariants>& invs, std::uint64_t seed, const RunLimits& lim) {
  RunReport report;
  // The empty report has `checked` at 0, by which a caller can tell that nothing was tested.
  if (!m.unsupported.empty() || m.init.empty()) return report;
  Rng r(seed);
  std::vector<int> trace;
  Valuation start;
  Checker ch{m, invs, report, {}, trace, start};
  std::vector<long> taken(m.trans.size(), 0);
  std::vector<long> visits(m.states.size(), 0);
  // Concrete states reached in the rarely visited control states, from which
  // later runs may go on (with the run that reached them).
  struct Snapshot {
    int q;
    Valuation s, start;
    std::vector<int> trace;
  };
  std::vector<Snapshot> snapshots;
  constexpr std::size_t kSnapshots = 500;
  constexpr int kTries = 6;
  auto visit = [&](int q, Valuation& s) {
    ch.check(q, s, r);
    // Keeps a copy from the first three visits to each control state, up to 500 in all, so that
    // frequent states do not crowd out the rare ones.
    if (visits[q]++ < 3 && snapshots.size() < kSnapshots) snapshots.push_back({q, s, start, trace});
  };
  for (int run = 0; run < lim.max_runs; ++run) {
    // Tested between runs only, so the count can pass the limit by the states of one run.
    if (report.checked >= lim.max_states) break;
    trace.clear();
    try {
      int q = 0;
      Valuation s;
      if (!snapshots.empty() && r.coin(0.4)) {
        // Go on from a reached state, the least visited of a few.
        const Snapshot* best = &snapshots[r.below(snapshots.size())];
        // Takes the least visited of four random picks. The chosen state was checked when it was
        // first reached, so it is not visited again here.
        for (int k = 0; k < 3; ++k) {
          const Snapshot* c = &snapshots[r.below(snapshots.size())];
          if (visits[c->q] < visits[best->q]) best = c;
        }
        q = best->q;
        s = best->s;
        // Restored together with the trace, so that a violation found later is told from its true
        // start.
        start = best->start;
        trace = best->trace;
      } else {
        q = m.init[r.below(m.init.size())];
        // Prefer a start from which some transition can be taken.
        s = fresh(m, r);
        // Six draws at most; the last one is kept even if no transition can be taken from it.
        for (int k = 1; k < kTries && !some_enabled(m, q, s, r); ++k) s = fresh(m, r);
        // Must precede visit, because the checker prints `start` in its reports. Cells that the
        // guards touched are part of the copy.
        start = s;
        visit(q, s);
      }
      for (int step = 0; step < lim.max_steps; ++step) {
        std::vector<int> enabled;
        for (int t : m.out[q]) {
          if (holds(m, m.trans[t].guard, s, r)) enabled.push_back(t);
        }
        if (enabled.empty()) break;
        int t = enabled[r.below(enabled.size())];
        // In half of the steps the random pick gives way to the least taken enabled transition; on
        // a tie with it, the random pick stays.
        if (r.coin(0.5)) {
          // The least taken one, to reach the rarer transitions.
          for (int u : enabled)
            if (taken[u] < taken[t]) t = u;
        }
        ++taken[t];
        const Trans& tr = m.trans[t];
        Valuation next;
        // Another try can differ only through `?` and cells not yet touched. Each try starts again
        // from s, and the last one is kept even if it leads to a state where nothing is enabled.
        for (int k = 0; k < kTries; ++k) {
          next = s;
          execute(m, tr, next, r);
          if (some_enabled(m, tr.dst, next, r)) break;
        }
        s = std::move(next);
        q = tr.dst;
        // Added before the visit, so that the trace in a report includes the step that led to the
        // violation.
        trace.push_back(t);
        visit(q, s);
      }
    } catch (const Overflow&) {
      // The run leaves the 64-bit integers: abandoned.
    }
  }
  return report;
}

}  // namespace tally::soundness
