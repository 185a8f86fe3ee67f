// The invariants that zones, octagons and polyhedra compute must hold in
// every concrete state that a run reaches. Random FAST models with linear
// guards and updates of relational shapes (sums, coefficients, several
// counters moving together, parameters, "<>", "?", products) are compiled,
// analysed in process by the reachability analysis with each domain, and
// run at random along their program graphs (fixed seeds, fixed numbers of
// runs and steps); every concrete state visited is looked up in the value
// of its control state: a value that does not contain it is a fault.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/classical_reachability.hpp"
#include "domains/dbm.hpp"
#include "domains/manage.hpp"
#include "domains/ppl/octagons.hpp"
#include "domains/ppl/polyhedra.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "soundness_check.hpp"
#include "support/configuration.hpp"
#include "support/format.hpp"

namespace tally {
namespace {

using soundness::Model;
using soundness::Overflow;
using soundness::Rng;
using soundness::Valuation;

// ---------------------------------------------------------------------------
// Random models.

class RelationalModels {
 public:
  explicit RelationalModels(std::uint64_t seed) : g_(seed) {}

  // Writes one model as FAST text. All draws come from g_, so a model depends on the seed and on
  // every draw before it: adding or removing a draw anywhere changes the models that follow.
  std::string model() {
    vars_.assign({"x", "y", "z", "n"});
    // Keeps the first two, three or four names: a draw of 1 leaves x, y and z.
    vars_.resize(2 + below(3));
    const int nstates = 2 + static_cast<int>(below(3));
    std::vector<std::string> states = {"init"};
    for (int i = 1; i < nstates; ++i) states.push_back("s" + std::to_string(i));
    std::string text = "model m {\n  var " + joined(vars_) + ";\n  states " + joined(states) + ";\n";
    const int ntrans = 2 + static_cast<int>(below(5));
    for (int i = 0; i < ntrans; ++i) {
      std::string name = "t" + std::to_string(i);
      std::string from = i == 0 ? "init" : states[below(states.size())];
      // The first transition leads from init to another state, so that runs get past the start.
      // There are at least two states, so the range given to below is never empty.
      std::string to = i == 0 ? states[1 + below(states.size() - 1)] : states[below(states.size())];
      std::string guard = this->guard(), action;
      if (i == 0) {
        // Start values: constants, copies, or left free.
        std::vector<std::string> cmds;
        for (const std::string& v : vars_)
          if (chance(0.7)) cmds.push_back(v + "' = " + (chance(0.7) ? num() : var()));
        action = joined(cmds);
        if (chance(0.5)) guard = "true";
      } else if (chance(0.4)) {
        // Counters moving together in a loop: x' = x + a, y' = y + b, ...
        to = from;
        std::vector<std::string> cmds;
        for (const std::string& v : vars_)
          if (chance(0.6)) cmds.push_back(v + "' = " + v + (chance(0.8) ? " + " : " - ") + small());
        // With two variables both are skipped in 0.4 * 0.4 = 16 % of the draws; one command is
        // added then, so that the loop has an action.
        if (cmds.empty()) cmds.push_back(var() + "' = " + var() + " + 1");
        action = joined(cmds);
        // Replaces the guard drawn above by a single simple bound, the usual shape of a counting
        // loop.
        guard = chance(0.5) ? var() + " < " + (chance(0.5) ? num() : var()) : linear_atom();
      } else {
        action = this->action();
      }
      text += "  transition " + name + " := {\n    from := " + from + ";\n    to := " + to + ";\n    guard := " +
              guard + ";\n";
      if (!action.empty()) text += "    action := " + action + ";\n";
      text += "  };\n";
    }
    return text + "}\nstrategy s {\n  Region init := { state = init };\n}\n";
  }

 private:
  // Draws from 0 to n - 1. n must not be 0, since n - 1 would wrap round to the largest size_t.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(g_) < p; }
  std::string var() { return vars_[below(vars_.size())]; }
  // From -4 to 8. The cast comes before the subtraction, which would wrap round on the unsigned
  // draw.
  std::string num() { return std::to_string(static_cast<int>(below(13)) - 4); }
  // From 1 to 3, so a counter's step is never zero.
  std::string small() { return std::to_string(1 + below(3)); }
  static std::string joined(const std::vector<std::string>& xs) {
    std::string s;
    for (const std::string& x : xs) s += (s.empty() ? "" : ", ") + x;
    return s;
  }

