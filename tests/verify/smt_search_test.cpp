// The search and the induction inside the strategy evaluation: verdicts on
// small models, and on random models checked against concrete runs.
#include "verify/smt_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "frontends/fast/fast_compiler.hpp"
#include "verify/check_domain.hpp"
#include "verify/check_model.hpp"
#include "verify_test_util.hpp"

namespace tally::verify {
namespace {

// Compiles the text, evaluates its strategy under the given domain and returns the results in the
// order they are reported. The model and the domain are made anew on each call, so two calls with
// different searchers share nothing.
std::vector<PropertyResult> check(const std::string& text, const Searcher& search, const std::string& domain = "zones",
                                  std::int64_t depth = 30) {
  fast::PublishedModel model = fast::compile_published(text, "m.fst");
  auto d = make_check_domain(domain);
  std::vector<PropertyResult> out;
  CheckSink sink;
  sink.property = [&](const PropertyResult& p) { out.push_back(p); };
  sink.print = [](const PrintRecord&) {};
  CheckSettings settings;
  settings.depth = depth;
  check_model(model, *d, settings, search, Deadline(), sink);
  return out;
}

// The lists of variables and states get their semicolons here, while the transitions and the
// strategy must come as finished statements.
std::string model(const std::string& vars, const std::string& states, const std::string& transitions,
                  const std::string& strategy) {
  return "model m {\n  var " + vars + ";\n  states " + states + ";\n" + transitions + "}\nstrategy s {\n" + strategy +
         "}\n";
}

// An empty action is allowed and stands for a transition that changes no variable, as in the
// tests' fail.
std::string transition(const std::string& name, const std::string& from, const std::string& to,
                       const std::string& guard, const std::string& action) {
  return "  transition " + name + " := { from := " + from + "; to := " + to + "; guard := " + guard +
         "; action := " + action + "; };\n";
}

TEST(SmtSearch, VerdictsOfTheSearchAndTheInduction) {
  struct Case {
    std::string name;
    std::string text;
    std::string domain;
    VerdictKind without;  // with the analysis alone
    VerdictKind with;     // with the search and the induction
    std::string method, reason;
    // Counts transitions, not configurations.
    int run_steps;  // of a violated verdict
  };
  // From x = 0 the guard x = 4 is met after four times inc, and fail is the fifth step. err is
  // entered with x = 4 and in no other way.
  const std::string counter = transition("inc", "q", "q", "x < 100", "x' = x + 1") +
                              transition("fail", "q", "err", "x = 4", "");
  // y grows by x, which stays at least 0: zones lose y (a sum of two
  // variables) but keep x >= 0, which makes y >= 0 1-inductive.
  const std::string grow = transition("grow", "q", "q", "true", "x' = x + 1, y' = y + x");
  // The cases differ in what decides them. post*(init, inc) leaves fail out, so err cannot be
  // reached and the zones prove it alone. A plain guard region is asked about by itself, so a run
  // of 0 steps meets x > 3. In the subSet case err is entered only with x = 4, which meets x <= 4,
  // but it takes the induction to show it. The constant 1/2 rules the search out, and the verdict
  // stays unknown with that as its reason.
  const Case cases[] = {
      {"planted at depth 5", model("x", "q, err", counter, "Region init := {state = q && x = 0};\n"
                                                             "Region bad := {state = err};\n"),
       "zones", VerdictKind::Unknown, VerdictKind::Violated, "bmc", "a run reaches the region", 5},
      {"a guard region holds states",
       model("x", "q", transition("t", "q", "q", "true", ""), "if isEmpty({x > 3}) then print(\"x\"); endif\n"),
       "zones", VerdictKind::Unknown, VerdictKind::Violated, "bmc", "a run reaches the region", 0},
      {"invariants and induction", model("x, y", "q", grow, "Region init := {state = q && x = 0 && y = 0};\n"
                                                            "Region bad := {y < 0};\n"),
       "zones", VerdictKind::Unknown, VerdictKind::Proved, "k-induction", "k-induction over the invariants, k = 1",
       0},
      {"the transitions of post*",
       model("x", "q, err", counter, "Region init := {state = q && x = 0};\n"
                                     "if isEmpty(post*(init, inc) && {state = err}) then print(\"x\"); endif\n"),
       "zones", VerdictKind::Proved, VerdictKind::Proved, "zones", "", 0},
      {"subSet",
       model("x", "q, err", counter, "Region init := {state = q && x = 0};\n"
                                     "Transitions all := {inc, fail};\n"
                                     "if subSet(post*(init, all), {x <= 4 || state = q}) then print(\"x\"); endif\n"),
       "multisets", VerdictKind::Unknown, VerdictKind::Proved, "k-induction", "k-induction over the invariants, k = 1",
       0},
      {"rational constants",
       model("x", "q", transition("half", "q", "q", "true", "x' = x + 1/2"),
             "Region init := {state = q && x = 0};\nRegion bad := {x < 0};\n"),
       "multisets", VerdictKind::Unknown, VerdictKind::Unknown, "multisets",
       "the region may meet at q; no search: the model has a constant that is not an integer (1/2)", 0},
  };
  for (const Case& c : cases) {
    std::vector<PropertyResult> alone = check(c.text, no_search, c.domain);
    ASSERT_EQ(alone.size(), 1u) << c.name;
    EXPECT_EQ(alone[0].verdict.kind, c.without) << c.name << ": " << alone[0].verdict.reason;
    std::vector<PropertyResult> both = check(c.text, smt_search, c.domain);
    ASSERT_EQ(both.size(), 1u) << c.name;
    const Verdict& v = both[0].verdict;
    EXPECT_EQ(v.kind, c.with) << c.name << ": " << v.reason;
    EXPECT_EQ(v.method, c.method) << c.name;
    EXPECT_EQ(v.reason, c.reason) << c.name;
    EXPECT_EQ(v.run.has_value(), c.with == VerdictKind::Violated) << c.name;
    if (v.run) {
      // A run lists its start as well: the planted run of 5 transitions has 6 entries.
      EXPECT_EQ(v.run->steps.size(), static_cast<std::size_t>(c.run_steps + 1)) << c.name;
    }
  }
}

// Random models with swaps, choices and constants; their bad regions are
// checked with the search, then the models are run concretely from their
// start. No proved region is ever entered, and every region a run enters
// within the search's bound is found violated, with a run no longer than
// the one simulated. Fixed seeds and fixed counts.
struct Lin {
  std::vector<std::pair<int, int>> terms;  // (coefficient, variable)
  // Must mean the same as text(): the walks evaluate the sum here, while the checker reads it from
  // the source text. If the two drift apart, the random test compares different models.
  long value(const std::vector<long>& v) const {
    long s = 0;
    for (auto [c, x] : terms) s += c * v[static_cast<std::size_t>(x)];
    return s;
  }
  // Over the names a, b the terms (2, 0) and (-1, 1) give "(2 a) + (0 - b)". A coefficient of 1 is
  // not written, and -1 becomes a subtraction from 0.
  std::string text(const std::vector<std::string>& names) const {
    std::string s;
    for (auto [c, x] : terms) {
      std::string t = c == 1 ? names[x] : c == -1 ? "(0 - " + names[x] + ")" : "(" + std::to_string(c) + " " + names[x] + ")";
      s += (s.empty() ? "" : " + ") + t;
    }
    return s.empty() ? "0" : s;
  }
};

// Compares a linear sum with a constant. The number op picks both the comparison in holds() and
// the sign in text(), so a new operator has to be added in both places under the same number.
struct Atom {
  Lin lin;
  int op;  // 0: >=, 1: <=, 2: =, 3: !=
  long k;
  bool holds(const std::vector<long>& v) const {
    long s = lin.value(v);
    return op == 0 ? s >= k : op == 1 ? s <= k : op == 2 ? s == k : s != k;
  }
  std::string text(const std::vector<std::string>& names) const {
    static const char* ops[] = {">=", "<=", "=", "!="};
    return lin.text(names) + " " + ops[op] + " " + std::to_string(k);
  }
};

// The empty conjunction is true in both readings: holds() falls through its loop, and text()
// writes "true".
struct Conj {
  std::vector<Atom> atoms;
  bool holds(const std::vector<long>& v) const {
    for (const Atom& a : atoms)
      if (!a.holds(v)) return false;
    return true;
  }
  std::string text(const std::vector<std::string>& names) const {
    std::string s;
    for (const Atom& a : atoms) s += (s.empty() ? "" : " && ") + a.text(names);
    return s.empty() ? "true" : s;
  }
};

// What an edge does to one variable. var and c are drawn for every kind but read only where they
// matter: var for kind 1, c for kinds 1 and 2.
struct Update {
  int kind;  // 0: keep, 1: another variable + c, 2: c, 3: ?
  int var;
  long c;
};

// The right sides read the values from before the step, so a' = b + 0 with b' = a + 0 is a swap.
struct Edge {
  int from, to;
  Conj guard;
  std::vector<Update> updates;  // one per variable, all at once
};

// A random program in a form that simulate can run directly and that text() turns into source for
// the compiler. State number i is written as q followed by i, and runs begin in state 0 with the
// values in start.
struct Model {
  std::vector<std::string> names;
  int states = 1;
  std::vector<Edge> edges;
  std::vector<long> start;
  std::vector<std::pair<int, Conj>> bad;  // (state, condition)

