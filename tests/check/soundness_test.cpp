// Soundness by simulation: random models with random bad regions, checked
// with each domain and with the portfolio, then run concretely from their
// init region. No region
// that the checker proved unreachable is ever entered. Fixed seeds and
// fixed counts: the outcome depends on the code alone.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify/portfolio.hpp"
#include "verify/search.hpp"

namespace tally::verify {
namespace {

// a*x + b*y + c OP 0 over two of the variables.
struct Atom {
  // Indices into the value vector. random_model may draw the same one twice, and both terms are
  // then added.
  int x, y;  // variable indices
  int a, b, c;
  int op;  // 0: >=, 1: >, 2: =, 3: !=
  bool holds(const std::vector<long>& v) const {
    long s = a * v[x] + b * v[y] + c;
    switch (op) {
      case 0: return s >= 0;
      case 1: return s > 0;
      case 2: return s == 0;
      default: return s != 0;
    }
  }
  // The same relation in the model language, with 1000 added to both sides so that the constant
  // has no minus sign: c = -6 prints as 994. It must mean what holds() computes, or the checker
  // and the simulator would judge different conditions.
  std::string text(const std::vector<std::string>& names) const {
    static const char* ops[] = {">=", ">", "=", "!="};
    return std::to_string(a) + " " + names[x] + " + " + std::to_string(b) + " " + names[y] + " + " +
           std::to_string(c + 1000) + " " + ops[op] + " 1000";
  }
};

// A conjunction of atoms, or a disjunction of two conjunctions.
struct Condition {
  std::vector<Atom> left, right;  // right empty: no disjunction
  // An empty conjunction is true, matching the TRUE that text() prints. An empty right side
  // therefore has to be skipped here: counted as a conjunction, it would make the whole condition
  // hold everywhere.
  bool holds(const std::vector<long>& v) const {
    auto all = [&](const std::vector<Atom>& as) {
      for (const Atom& a : as)
        if (!a.holds(v)) return false;
      return true;
    };
    return all(left) || (!right.empty() && all(right));
  }
  std::string text(const std::vector<std::string>& names) const {
    auto conj = [&](const std::vector<Atom>& as) {
      std::string s;
      for (const Atom& a : as) s += (s.empty() ? "" : " && ") + a.text(names);
      return s.empty() ? std::string("TRUE") : s;
    };
    if (right.empty()) return conj(left);
    return "(" + conj(left) + ") || (" + conj(right) + ")";
  }
};

// The new value of one variable. Only kind 1 reads var; kinds 0 to 2 read c.
struct Update {
  int kind;  // 0: x + c, 1: y + c, 2: c, 3: ?
  int var, c;
};

struct Edge {
  int from, to;
  Condition guard;
  std::vector<Update> action;  // one per variable, simultaneous; kind -1 keeps it
};

struct Bad {
  int state;  // -1: any state
  Condition where;
};

// The single source for both sides of the test: text() writes it out for the checker and
// simulate() runs it directly. Both start in state 0 with the values of init, so a change to one
// reading of an edge or update needs the same change in the other.
struct RandomModel {
  int states = 0, vars = 0;
  std::vector<std::string> names;
  std::vector<Edge> edges;
  std::vector<long> init;
  std::vector<Bad> bad;