  // k1*v1 + k2*v2 (+ k3*v3) with small coefficients.
  std::string sum() {
    std::string s;
    // One to three terms; the same variable may come up more than once, as in `2*x + -1`-like
    // chains of `2*x + -x`.
    for (std::size_t n = 1 + below(3); n > 0; --n) {
      int k = static_cast<int>(below(7)) - 3;
      // A zero coefficient would drop the term, so 0 becomes 1, which makes 1 twice as likely as
      // the other coefficients.
      if (k == 0) k = 1;
      // The factors 1 and -1 are not written out: 2 gives `2*x`, 1 gives `x` and -1 gives `-x`.
      std::string term = (k == 1 ? "" : k == -1 ? "-" : std::to_string(k) + "*") + var();
      s += s.empty() ? term : " + " + term;
    }
    return s;
  }
  std::string linear_atom() {
    static const char* relations[] = {" <= ", " < ", " >= ", " > ", " = ", " <> "};
    std::string rhs = chance(0.6) ? num() : var() + " + " + num();
    return sum() + relations[below(6)] + rhs;
  }
  std::string atom() {
    // Draws 4 and 5 both reach the default, so a third of the atoms are general linear ones. Case
    // 3 is a product, which is not linear.
    switch (below(6)) {
      case 0: return var() + " >= " + num();
      case 1: return num() + " >= " + var();
      case 2: return var() + " - " + var() + " <= " + num();
      case 3: return var() + "*" + var() + " >= " + num();
      default: return linear_atom();
    }
  }
  std::string guard() {
    if (chance(0.15)) return "true";
    std::string g = atom();
    for (std::size_t n = below(3); n > 0; --n) {
      // One draw chooses among three ways to extend the guard: 70 % conjunction, 15 % disjunction,
      // 15 % negation. The parentheses make the negation cover the whole guard built so far, not
      // just its first atom.
      const double p = std::uniform_real_distribution<double>(0, 1)(g_);
      if (p < 0.7)
        g += " && " + atom();
      else if (p < 0.85)
        g = "(" + g + ") || " + atom();
      else
        g = "!(" + g + ") && " + atom();
    }
    return g;
  }
  // Right-hand side of an update of `self`. Cases 2, 7 and 8 use the old value of the variable
  // itself; the others overwrite it, unless a random variable happens to be the same one.
  std::string expr(const std::string& self) {
    switch (below(10)) {
      case 0: return num();
      case 1: return var();
      case 2: return self + " + " + small();
      case 3: return sum();
      case 4: return sum() + " + " + num();
      case 5: return "?";
      case 6: return var() + "*" + var();
      case 7: return self + " - " + var();
      case 8: return "2*" + var() + " - " + self;
      default: return var() + " + " + small();
    }
  }
  std::string action() {
    std::vector<std::string> cmds;
    for (const std::string& v : vars_)
      if (chance(0.45)) cmds.push_back(v + "' = " + expr(v));
    // Without the shuffle the commands would always stand in the order of the variables.
    std::shuffle(cmds.begin(), cmds.end(), g_);
    return joined(cmds);
  }