  // Edges are named t0, t1 and so on, bad regions bad0, bad1 and so on; the random test looks its
  // results up by the latter. Changing the scheme here means changing it there.
  std::string text() const {
    std::string vars, states_text, transitions;
    for (const auto& n : names) vars += (vars.empty() ? "" : ", ") + n;
    for (int q = 0; q < states; ++q) states_text += (q ? ", q" : "q") + std::to_string(q);
    for (std::size_t e = 0; e < edges.size(); ++e) {
      std::string action;
      for (std::size_t i = 0; i < names.size(); ++i) {
        const Update& u = edges[e].updates[i];
        // Kind 0 gives no right side, and the variable is then left out of the action, which keeps
        // its value. A negative c keeps its sign, as in b + -2.
        std::string rhs = u.kind == 1   ? names[static_cast<std::size_t>(u.var)] + " + " + std::to_string(u.c)
                          : u.kind == 2 ? std::to_string(u.c)
                          : u.kind == 3 ? "?"
                                        : "";
        if (!rhs.empty()) action += (action.empty() ? "" : ", ") + names[i] + "' = " + rhs;
      }
      transitions += transition("t" + std::to_string(e), "q" + std::to_string(edges[e].from),
                                "q" + std::to_string(edges[e].to), edges[e].guard.text(names), action);
    }
    // init fixes the state and every variable, so it holds exactly the configuration from which
    // simulate sets out. With a wider init the search could find shorter or other runs than the
    // walks have.
    std::string strategy = "Region init := {state = q0";
    for (std::size_t i = 0; i < names.size(); ++i) strategy += " && " + names[i] + " = " + std::to_string(start[i]);
    strategy += "};\n";
    for (std::size_t b = 0; b < bad.size(); ++b)
      strategy += "Region bad" + std::to_string(b) + " := {state = q" + std::to_string(bad[b].first) + " && " +
                  bad[b].second.text(names) + "};\n";
    return model(vars, states_text, transitions, strategy);
  }
};

// Draws 1 to 3 variables, 1 to 3 states, 1 to 4 edges and 1 or 2 bad regions. The draws share one
// generator with the walks, so adding, removing or moving one changes the models that follow under
// the same seed.
Model random_model(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Model m;
  int vars = pick(1, 3);
  for (int i = 0; i < vars; ++i) m.names.push_back(std::string(1, static_cast<char>('a' + i)));
  m.states = pick(1, 3);
  auto lin = [&] {
    Lin l;
    for (int x = 0; x < vars; ++x) {
      int c = pick(-2, 2);
      // The coin is tossed only for a nonzero coefficient, so no term with coefficient 0 gets into
      // a sum.
      if (c != 0 && pick(0, 1)) l.terms.emplace_back(c, x);
    }
    // If every variable was dropped, one is taken with coefficient 1: an atom over the constant 0
    // would be plainly true or false.
    if (l.terms.empty()) l.terms.emplace_back(1, pick(0, vars - 1));
    return l;
  };
  auto conj = [&](int most) {
    Conj c;
    // Braces evaluate their elements from left to right, which fixes the order of the draws; the
    // arguments of an ordinary call would not promise that.
    for (int i = pick(0, most); i > 0; --i) c.atoms.push_back(Atom{lin(), pick(0, 3), pick(-4, 6)});
    return c;
  };
  for (int e = pick(1, 4); e > 0; --e) {
    Edge d{pick(0, m.states - 1), pick(0, m.states - 1), conj(2), {}};
    for (int i = 0; i < vars; ++i) d.updates.push_back(Update{pick(0, 3), pick(0, vars - 1), pick(-2, 3)});
    m.edges.push_back(std::move(d));
  }
  for (int i = 0; i < vars; ++i) m.start.push_back(pick(-2, 2));
  for (int b = pick(1, 2); b > 0; --b) {
    Conj c = conj(2);
    // Without an atom the region would be the whole state, and the question only whether that
    // state can be reached.
    if (c.atoms.empty()) c.atoms.push_back(Atom{lin(), pick(0, 3), pick(-4, 6)});
    m.bad.emplace_back(pick(0, m.states - 1), c);
  }
  return m;
}

// The fewest steps after which a random walk met each bad region (-1: never).
std::vector<int> simulate(const Model& m, std::mt19937& rng) {
  std::vector<int> first(m.bad.size(), -1);
  // Keeps the smallest step over all walks. The test for a negative entry comes first because -1
  // means not met yet and would otherwise count as smaller than any step.
  auto meet = [&](int q, const std::vector<long>& v, int step) {
    for (std::size_t b = 0; b < m.bad.size(); ++b)
      if (m.bad[b].first == q && m.bad[b].second.holds(v) && (first[b] < 0 || step < first[b])) first[b] = step;
  };
  // The 16 steps of a walk equal the depth the random test gives the search, so a region met here
  // lies within the search's bound.
  for (int walk = 0; walk < 40; ++walk) {
    int q = 0;
    std::vector<long> v = m.start;
    meet(q, v, 0);
    for (int step = 1; step <= 16; ++step) {
      std::vector<const Edge*> enabled;
      for (const Edge& e : m.edges)
        if (e.from == q && e.guard.holds(v)) enabled.push_back(&e);
      if (enabled.empty()) break;
      const Edge& e = *enabled[std::uniform_int_distribution<std::size_t>(0, enabled.size() - 1)(rng)];
      // Updates read v and write next, which makes them simultaneous; writing into v would let a
      // later variable see the new value of an earlier one. Kind 0 keeps the copied value.
      std::vector<long> next = v;
      for (std::size_t i = 0; i < v.size(); ++i) {
        const Update& u = e.updates[i];
        if (u.kind == 1) next[i] = v[static_cast<std::size_t>(u.var)] + u.c;
        if (u.kind == 2) next[i] = u.c;
        // The walk takes ? from -6 to 6, only part of the values it may have. It can therefore
        // miss a region, or meet it later than the shortest run does, but it cannot enter one that
        // the model does not reach.
        if (u.kind == 3) next[i] = std::uniform_int_distribution<long>(-6, 6)(rng);
      }
      q = e.to;
      v = std::move(next);
      meet(q, v, step);
    }
  }
  return first;
}

// The walks are evidence in one direction only. A region they enter is reachable for certain,
// while one they miss may still be reachable, so a violated or unknown verdict on a missed region
// is not an error.
TEST(SmtSearch, RandomModelsAgreeWithTheirRuns) {
  std::mt19937 rng(13013);
  const int depth = 16;
  int proved = 0, by_induction = 0, violated = 0, reached = 0;
  for (int n = 0; n < 120; ++n) {
    Model m = random_model(rng);
    const std::string text = m.text();
    std::vector<int> first = simulate(m, rng);
    // The domains alternate from model to model, so each gets half of the 120.
    const std::string domain = n % 2 ? "multisets" : "zones";
    std::map<std::string, const PropertyResult*> by_name;
    std::vector<PropertyResult> results = check(text, smt_search, domain, depth);
    // The map points into results, so that vector must not grow or go away while the map is in
    // use.
    for (const auto& p : results) by_name[p.name] = &p;
    for (std::size_t b = 0; b < m.bad.size(); ++b) {
      const PropertyResult& p = *by_name.at("bad" + std::to_string(b));
      const Verdict& v = p.verdict;
      if (first[b] >= 0) ++reached;
      if (v.kind == VerdictKind::Proved) {
        ++proved;
        by_induction += v.method == "k-induction";
        EXPECT_LT(first[b], 0) << domain << " proved " << p.name << " (" << v.method << ") but a run reaches it\n"
                               << text;
      }
      if (v.kind == VerdictKind::Violated) {
        ++violated;
        ASSERT_TRUE(v.run) << text;
        EXPECT_LE(v.run->steps.size(), static_cast<std::size_t>(depth + 1)) << text;
        // A walk that met the region at step 3 allows a run of at most 4 entries, the start
        // counted. Where no walk met it there is nothing to compare with.
        if (first[b] >= 0) {
          EXPECT_LE(v.run->steps.size(), static_cast<std::size_t>(first[b] + 1)) << text;
        }
      }
      // The second condition holds whenever the first does while the walks are no longer than
      // depth; it keeps the check right if one of the two numbers is changed.
      if (first[b] >= 0 && first[b] <= depth) {
        EXPECT_EQ(v.kind, VerdictKind::Violated) << domain << ": a run of " << first[b] << " steps reaches " << p.name
                                                 << ", verdict " << verdict_text(v.kind) << " (" << v.reason << ")\n"
                                                 << text;
      }
    }
  }
  // The test has teeth: each kind of answer occurs.
  EXPECT_GT(by_induction, 0);
  // Strictly more, so at least one proof must come from the analysis without the induction.
  EXPECT_GT(proved, by_induction);
  EXPECT_GT(violated, 0);
  EXPECT_GT(reached, 0);
}

// The searcher that remembers the step gives the answers of the plain
// search, whatever the order of the start regions it is asked about.
TEST(SmtSearch, TheSearcherThatRemembersTheStepAnswersAsTheSearch) {
  // x counts up from its start to 10; err is reached from x = 3 only. Over
  // the invariant x >= 0, err is 5-inductive (a path of 5 steps into it
  // starts at x = -1).
  ProgramGraph g = testing::model("x", "", "init, err",
                                  testing::transition("inc", "init", "init", "x < 10", "x' = x + 1") +
                                      testing::transition("fail", "init", "err", "x = 3"));
  ExactRegion to = testing::region({{"err", "true"}});
  ExactRegion invariants = testing::region({{"init", "x >= 0"}, {"err", "x = 3"}});
  const TransitionSet all = std::nullopt;
  const Deadline none;
  // One searcher serves all the queries below and carries what it learned from one to the next, so
  // their order is part of the test.
  Searcher remembering = smt_searcher();
  struct Asked {
    const char* start;
    std::int64_t depth;
    SearchAnswer::Kind kind;
    bool invariants = true;
    std::uint64_t work = 0;  // of the search for runs
  };
  // From x = 0 the run is three times inc and then fail, 4 steps: depth 30 finds it and depth 2
  // does not. From x = 1 it has 3 steps, too many for depth 1. From x = 4 upwards x never comes
  // back to 3, so err cannot be reached.
  const Asked asked[] = {
      {"x = 4", 30, SearchAnswer::Kind::Proof},
      {"x = 0", 30, SearchAnswer::Kind::Run},
      {"x = 0", 2, SearchAnswer::Kind::Nothing},
      {"x >= 4", 30, SearchAnswer::Kind::Proof},
      {"x = 1", 30, SearchAnswer::Kind::Run},
      {"x = 1", 1, SearchAnswer::Kind::Nothing},
      // Without the invariants no k shows it: the search for runs goes on
      // where its budget stopped it, or answers from what it found before.
      {"x = 5", 30, SearchAnswer::Kind::Nothing, false, 1},
      {"x = 5", 30, SearchAnswer::Kind::Nothing, false, 1},
      {"x = 5", 30, SearchAnswer::Kind::Nothing, false},
      {"x = 5", 12, SearchAnswer::Kind::Nothing, false},
      {"x = 2", 30, SearchAnswer::Kind::Nothing, false, 1},
      {"x = 2", 30, SearchAnswer::Kind::Run, false},
  };
  for (const Asked& a : asked) {
    ExactRegion from = testing::region({{"init", a.start}});
    SearchQuery q{g, all, from, to, a.depth, none, a.invariants ? &invariants : nullptr, a.work};
    std::optional<SearchAnswer> plain = smt_search(q), again = remembering(q);
    ASSERT_TRUE(plain && again) << a.start;
    EXPECT_EQ(plain->kind, a.kind) << a.start << ": " << plain->reason;
    EXPECT_EQ(again->kind, plain->kind) << a.start;
    EXPECT_EQ(again->method, plain->method) << a.start;
    if (a.work == 0) {
      EXPECT_EQ(again->reason, plain->reason) << a.start;
    } else {
      // Under a budget the two need not stop at the same place, since the remembering searcher
      // goes on from earlier work. Their reasons may differ, and only the mention of the budget is
      // required.
      EXPECT_NE(again->reason.find("the search's budget ran out"), std::string::npos) << a.start << ": " << again->reason;
    }
    EXPECT_EQ(again->run.steps.size(), plain->run.steps.size()) << a.start;
  }
  ExactRegion from = testing::region({{"init", "x = 4"}});
  // Asks about x = 4 again after queries with other starts, budgets and no invariants: the proof
  // must still come out with k = 5.
  std::optional<SearchAnswer> proof = remembering(SearchQuery{g, all, from, to, 30, none, &invariants});
  ASSERT_TRUE(proof);
  EXPECT_EQ(proof->reason, "k-induction over the invariants, k = 5");
  std::optional<SearchAnswer> shallow =
      remembering(SearchQuery{g, all, testing::region({{"init", "x = 0"}}), to, 2, none, &invariants});
  ASSERT_TRUE(shallow);
  // The depth asked for bounds the answer. The run from x = 0 has 4 steps, so at depth 2 the
  // search reports no run within the bound, and the reason still tells of the longer one.
  EXPECT_EQ(shallow->reason, "no run of at most 2 steps, a run of 4 steps reaches the region");
  // Without the invariants the step is another question.
  std::optional<SearchAnswer> bare = remembering(SearchQuery{g, all, from, to, 30, none, nullptr});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->kind, SearchAnswer::Kind::Nothing);
  // Without x >= 0 a path of k steps into err exists for every k, starting at x = 4 - k: for k = 8
  // it counts from -4 up to 3 in 7 steps and then fails.
  EXPECT_EQ(bare->reason, "no run of at most 30 steps, not 8-inductive");
}

}  // namespace
}  // namespace tally::verify