  std::string text() const {
    std::string s = "/* random */ model r {\n  var ";
    for (int i = 0; i < vars; ++i) s += (i ? ", " : "") + names[i];
    s += ";\n  states ";
    for (int i = 0; i < states; ++i) s += (i ? ", q" : "q") + std::to_string(i);
    s += ";\n";
    for (std::size_t e = 0; e < edges.size(); ++e) {
      const Edge& d = edges[e];
      s += "  transition t" + std::to_string(e) + " := { from := q" + std::to_string(d.from) + "; to := q" +
           std::to_string(d.to) + "; guard := " + d.guard.text(names) + "; action := ";
      std::string a;
      for (int i = 0; i < vars; ++i) {
        const Update& u = d.action[static_cast<std::size_t>(i)];
        // A kept variable is left out of the action; simulate() matches this by starting from a
        // copy of the old values.
        if (u.kind < 0) continue;
        // The offset of 100 avoids negative literals: c = -3 is written as 97 - 100.
        std::string rhs = u.kind == 0   ? names[i] + " + " + std::to_string(u.c + 100) + " - 100"
                          : u.kind == 1 ? names[u.var] + " + " + std::to_string(u.c + 100) + " - 100"
                          : u.kind == 2 ? std::to_string(u.c + 100) + " - 100"
                                        : "?";
        a += (a.empty() ? "" : ", ") + names[i] + "' = " + rhs;
      }
      s += a + "; };\n";
    }
    s += "}\nstrategy s {\n  Region init := {state = q0";
    for (int i = 0; i < vars; ++i) s += " && " + names[i] + " = " + std::to_string(init[i] + 100) + " - 100";
    s += "};\n";
    for (std::size_t b = 0; b < bad.size(); ++b) {
      s += "  Region bad" + std::to_string(b) + " := {";
      // The parentheses keep a disjunction under the state test. Without them its second half
      // would hold in other states too, unlike the membership check at the end of the test.
      if (bad[b].state >= 0) s += "state = q" + std::to_string(bad[b].state) + " && (";
      s += bad[b].where.text(names);
      if (bad[b].state >= 0) s += ")";
      s += "};\n";
    }
    return s + "}\n";
  }
};

// All draws come from the caller's generator in a fixed order; inside braces they are evaluated
// left to right. Adding or moving a draw changes every model after it.
RandomModel random_model(std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  RandomModel m;
  m.states = pick(1, 4);
  m.vars = pick(1, 3);
  for (int i = 0; i < m.vars; ++i) m.names.push_back(std::string(1, static_cast<char>('a' + i)));
  auto atom = [&] {
    Atom a{pick(0, m.vars - 1), pick(0, m.vars - 1), pick(-1, 1), pick(-1, 1), pick(-6, 6), pick(0, 3)};
    // Two zero coefficients would leave a constant condition. Terms over the same variable can
    // still cancel, as in 1 a + -1 a.
    if (a.a == 0 && a.b == 0) a.a = 1;
    return a;
  };
  auto condition = [&](int most) {
    Condition c;
    for (int i = pick(0, most); i > 0; --i) c.left.push_back(atom());
    if (pick(0, 4) == 0) {
      c.right.push_back(atom());
      // An empty left side reads as TRUE and would make the disjunction hold everywhere.
      if (c.left.empty()) c.left.push_back(atom());
    }
    return c;
  };
  for (int e = pick(1, 6); e > 0; --e) {
    Edge d{pick(0, m.states - 1), pick(0, m.states - 1), condition(2), {}};
    for (int i = 0; i < m.vars; ++i) d.action.push_back(Update{pick(-1, 3), pick(0, m.vars - 1), pick(-3, 3)});
    m.edges.push_back(std::move(d));
  }
  for (int i = 0; i < m.vars; ++i) m.init.push_back(pick(-2, 2));
  for (int b = pick(1, 4); b > 0; --b) {
    Condition c = condition(2);
    // A region without atoms would hold for all values, and for state -1 or 0 it would contain the
    // initial configuration.
    if (c.left.empty()) c.left.push_back(atom());
    m.bad.push_back(Bad{pick(-1, m.states - 1), c});
  }
  return m;
}

// Random walks from the initial configuration; every configuration met.
std::vector<std::pair<int, std::vector<long>>> simulate(const RandomModel& m, std::mt19937& rng) {
  std::vector<std::pair<int, std::vector<long>>> seen;
  // At most 30 * 41 = 1230 configurations, repeats included. A step adds at most 3 to a value and
  // a random one is at most 8, so magnitudes stay within 8 + 39 * 3 = 125, far from overflow.
  for (int walk = 0; walk < 30; ++walk) {
    int q = 0;
    std::vector<long> v = m.init;
    seen.emplace_back(q, v);
    for (int step = 0; step < 40; ++step) {
      std::vector<const Edge*> enabled;
      for (const Edge& e : m.edges)
        if (e.from == q && e.guard.holds(v)) enabled.push_back(&e);
      // The walk is stuck. The draw below also needs a non-empty list, since size() - 1 would wrap
      // around.
      if (enabled.empty()) break;
      const Edge& e = *enabled[std::uniform_int_distribution<std::size_t>(0, enabled.size() - 1)(rng)];
      // Updates read v and write next, which makes them simultaneous: from a = 1, b = 2, the
      // action a' = b, b' = a gives a = 2, b = 1.
      std::vector<long> next = v;
      for (int i = 0; i < m.vars; ++i) {
        const Update& u = e.action[static_cast<std::size_t>(i)];
        switch (u.kind) {
          case 0: next[i] = v[i] + u.c; break;
          case 1: next[i] = v[u.var] + u.c; break;
          case 2: next[i] = u.c; break;
          // Values outside this range are not tried, which can only make the walks miss a
          // reachable region.
          case 3: next[i] = std::uniform_int_distribution<long>(-8, 8)(rng); break;
          default: break;
        }
      }
      q = e.to;
      v = std::move(next);
      seen.emplace_back(q, v);
    }
  }
  return seen;
}

TEST(CheckSoundness, NoProvedRegionIsEverReached) {
  std::mt19937 rng(20261220);
  int proved = 0, reached = 0;
  for (int model = 0; model < 300; ++model) {
    RandomModel m = random_model(rng);
    const std::string text = m.text();
    // Walked once per model, before any check, so all ten combinations of domain and settings face
    // the same configurations and the checks draw nothing from rng.
    auto runs = simulate(m, rng);
    for (const std::string domain : {"zones", "multisets", "octagons", "polyhedra", "auto"}) {
      for (const AnalysisSettings settings : {AnalysisSettings{1, 0}, AnalysisSettings{3, 1}}) {
        // Compiled afresh for each combination, so none starts from a model that an earlier check
        // has used.
        fast::PublishedModel compiled = fast::compile_published(text, "r.fst");
        std::map<std::string, VerdictKind> verdicts;
        CheckSink sink;
        // Keyed by property name; the lookup below relies on these being the region names bad0,
        // bad1 and so on.
        sink.property = [&](const PropertyResult& p) { verdicts[p.name] = p.verdict.kind; };
        sink.print = [](const PrintRecord&) {};
        CheckSettings cs;
        cs.analysis = settings;
        if (domain == kPortfolioName) {
          // The last pass's verdicts are the portfolio's.
          PortfolioSink portfolio{sink, [&] { verdicts.clear(); }, [](const std::string&) {}};
          // The portfolio supplies the domain, settings, searcher and sink of each pass; the
          // compiled model is shared by its passes.
          auto pass = [&](CheckDomain& d, const CheckSettings& s, const Searcher& with, const CheckSink& to) {
            check_model(compiled, d, s, with, Deadline(), to);
          };
          check_portfolio(pass, cs, no_search, Deadline(), portfolio);
        } else {
          auto d = make_check_domain(domain);
          check_model(compiled, *d, cs, no_search, Deadline(), sink);
        }
        for (std::size_t b = 0; b < m.bad.size(); ++b) {
          const std::string name = "bad" + std::to_string(b);
          // Only a proof can be refuted by a run. The walks are a sample, so not meeting a region
          // says nothing against the other verdicts.
          if (verdicts[name] != VerdictKind::Proved) continue;
          ++proved;
          for (const auto& [q, v] : runs) {
            bool in = (m.bad[b].state < 0 || m.bad[b].state == q) && m.bad[b].where.holds(v);
            if (in) ++reached;
            ASSERT_FALSE(in) << domain << " proved " << name << " but a run reaches it at q" << q << "\n"
                             << text;
          }
        }
      }
    }
  }
  EXPECT_EQ(reached, 0);
  EXPECT_GT(proved, 0);  // the test has teeth: some regions are proved
}

}  // namespace
}  // namespace tally::verify