  std::mt19937_64 g_;
  std::vector<std::string> vars_;
};

// ---------------------------------------------------------------------------
// The domains, analysed in process; `holds` says whether a value contains
// a concrete valuation of the model's variables.

std::map<Symbol, mpz_class> point_of(const Model& m, const Valuation& s) {
  // Position i of the valuation belongs to m.vars[i]; the point is keyed by symbol because the
  // domains name their dimensions that way.
  std::map<Symbol, mpz_class> p;
  for (std::size_t i = 0; i < m.vars.size(); ++i) p[Symbol::of_string(m.vars[i])] = static_cast<long>(s.v[i]);
  return p;
}

// A valuation lies in a zone when value(i) - value(j) <= b for every finite bound b at (i, j). The
// test is written out here on the matrix entries and does not call the domain's own operations.
struct Zones {
  using L = Dbm;
  static constexpr const char* name = "zones";
  static bool holds(const Model& m, const Dbm::t& a, const Valuation& s) {
    const Dbm::Mat* mat = Dbm::matrix(a);
    // A value without a matrix is taken as empty, so it contains no state.
    if (!mat) return false;
    // 128 bits wide, since the difference of two 64-bit values may not fit in 64 bits.
    auto value = [&](const Dbm::Id& id) -> __int128 {
      // The zero dimension turns a bound on one variable into a difference: with x = 5, a bound of
      // 3 at (x, zero) gives 5 - 0 > 3, so the state is outside.
      if (id.is_zero()) return 0;
      auto it = m.var_index.find(Symbol::to_string(id.id));
      if (it == m.var_index.end()) throw std::logic_error("a dimension that is no variable");
      return s.v[static_cast<std::size_t>(it->second)];
    };
    for (int i = 0; i < mat->size(); ++i)
      for (int j = 0; j < mat->size(); ++j) {
        Bound b = mat->at(i, j);
        if (b.is_finite() && value(mat->index_at(i)) - value(mat->index_at(j)) > b.value()) return false;
      }
    return true;
  }
};

template <class D>
struct Relational {
  using L = D;
  // Unlike Zones, this asks the domain itself whether the point is inside, so it relies on
  // `contains` being right.
  static bool holds(const Model& m, const typename D::t& a, const Valuation& s) {
    return D::contains(a, point_of(m, s));
  }
};
struct Octagons : Relational<ppl::Octagons> {
  static constexpr const char* name = "octagons";
};
struct Polyhedra : Relational<ppl::Polyhedra> {
  static constexpr const char* name = "polyhedra";
};

struct Settings {
  std::int64_t widening, descending;
};

// Analyses the graph with one domain and returns its value for each control state, keyed by the
// state's index in the model, which is how first_violation looks it up.
template <class D>
std::map<int, typename D::L::t> invariants(ProgramGraph& g, const Model& m, const Settings& settings) {
  using M = Manage<typename D::L>;
  Configuration store = Configuration::init({{"verbose", ConfigValue::Int(0)},
                                             {"widening", ConfigValue::Int(settings.widening)},
                                             {"descendings", ConfigValue::Int(settings.descending)},
                                             {"stats", ConfigValue::Bool(false)},
                                             {"dot_output", ConfigValue::Bool(false)}});
  typename M::manager man;
  auto out = ClassicalReachability<M>::analyse(store, g, man);
  std::map<int, typename D::L::t> values;
  for (std::size_t q = 0; q < m.states.size(); ++q)
    values.emplace(static_cast<int>(q), out.attrvertex(Symbol::of_string(m.states[q])));
  return values;
}

std::string show_valuation(const Model& m, const Valuation& s) {
  std::string r;
  for (std::size_t i = 0; i < m.vars.size(); ++i)
    r += (r.empty() ? "" : ", ") + m.vars[i] + " = " + std::to_string(s.v[i]);
  return r;
}

// Random runs along the program graph from random start values; the first
// concrete state outside its invariant is returned as a message.
template <class D>
std::string first_violation(const Model& m, const std::map<int, typename D::L::t>& inv, std::uint64_t seed) {
  // `holds` of a domain draws nothing, so a given model and seed produce the same runs whatever
  // the invariants are.
  Rng r(seed);
  constexpr int kRuns = 150, kSteps = 40;
  for (int run = 0; run < kRuns; ++run) {
    std::vector<std::string> trace;
    try {
      int q = m.init[r.below(m.init.size())];
      Valuation s;
      // Three in four start values are reduced to the range -7 to 7, where the small constants of
      // the guards have an effect.
      for (std::size_t i = 0; i < m.vars.size(); ++i) s.v.push_back(r.below(4) == 0 ? r.value() : r.value() % 8);
      s.cur.resize(m.arrays.size());
      s.ini.resize(m.arrays.size());
      for (int step = 0;; ++step) {
        // The look-up comes before the step, so the start state is checked as well.
        if (!D::holds(m, inv.at(q), s)) {
          std::string path;
          for (const std::string& t : trace) path += " " + t;
          return std::string(D::name) + ": at " + m.states[static_cast<std::size_t>(q)] + " with " +
                 show_valuation(m, s) + " after" + path + ", outside " +
                 sprintf("@[<h>%a@]", [](Formatter& f, const typename D::L::t& v) { D::L::print(f, v); },
                         inv.at(q));
        }
        // Leaves only after the look-up, so the state reached by the 40th step is still checked:
        // at most 41 states in a run.
        if (step == kSteps) break;
        std::vector<int> enabled;
        for (int t : m.out[static_cast<std::size_t>(q)])
          if (soundness::holds(m, m.trans[static_cast<std::size_t>(t)].guard, s, r)) enabled.push_back(t);
        if (enabled.empty()) break;
        const soundness::Trans& t = m.trans[static_cast<std::size_t>(enabled[r.below(enabled.size())])];
        soundness::execute(m, t, s, r);
        trace.push_back(t.name);
        q = t.dst;
      }
    } catch (const Overflow&) {
      // The run leaves the 64-bit integers: abandoned.
    }
  }
  return "";
}

template <class D>
void check_domain(ProgramGraph& g, const Model& m, const Settings& settings, std::uint64_t seed,
                  const std::string& text) {
  // The analysis runs once; its values then serve for all the runs.
  auto inv = invariants<D>(g, m, settings);
  std::string v = first_violation<D>(m, inv, seed);
  EXPECT_EQ(v, "") << "widening " << settings.widening << ", descending " << settings.descending << "\n" << text;
}

TEST(RelationalSoundness, InvariantsHoldOnRandomRuns) {
  RelationalModels gen(20260114);
  for (int model = 0; model < 120; ++model) {
    const std::string text = gen.model();
    SCOPED_TRACE("model " + std::to_string(model));
    ProgramGraph g = fast::compile_string(text);
    Model m = soundness::model_of_graph(g, "m");
    // A construct that the concrete semantics cannot run stops the test here, instead of giving
    // runs that mean nothing.
    ASSERT_EQ(m.unsupported, "");
    for (const Settings& s : {Settings{1, 0}, Settings{3, 1}}) {
      // The seeds differ between models and domains (model 2 uses 15, 16 and 17) but not between
      // the two settings, so both settings are checked on the same runs.
      check_domain<Zones>(g, m, s, 7 * model + 1, text);
      check_domain<Octagons>(g, m, s, 7 * model + 2, text);
      check_domain<Polyhedra>(g, m, s, 7 * model + 3, text);
    }
  }
}

}  // namespace
}  // namespace tally
