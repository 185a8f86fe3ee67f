// Soundness checking of the analyses' invariants against concrete runs.
//
// A program graph is turned into a small executable model; random runs of
// the model visit concrete states (a control state and a valuation), and
// every visited state must satisfy the invariant that the analyser printed
// for its control state. The invariant texts are read back from the text
// listing of the analyser's standard output:
//
//   zones      "x >= n", "n >= x", "x = n", "y >= x", "y > x - n", "y = x + n", ...
//   multisets  rows "2x + a = a0 + y + 1" of singletons, arrays and initial arrays
//
// Runs are bounded in length and number; an arithmetic overflow ends a run.
// Control states are only ever checked against texts that the checker can
// interpret exactly; a text it cannot read is reported, never silently
// accepted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundations/program_graph.hpp"

namespace tally::soundness {

using i64 = std::int64_t;
using i128 = __int128;

// ---------------------------------------------------------------------------
// Executable models.

struct ENode {
  // Div: the quotient truncated toward zero, as in C.
  enum Kind { Const, Var, Arr, Unknown, Neg, Plus, Minus, Mul, Div } kind = Const;
  i64 c = 0;
  int id = -1;  // variable or array number
  int a = -1, b = -1;  // operands (node numbers); an array's subscript is a
};

struct FNode {
  enum Kind { Not, Or, And, Imply, True, False, Eq, Neq, Ge, Gt } kind = True;
  int a = -1, b = -1;  // formulas for Not..Imply, expressions for comparisons
};

struct Cmd {
  int var = -1;    // assigned variable, or
  int arr = -1;    // assigned array
  int index = -1;  // ... at this subscript
  int rhs = -1;
};

struct Trans {
  std::string name;
  int src = 0, dst = 0;
  int guard = -1;
  std::vector<Cmd> cmds;
  // FAST semantics: every right-hand side and subscript reads the values
  // before the transition. Otherwise the commands run in list order.
  bool simultaneous = false;
};

struct Model {
  std::string name;
  std::vector<std::string> vars;
  std::vector<bool> temporary;  // names with '#', made by the front end
  std::map<std::string, int> var_index;
  std::vector<std::string> arrays;
  std::map<std::string, int> array_index;
  std::vector<std::string> states;
  std::map<std::string, int> state_index;
  std::vector<int> init;
  std::vector<Trans> trans;
  std::vector<std::vector<int>> out;  // outgoing transitions of each state
  std::vector<ENode> e;
  std::vector<FNode> f;
  // Why concrete runs are not possible (rational constants, boolean
  // variables); empty when they are.
  std::string unsupported;
};

// The model of a program graph, whose commands run in list order. Must run
// on the thread that owns the symbol table, as the next one.
Model model_of_graph(const ProgramGraph& g, const std::string& name);
// The model of a FAST model's text, with its actions as written
// (simultaneous assignments), independent of how the front end orders them.
Model model_of_fast(const std::string& text, const std::string& name);

// ---------------------------------------------------------------------------
// Concrete states.

struct Valuation {
  std::vector<i64> v;
  std::vector<std::map<i64, i64>> cur, ini;  // touched cells of each array
};

struct Overflow {};

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : g_(seed) {}
  // A random value: mostly small, sometimes larger, rarely near the ends of
  // the 64-bit range.
  i64 value();
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }
  bool coin(double p) { return std::uniform_real_distribution<double>(0, 1)(g_) < p; }

 private:
  std::mt19937_64 g_;
};

// Exact evaluation; Overflow when a result leaves the 64-bit range or a
// divisor is zero. An array
// cell met for the first time gets a random initial value.
i64 eval(const Model& m, int e, Valuation& s, Rng& r);
bool holds(const Model& m, int f, Valuation& s, Rng& r);
void execute(const Model& m, const Trans& t, Valuation& s, Rng& r);
i64 read_cell(Valuation& s, int arr, i64 index, Rng& r);

// ---------------------------------------------------------------------------
// Invariants.

// Exact rationals for singleton expressions (which may hold divisions).
struct Q {
  i128 n = 0, d = 1;
  friend bool operator<(const Q& a, const Q& b) { return a.n * b.d < b.n * a.d; }
  friend bool operator==(const Q& a, const Q& b) { return a.n == b.n && a.d == b.d; }
};

// A singleton expression as printed by the multiset domain.
struct SNode {
  enum Kind { Num, Var, Arr, Unknown, Neg, Add, Sub, Mul, Div } kind = Num;
  Q q;
  int id = -1;
  int a = -1, b = -1;
};

struct ZoneAtom {
  std::string text;
  // lhs op rhs + k, where a side is a variable (var >= 0) or a constant.
  int lvar = -1, rvar = -1;
  i128 lc = 0, rc = 0, k = 0;
  enum Op { Eq, Ge, Gt } op = Eq;
};

// One reading of a multiset term: coefficient times an identifier.
struct Reading {
  i64 coef = 1;
  enum Kind { Current, Initial, Singleton, Opaque } kind = Singleton;
  int arr = -1;   // Current, Initial
  int expr = -1;  // Singleton: root in the state invariant's pool
};

struct MsRow {
  std::string text;
  // Each term of each side, with every reading of its text.
  std::vector<std::vector<Reading>> left, right;
};

struct StateInvariant {
  bool listed = false;
  bool bottom = false;
  std::vector<ZoneAtom> zone;
  std::vector<MsRow> rows;
  std::vector<SNode> pool;
};

struct Invariants {
  std::string config;  // the analysis and its options, for reports
  std::vector<StateInvariant> states;  // by the model's state numbers
  std::vector<std::string> problems;   // texts that could not be read
};

// The blocks "{ state : value }" of a text listing, in order.
std::vector<std::pair<std::string, std::string>> listing_blocks(const std::string& out);

// Reads a listing. `zones` chooses between the two value syntaxes.
Invariants read_invariants(const Model& m, const std::string& out, bool zones, const std::string& config);

// The parsed zone constraint, or an explanation.
std::optional<ZoneAtom> parse_zone_atom(const Model& m, const std::string& text, std::string& why);
// The parsed multiset row, with singleton expressions put into `pool`.
std::optional<MsRow> parse_ms_row(const Model& m, const std::string& text, std::vector<SNode>& pool,
                                  std::string& why);

enum class Verdict { Holds, Fails, Undecided };
Verdict check_zone_atom(const ZoneAtom& a, const Valuation& s);
Verdict check_ms_row(const Model& m, const MsRow& row, const std::vector<SNode>& pool, Valuation& s, Rng& r);

// ---------------------------------------------------------------------------
// Random runs.

struct Violation {
  std::string config, state, constraint, valuation, trace;
};

// A fixed amount of work, the same on every machine: at most `max_runs`
// runs of at most `max_steps` steps, and no new run once `max_states`
// concrete states have been checked.
struct RunLimits {
  int max_runs = 4000;
  int max_steps = 200;
  long max_states = 100000;
};

struct RunReport {
  std::vector<Violation> violations;  // the first of each (config, state, constraint)
  std::set<int> visited;              // control states reached
  long checked = 0;                   // concrete states checked
};

RunReport run_and_check(const Model& m, std::vector<Invariants>& invs, std::uint64_t seed, const RunLimits& lim);

std::string describe(const Model& m, const Valuation& s);

}  // namespace tally::soundness
