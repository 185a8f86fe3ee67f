// The invariants that the analyser prints must hold in every concrete state
// that a run of the model reaches. Each model is compiled with the project's
// own front end into an executable model, analysed by build/tally with
//   -analysis reachability-dbm, -analysis reachability-dbm -descending 2,
//   -analysis reachability-ms,
// and run at random from random start values; every concrete state visited
// is checked against the printed invariant of its control state (a BOTTOM
// state must never be visited). See soundness_check.hpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/c/c_compiler.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "soundness_check.hpp"
#include "run_tally.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tally::soundness;

// Models on which the analyser is known to fail, by a fault that is not
// mended yet, with the fault. Their failures and violations are printed but
// do not fail the test.
const std::map<std::string, std::string> kKnownFailures = {
    // None. widening_chain, c_control and c_switch_in_loop are the models
    // whose zone widening never stabilises on its own (the widened value is
    // closed before it is the left operand of the next widening, and the
    // closure derives again, one step further each time, the bounds the
    // widening dropped: x >= -4 from x > m - 5 and m >= 0, then x > m - 9
    // from x >= -4 and 4 >= m, ...); the engine gives such a head its top
    // value after a bounded number of widening passes, so they end and are
    // checked like the others.
};

// A guard against an analysis that never ends, far above any correct run:
// the largest models take well under a second, a few seconds under the
// sanitizers, several times that on a loaded machine.
constexpr unsigned kTimeoutSeconds = 600;

// Every machine checks the same runs. The sanitizers make each step about
// ten times slower and each start of the analyser costly, so their builds
// check every fourth model of each collection (the same models as the plain
// build, with the same seeds) and a tenth of the concrete states.
#if TALLY_SANITIZED
constexpr long kWorkDivisor = 10;
// The generator tests step their loop index by this value and derive the seed from the index, so
// model 8 has the same text at stride 1 and at stride 4; 200, 300 and 400 generated models become
// 50, 75 and 100. The hand-written models and the C programs are not thinned.
constexpr int kModelStride = 4;
#else
// Divides max_states in the tests, with integer division: 50000 stays 50000 here and becomes 5000
// with a divisor of 10.
constexpr long kWorkDivisor = 1;
constexpr int kModelStride = 1;
#endif

using Outcome = tally::testing::RunResult;

// One model in two forms that must come from the same text: the file that the analyser reads and
// the executable model that the test runs. If they differed, the printed invariants would be
// checked against the runs of another program.
struct Job {
  std::string name;  // for reports
  std::string path;  // the file given to tally
  // A non-empty `unsupported` in it holds the reason why the model cannot be run; check_jobs then
  // still analyses the file but makes no runs.
  Model model;
};

// One way of calling the analyser. The path of the model is appended after args, and the joined
// args serve as the label of the configuration in reports. zones tells read_invariants which
// notation to expect: zone constraints when true, multiset rows when false.
struct Config {
  std::vector<std::string> args;
  bool zones;
};

// The workers call this at the same time, which is sound because a function-local static is
// initialised exactly once. Callers pair the position of an entry with the outcome at the same
// position, so the order must not change during a run.
const std::vector<Config>& configs() {
  static const std::vector<Config> cs = {
      {{"-analysis", "reachability-dbm"}, true},
      {{"-analysis", "reachability-dbm", "-descending", "2"}, true},
      {{"-analysis", "reachability-dbm", "-widening", "2", "-descending", "3"}, true},
      {{"-analysis", "reachability-ms"}, false},
      {{"-analysis", "reachability-ms", "-descending", "2"}, false},
  };
  return cs;
}

// The separator goes before each argument but the first, so {"-analysis", "reachability-ms"} gives
// "-analysis reachability-ms" with no space at the ends.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// The results of all jobs together. The workers write to one object under a mutex, and report()
// fails the test on `failures` alone; the other fields are only printed.
struct Findings {
  std::vector<std::string> failures;  // unexpected: fail the test
  std::vector<std::string> known;     // violations of known failures
  std::vector<std::string> notes;
  // Sums over the jobs: concrete states compared with invariants here, and below it the control
  // states declared and those that the runs reached.
  long checked = 0;
  std::size_t states = 0, visited = 0;
};

// Analyses and runs every job on parallel threads.
Findings check_jobs(std::vector<Job>& jobs, const RunLimits& lim) {
  Findings f;
  // One directory serves all analyser runs of this call; the tag given to run_tally keeps the runs
  // apart.
  const fs::path scratch = tally::testing::make_scratch_dir("tally-soundness");
  if (scratch.empty()) {
    // Returned as a failure and not as an empty result, since an empty Findings would pass in
    // report() although nothing was checked.
    f.failures.push_back("cannot create a scratch directory");
    return f;
  }
  // Hands out the jobs. The atomic increment gives each index to one worker only, so a worker can
  // use its job without the mutex, and a worker with short jobs simply takes more of them.
  std::atomic<std::size_t> next{0};
  std::mutex mu;
  auto worker = [&] {
    // Each worker makes one last increment past the end before it stops, so the counter ends above
    // jobs.size(); only values below the size are used as an index.
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      Job& j = jobs[i];
      std::vector<std::string> fails, notes;
      std::vector<Invariants> invs;
      // The analyses of one model run at once, so that one that does not
      // end costs the time limit only once.
      std::vector<Outcome> outcomes(configs().size());
      {
        // The threads write to different elements of outcomes, which has its full size before they
        // start, so they need no lock. The joins at the end of this block must come before the
        // first read of an outcome.
        std::vector<std::thread> runs;
        for (std::size_t c = 0; c < configs().size(); ++c) {
          // c is captured by value because the loop changes it while the thread runs. The rest is
          // captured by reference and outlives the threads, which are joined before the block
          // ends.
          runs.emplace_back([&, c] {
            std::vector<std::string> args = configs()[c].args;
            args.push_back(j.path);
            // The tag is distinct for every pair of job and configuration, such as "12-3" for job
            // 12 under the fourth configuration, because the runs share the scratch directory.
            outcomes[c] = tally::testing::run_tally(args, scratch, std::to_string(i) + "-" + std::to_string(c), kTimeoutSeconds);
          });
        }
        for (std::thread& t : runs) t.join();
      }
      for (std::size_t c = 0; c < configs().size(); ++c) {
        const Config& cfg = configs()[c];
        const Outcome& o = outcomes[c];
        const std::string config = joined(cfg.args);
        // A run that ended badly contributes no invariants, but the other configurations of the
        // same model are still checked. The order of the tests matters: a construct that the
        // domain does not interpret is only a note, while a timeout and any other status are
        // failures.
        if (o.status != 0) {
          // A domain that does not interpret a construct of the model says so.
          if (o.status == 2 && o.err.find("Types.NotImplemented") != std::string::npos) {
            notes.push_back(j.name + " (" + config + "): NotImplemented");
          } else if (o.timed_out) {
            fails.push_back(j.name + " (" + config + "): no result within " + std::to_string(kTimeoutSeconds) +
                            " s");
          } else {
            // The error output is cut to 300 characters to keep the report readable; substr
            // accepts a shorter text as it is.
            fails.push_back(j.name + " (" + config + "): exit " + std::to_string(o.status) + ": " +
                            o.err.substr(0, 300));
          }
          continue;
        }
        Invariants inv = read_invariants(j.model, o.out, cfg.zones, config);
        // A constraint that cannot be read fails the test, because otherwise it would go unchecked
        // in silence. The invariants are handed on all the same, so that what could be read is
        // still checked.
        for (const std::string& p : inv.problems) fails.push_back(j.name + " (" + config + "): unreadable: " + p);
        invs.push_back(std::move(inv));
      }
      // Stays empty when the model is not run or no configuration gave invariants; it then adds no
      // violations and zeros to the sums below.
      RunReport rep;
      if (!j.model.unsupported.empty()) {
        notes.push_back(j.name + ": not run (" + j.model.unsupported + ")");
      } else if (!invs.empty()) {
        // The invariants of all configurations are checked along the same runs. The seed depends
        // on the position of the job and not on the thread that took it, so a violation can be
        // reproduced whatever the scheduling was.
        rep = run_and_check(j.model, invs, 0x5eed + i, lim);
      }
      std::vector<std::string> viols;
      // The message carries the valuation and the trace of the run, which together let a reader
      // replay the violation by hand.
      for (const Violation& v : rep.violations) {
        viols.push_back(j.name + " (" + v.config + "): state " + v.state + " violates '" + v.constraint +
                        "' at " + v.valuation + "\n      run: " + v.trace);
      }
      // Taken only for merging into f; the analyses and runs above work on local data and so
      // proceed in parallel. It is held until the end of this loop pass, since every statement
      // below touches f.
      std::lock_guard<std::mutex> lock(mu);
      const bool known = kKnownFailures.count(j.name) > 0;
      // Must look at viols and fails before the loops below move their strings away. It reminds
      // the maintainer to take an entry out of kKnownFailures once the model passes.
      if (known && viols.empty() && fails.empty()) f.notes.push_back(j.name + ": a known failure that no longer fails");
      // For a model listed as known, violations and failures of the analyser alike go to the list
      // that is only printed.
      for (auto& v : viols) (known ? f.known : f.failures).push_back(std::move(v));
      for (auto& x : fails) (known ? f.known : f.failures).push_back(std::move(x));
      for (auto& x : notes) f.notes.push_back(std::move(x));
      f.checked += rep.checked;
      f.states += j.model.states.size();
      f.visited += rep.visited.size();
    }
  };
  // hardware_concurrency() may return 0 when the number is not known; the lower bound then gives 2
  // workers. Each worker starts one analyser run per configuration at once, so 16 workers can have
  // 80 of them going.
  const unsigned n = std::max(2u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  // Each thread gets a copy of the closure, but its captures are references, so all copies share
  // the job counter, the mutex and the findings.
  for (unsigned t = 0; t < n; ++t) threads.emplace_back(worker);
  // After these joins no thread uses f or the scratch directory any more, so the directory can be
  // removed and the lists sorted without the mutex.
  for (std::thread& t : threads) t.join();
  fs::remove_all(scratch);
  // Workers finish in an order that varies from run to run; sorting makes two reports comparable
  // line by line.
  std::sort(f.failures.begin(), f.failures.end());
  std::sort(f.known.begin(), f.known.end());
  std::sort(f.notes.begin(), f.notes.end());
  return f;
}

std::string listing(const std::vector<std::string>& xs) {
  std::string s;
  for (const std::string& x : xs) s += "  " + x + "\n";
  return s;
}

// Prints the known failures and notes even when the test passes. The count of control states
// reached against those declared shows how much of the models the random runs really covered.
void report(const Findings& f) {
  if (!f.known.empty()) std::cout << "known failures:\n" << listing(f.known);
  if (!f.notes.empty()) std::cout << "notes:\n" << listing(f.notes);
  std::cout << f.checked << " concrete states checked; " << f.visited << " of " << f.states
            << " control states reached\n";
  EXPECT_TRUE(f.failures.empty()) << listing(f.failures);
}

// ---------------------------------------------------------------------------
// The checker's own reading of invariants.

Model tiny_model() {
  // Scalars x, y and i get the indices 0, 1 and 2, and the array a gets index 0. The name, its
  // index and its `temporary` flag are added together, because the three containers must stay in
  // step; the index is read before push_back, so it is the position the name is about to take.
  Model m;
  for (const char* v : {"x", "y", "i"}) {
    m.var_index[v] = static_cast<int>(m.vars.size());
    m.vars.push_back(v);
    m.temporary.push_back(false);
  }
  m.arrays = {"a"};
  m.array_index["a"] = 0;
  m.states = {"init"};
  m.state_index["init"] = 0;
  return m;
}

// Lists the values in the variable order of tiny_model(), so the two must change together. cur and
// ini get one entry for the only array, with no cells recorded; the array tests fill them in.
Valuation tiny_valuation(i64 x, i64 y, i64 i) {
  Valuation s;
  s.v = {x, y, i};
  s.cur.resize(1);
  s.ini.resize(1);
  return s;
}

// A text that does not parse is recorded as a failure with the parser's reason. The Undecided
// returned then also fails the caller's comparison, which expects Holds or Fails, instead of
// dereferencing an empty optional.
Verdict zone(const std::string& text, const Valuation& s) {
  Model m = tiny_model();
  std::string why;
  auto a = parse_zone_atom(m, text, why);
  EXPECT_TRUE(a.has_value()) << text << ": " << why;
  return a ? check_zone_atom(*a, s) : Verdict::Undecided;
}

// Uses x = 3 and y = -4, so that x - y = 7. Most forms are tried on both sides of the point where
// they turn false, which catches a bound that is off by one or has its sign reversed.
TEST(SoundnessChecker, ReadsEveryZoneConstraintForm) {
  const Valuation s = tiny_valuation(3, -4, 0);
  EXPECT_EQ(zone("x >= 3", s), Verdict::Holds);
  EXPECT_EQ(zone("x >= 4", s), Verdict::Fails);
  EXPECT_EQ(zone("y >= -4", s), Verdict::Holds);
  // A negative constant on the left: -5 >= -4 is false.
  EXPECT_EQ(zone("-5 >= y", s), Verdict::Fails);
  EXPECT_EQ(zone("3 >= x", s), Verdict::Holds);
  EXPECT_EQ(zone("x = 3", s), Verdict::Holds);
  EXPECT_EQ(zone("y = -4", s), Verdict::Holds);
  EXPECT_EQ(zone("y = 4", s), Verdict::Fails);
  EXPECT_EQ(zone("x >= y", s), Verdict::Holds);
  EXPECT_EQ(zone("y >= x", s), Verdict::Fails);
  // y > x - n: y - x > -n.
  EXPECT_EQ(zone("y > x - 8", s), Verdict::Holds);
  // With x = 3 this reads -4 > -4, so it fails only if the comparison is strict; with 8 in place
  // of 7 it was -4 > -5 and held.
  EXPECT_EQ(zone("y > x - 7", s), Verdict::Fails);
  EXPECT_EQ(zone("x > y + 6", s), Verdict::Holds);
  // 3 > -4 + 7 is 3 > 3, the same strict limit with the variables exchanged.
  EXPECT_EQ(zone("x > y + 7", s), Verdict::Fails);
  EXPECT_EQ(zone("x > y", s), Verdict::Holds);
  EXPECT_EQ(zone("y = x - 7", s), Verdict::Holds);
  EXPECT_EQ(zone("x = y + 7", s), Verdict::Holds);
  EXPECT_EQ(zone("x = y + 6", s), Verdict::Fails);
  EXPECT_EQ(zone("i = x", tiny_valuation(2, 0, 2)), Verdict::Holds);
  Model m = tiny_model();
  std::string why;
  // An unknown variable and a sum of constants must be refused by the parser. Reading only a part
  // of such a text would check a constraint that the analyser did not print.
  EXPECT_FALSE(parse_zone_atom(m, "z >= 1", why).has_value());
  EXPECT_FALSE(parse_zone_atom(m, "x >= 1 + 2", why).has_value());
}

// The pool that parse_ms_row fills is passed on to check_ms_row with the row, so both calls must
// get the same one. The generator has a fixed seed, which keeps the verdicts repeatable.
Verdict row(const std::string& text, Valuation& s) {
  Model m = tiny_model();
  std::vector<SNode> pool;
  std::string why;
  auto r = parse_ms_row(m, text, pool, why);
  EXPECT_TRUE(r.has_value()) << text << ": " << why;
  Rng rng(1);
  return r ? check_ms_row(m, *r, pool, s, rng) : Verdict::Undecided;
}

// Both sides of a row are multisets of values. A "+" with spaces around it separates elements,
// while one without spaces is arithmetic inside an element: with x = 3 and y = 4, "x + 1" is {3,
// 1} and "x+1" is {4}.
TEST(SoundnessChecker, ReadsMultisetRows) {
  Valuation s = tiny_valuation(3, 4, 1);
  EXPECT_EQ(row("y = x + 1", s), Verdict::Fails);  // {4} vs {3, 1}: the singleton is "x" alone
  EXPECT_EQ(row("y = x+1", s), Verdict::Holds);
  EXPECT_EQ(row("y = x", s), Verdict::Fails);
  // The order of the elements does not count: {3, 4} equals {4, 3}.
  EXPECT_EQ(row("x + y = y + x", s), Verdict::Holds);
  // A leading count repeats the element, so this compares {3, 3} with {4, 3}.
  EXPECT_EQ(row("2x = y + x", s), Verdict::Fails);
  // With i = 1 the element x+i-1 is 3, so the right side is {3, 3} and matches two copies of x.
  EXPECT_EQ(row("2x = x+i-1 + x", s), Verdict::Holds);
  // Unlike "+", a "*" with spaces around it is still a product within one element: 3 * 4 on the
  // left and 3*4 on the right.
  EXPECT_EQ(row("x * y = 3*y", s), Verdict::Holds);
  EXPECT_EQ(row("x = (y+2) / 2", s), Verdict::Holds);
  EXPECT_EQ(row("x = (y+3) / 2", s), Verdict::Undecided);  // 7 / 2: truncated or exact?
  // The coefficient 1/2 must be taken as an exact fraction: 1/2 * 4 + 1 = 3. Truncated to 0 it
  // would give 1, and the row would fail.
  EXPECT_EQ(row("x = 1/2*y+1", s), Verdict::Holds);
  EXPECT_EQ(row("x = -y+7", s), Verdict::Holds);
  EXPECT_EQ(row("x = ?", s), Verdict::Undecided);
  // A term that starts with digits reads either way: 23 or 2 times {3}.
  Valuation t = tiny_valuation(3, 3, 23);
  // Holds through the reading as two copies of {3}, since x and y are both 3; the next row holds
  // through the other reading, since i is 23.
  EXPECT_EQ(row("23 = x + y", t), Verdict::Holds);
  EXPECT_EQ(row("23 = i", t), Verdict::Holds);
  // Arrays: the touched cells, now and at the start.
  Valuation u = tiny_valuation(5, 7, 1);
  // The two cells have swapped contents: {5, 7} at the start and {7, 5} now. As multisets they are
  // equal, which is the property that a sequence of swaps keeps.
  u.ini[0] = {{0, 5}, {1, 7}};
  u.cur[0] = {{0, 7}, {1, 5}};
  EXPECT_EQ(row("a = a0", u), Verdict::Holds);
  EXPECT_EQ(row("a0 = a", u), Verdict::Holds);
  // With i = 1 the cell a[1] holds 5, the value of x; a[i-1] below is a[0], which holds 7, the
  // value of y.
  EXPECT_EQ(row("a[i] = x", u), Verdict::Holds);
  EXPECT_EQ(row("a[i-1] = y", u), Verdict::Holds);
  EXPECT_EQ(row("a[i-1] = x", u), Verdict::Fails);
  // Overwrites one 7-and-5 pair's second cell, so a is now {7, 9} and no longer a permutation of
  // {5, 7}.
  u.cur[0][1] = 9;
  EXPECT_EQ(row("a = a0", u), Verdict::Fails);
  // Adding the lost value on one side and the new one on the other restores the balance: {7, 9}
  // with x = 5 equals {5, 7} with a[1] = 9. With y = 7 in the place of x the next row has two
  // sevens against one and fails.
  EXPECT_EQ(row("a + x = a0 + a[i]", u), Verdict::Holds);
  EXPECT_EQ(row("a + y = a0 + a[i]", u), Verdict::Fails);
  // Undoes the first write and changes cell 0 instead: now 9 has replaced the 7, so it is y that
  // balances a[0] in the next row.
  u.cur[0][1] = 5;
  u.cur[0][0] = 9;
  EXPECT_EQ(row("a + y = a0 + a[0]", u), Verdict::Holds);
  EXPECT_EQ(row("a = x", u), Verdict::Undecided);  // the untouched cells
  Model m = tiny_model();
  std::vector<SNode> pool;
  std::string why;
  // An unknown name and a text without "=" are refused and not taken as a row that holds.
  EXPECT_FALSE(parse_ms_row(m, "z = x", pool, why).has_value());
  EXPECT_FALSE(parse_ms_row(m, "x", pool, why).has_value());
}

// Covers the shapes that a listing can take: an empty invariant, a state name that itself ends in
// a colon, constraints spread over several lines, and BOTTOM. Broken lines come back joined by a
// single space.
TEST(SoundnessChecker, ReadsListingsOverSeveralLines) {
  const std::string out =
      "  { f13 : B = 0, G >= 0 }\n"
      "  { init :  }\n"
      "  { main: : x = 1 }\n"
      "  { f11 : \n"
      "      E >= 0,\n"
      "      F >= 2 }\n"
      "  { dead : BOTTOM }\n";
  auto blocks = listing_blocks(out);
  // An assertion that ends the test, because the lines below index five blocks.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0], (std::pair<std::string, std::string>{"f13", "B = 0, G >= 0"}));
  EXPECT_EQ(blocks[1], (std::pair<std::string, std::string>{"init", ""}));
  EXPECT_EQ(blocks[2], (std::pair<std::string, std::string>{"main:", "x = 1"}));
  EXPECT_EQ(blocks[3], (std::pair<std::string, std::string>{"f11", "E >= 0, F >= 2"}));
  EXPECT_EQ(blocks[4], (std::pair<std::string, std::string>{"dead", "BOTTOM"}));
}

// ---------------------------------------------------------------------------
// Models.

// A FAST model runs with its actions as written (simultaneous
// assignments), so that the check covers the front end's ordering of them.
Job fast_job(const std::string& name, const std::string& path, const std::string& text) {
  // The model starts empty; a compile error fills only its `unsupported` text, and the caller
  // decides whether that is a failure.
  Job j{name, path, {}};
  try {
    // The compiled result is dropped: this call only establishes that the front end accepts the
    // text. The executable model is then built from the text itself.
    tally::fast::make_fast_compiler()->compile_string(text);
    j.model = model_of_fast(text, name);
  } catch (const tally::Error& e) {
    j.model.unsupported = "does not compile: " + e.describe();
  }
  return j;
}

// decls must bring its own keywords and semicolons, while states is a bare comma-separated list.
// That list must contain init, because the strategy appended here names it as the start region.
std::string model_text(const std::string& name, const std::string& decls, const std::string& states,
                       const std::vector<std::string>& transitions) {
  std::string s = "model " + name + " {\n" + decls + "\n  states " + states + ";\n";
  for (const std::string& t : transitions) s += "  transition " + t + ";\n";
  s += "}\nstrategy s {\n  Region init := { state = init };\n}\n";
  return s;
}

// An empty action leaves the whole action clause out. For example, the arguments dec, head, head,
// "m = 2" and "x' = x - 1" give "dec := { from := head; to := head; guard := m = 2; action := x' =
// x - 1; }".
std::string tr(const std::string& name, const std::string& from, const std::string& to, const std::string& guard,
               const std::string& action = "") {
  std::string s = name + " := { from := " + from + "; to := " + to + "; guard := " + guard + ";";
  if (!action.empty()) s += " action := " + action + ";";
  return s + " }";
}

// The right sides read the values before the transition. In dependent_updates, t1 takes C = 0, D =
// 0, E = 5 to 1, 0, 5; carried out one after another, the same assignments would give 1, 1, 4.
// swap_vars must stay first and keep its states and bounds, since
// ReportsFalseInvariantsAndOnlyThem takes the front entry and writes its invariants by hand.
std::vector<std::pair<std::string, std::string>> hand_written_models() {
  return {
      {"swap_vars",
       model_text("swap_vars", "  var x, y, n;", "init, loop, done",
                  {tr("start", "init", "loop", "x >= 0 && y >= x", "n' = 0"),
                   tr("step", "loop", "loop", "n < 10", "x' = y, y' = x, n' = n + 1"),
                   tr("stop", "loop", "done", "n >= 10")})},
      {"rotate_vars",
       model_text("rotate_vars", "  var x, y, z, k;", "init, loop, out",
                  {tr("start", "init", "loop", "x = 1 && y = 2 && z = 3", "k' = 0"),
                   tr("rot", "loop", "loop", "k < 7", "x' = y, y' = z, z' = x, k' = k + 1"),
                   tr("leave", "loop", "out", "k >= 3")})},
      {"dependent_updates",
       model_text("dependent_updates", "  var C, D, E;", "init, l, m",
                  {tr("t0", "init", "l", "C = 0 && D = 0", "E' = 5"),
                   tr("t1", "l", "l", "C < 6", "C' = C + 1, D' = D + C, E' = E - C"),
                   tr("t2", "l", "m", "C >= 2", "D' = C, C' = D, E' = C + D")})},
      {"array_swaps",
       model_text("array_swaps", "  var i, j, k, t;\n  array a;", "init, loop, held, moved, done",
                  {tr("pick", "loop", "loop", "i >= 0 && j >= 0 && 5 >= i && 5 >= j", "a[i]' = a[j], a[j]' = a[i]"),
                   tr("rotate", "loop", "loop", "true", "a[i]' = a[j], a[j]' = a[k], a[k]' = a[i]"),
                   tr("hold", "loop", "held", "true", "t' = a[i]"), tr("move", "held", "moved", "true", "a[i]' = a[j]"),
                   tr("put", "moved", "loop", "true", "a[j]' = t"),
                   tr("shift", "loop", "loop", "true", "i' = j, j' = k, k' = i + 1"),
                   tr("enter", "init", "loop", "true"), tr("done", "loop", "done", "true")})},
      {"array_writes",
       model_text("array_writes", "  var i, x, y;\n  array a, b;", "init, w, r, e",
                  {tr("w1", "init", "w", "x > 0", "a[i]' = x, b[i]' = a[i] + 1"),
                   tr("w2", "w", "r", "true", "a[i + 1]' = a[i], y' = b[i]"),
                   tr("w3", "r", "r", "i < 20", "i' = i + 1, a[i]' = a[i + 1] + 1, b[0]' = a[i]"),
                   tr("w4", "r", "e", "a[i] = y", "x' = a[i]"), tr("w5", "e", "e", "x > 0", "a[x]' = a[x] + 1, x' = x - 1")})},
      {"unknowns",
       model_text("unknowns", "  var x, y, z, i;\n  array a;", "init, s1, s2, s3",
                  {tr("u1", "init", "s1", "true", "x' = ?, y' = ?, z' = x"),
                   tr("u2", "s1", "s2", "x = y", "a[i]' = ?, z' = a[i]"),
                   tr("u3", "s2", "s3", "z >= ?", "i' = ?, x' = a[i]"),
                   tr("u4", "s3", "s1", "x >= 0", "y' = x + ?, a[z]' = y, z' = ?")})},
      {"nested_loops",
       model_text("nested_loops", "  var i, j, n, s;", "init, outer, inner, exit",
                  {tr("enter", "init", "outer", "n >= 0 && 10 >= n", "i' = 0, s' = 0"),
                   tr("down", "outer", "inner", "n > i", "j' = 0"),
                   tr("body", "inner", "inner", "i > j", "j' = j + 1, s' = s + 1"),
                   tr("up", "inner", "outer", "j >= i", "i' = i + 1"),
                   tr("out", "outer", "exit", "i >= n")})},
      {"equalities",
       model_text("equalities", "  var x, y, z;\n  array a;", "init, eq, neq, dead",
                  {tr("e1", "init", "eq", "x = y + 1 && a[x] = z", "z' = z + x"),
                   tr("e2", "eq", "neq", "x <> y || z = 2*x", "y' = 2*x, x' = x + y"),
                   tr("e3", "neq", "eq", "x <= 3 => y >= 1", "x' = x - 1"),
                   tr("e4", "init", "dead", "x > x")})},
      {"relations",
       model_text("relations", "  var x, y, z, w;\n  array a;", "init, p, q, r",
                  {tr("r1", "init", "p", "true", "y' = x + 1, z' = x"), tr("r2", "p", "q", "true", "x' = x + 1"),
                   tr("r3", "q", "q", "true", "x' = x + 2, y' = y + 2, z' = z + 2"),
                   tr("r4", "q", "r", "x = 5", "w' = x*y, a[x]' = z"), tr("r5", "r", "q", "a[y] = z", "x' = 2*x + 1"),
                   tr("r6", "r", "p", "w = y", "w' = w + x, x' = w")})},
      {"look_alike_names",
       model_text("look_alike_names", "  var x, x_temp, x_to_solve, a0, a.b, x1;\n  array a;", "init, p, q",
                  {tr("n1", "init", "p", "x_temp = x + 1 && x_to_solve = x", "a0' = a[x], a[x1]' = a0, a.b' = x"),
                   tr("n2", "p", "p", "true", "x' = x + 1, x_temp' = x_temp + 1, a.b' = a.b + 1"),
                   tr("n3", "p", "q", "x1 = 2*x", "x' = x - x_to_solve, x_to_solve' = 2*x1, a[x]' = a[x1]"),
                   tr("n4", "q", "p", "a0 = a[x]", "x1' = x1 + x, a0' = a0 + 1")})},
      {"widening_chain",
       model_text("widening_chain", "  var x, m;", "init, head",
                  {tr("start", "init", "head", "m >= 0 && 4 >= m", "x' = 0"),
                   tr("dec", "head", "head", "m = 2", "x' = x - 1")})},
      {"products",
       model_text("products", "  var x, y, p;", "init, l, m",
                  {tr("p1", "init", "l", "x >= 1 && 3 >= x", "p' = 1, y' = 0"),
                   tr("p2", "l", "l", "y < 5", "p' = p*x, y' = y + 1"),
                   tr("p3", "l", "m", "y >= 5", "x' = 2x + p, p' = x*y - p")})},
  };
}

// The jobs hold paths into dir, so the caller must keep the directory until check_jobs has
// returned.
std::vector<Job> hand_written_jobs(const fs::path& dir) {
  std::vector<Job> jobs;
  for (const auto& [name, text] : hand_written_models()) {
    const fs::path path = dir / (name + ".fst");
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before an analyser opens it.
    std::ofstream(path) << text;
    jobs.push_back(fast_job(name, path.string(), text));
  }
  return jobs;
}

// The whole check on listings made up for a model, some of whose texts are
// false in reachable states.
TEST(SoundnessChecker, ReportsFalseInvariantsAndOnlyThem) {
  const auto models = hand_written_models();
  // The path is empty because this test never starts the analyser; it hands its own listings to
  // the checker.
  Job j = fast_job("swap_vars", "", models.front().second);
  ASSERT_EQ(j.model.unsupported, "");
  std::vector<Invariants> invs;
  // Here x >= 0 and y >= 0 are true, since the start guard gives both and a swap keeps them. 9 >=
  // n is false: the step at n = 9 is still allowed and leads to n = 10 in loop. BOTTOM is false
  // because done is then entered.
  invs.push_back(read_invariants(j.model,
                                 "  { init :  }\n  { loop : x >= 0, y >= 0,\n    9 >= n }\n  { done : BOTTOM }\n",
                                 true, "zones"));
  // y = x is false in any run that starts with y above x, while n = 10 is true in done: n grows by
  // 1 from 0 and stays below 10 until the last step.
  invs.push_back(read_invariants(j.model, "  { init :  }\n  { loop : y = x }\n  { done : n = 10, 10 = n }\n", false,
                                 "multisets"));
  for (const Invariants& inv : invs) EXPECT_TRUE(inv.problems.empty()) << listing(inv.problems);
  RunLimits lim;
  // Enough random starts to refute each of the three false texts, as the comparison below demands.
  lim.max_runs = 300;
  RunReport rep = run_and_check(j.model, invs, 7, lim);
  std::set<std::string> found;
  // The same constraint may be violated in several concrete states; the set keeps one entry for
  // each configuration, state and constraint.
  for (const Violation& v : rep.violations) found.insert(v.config + ": " + v.state + ": " + v.constraint);
  EXPECT_EQ(found, (std::set<std::string>{"zones: loop: 9 >= n", "zones: done: BOTTOM", "multisets: loop: y = x"}));
  // All three control states must have been visited. Otherwise a true invariant might have gone
  // unreported only because its state was never reached.
  EXPECT_EQ(rep.visited, (std::set<int>{0, 1, 2}));
}

// ---------------------------------------------------------------------------
// Random models: a few variables and maybe arrays, a few states, guards of
// zone and other shapes, actions with swaps, dependent updates, "?", array
// writes and counter loops.

class ModelGenerator {
 public:
  // The seed alone drives the choices, so adding, removing or reordering a draw anywhere in the
  // class changes the models that existing seeds stand for.
  explicit ModelGenerator(std::uint64_t seed) : g_(seed) {}

  std::string model(const std::string& name) {
    vars_.assign({"x", "y", "z", "w"});
    // Keeps two to four variables, so x and y always exist. other() relies on this: with a single
    // variable its loop would never end.
    vars_.resize(2 + below(3));
    arrays_.clear();
    if (chance(0.4)) arrays_.push_back("a");
    // b is only declared beside a, so arrays_ is empty, {a} or {a, b}. Both arrays occur in about
    // 12 of 100 models (0.4 * 0.3).
    if (!arrays_.empty() && chance(0.3)) arrays_.push_back("b");
    // Two to five states. At least one besides init is needed, as the start transition draws its
    // target from states.size() - 1 candidates.
    const int nstates = 2 + static_cast<int>(below(4));
    std::vector<std::string> states = {"init"};
    for (int i = 1; i < nstates; ++i) states.push_back("s" + std::to_string(i));
    std::string decls = "  var " + joined_list(vars_) + ";";
    if (!arrays_.empty()) decls += "\n  array " + joined_list(arrays_) + ";";
    std::vector<std::string> ts;
    const int ntrans = 2 + static_cast<int>(below(6));
    for (int i = 0; i < ntrans; ++i) {
      // The first transition always leaves init; the others may start anywhere, so without this
      // rule some models could not move at all.
      std::string from = i == 0 ? "init" : states[below(states.size())];
      std::string to = states[below(states.size())];
      if (i == 0 && chance(0.7)) {
        // Start values: constants and copies.
        std::vector<std::string> cmds;
        for (const std::string& v : vars_) {
          // Leaves about one variable in five unassigned, so that it keeps its random start value.
          if (chance(0.8)) cmds.push_back(v + "' = " + (chance(0.7) ? num() : var()));
        }
        // The index starts at 1, so this transition never leads back to init. If no variable was
        // assigned, joined_list gives an empty text and tr leaves the action out.
        ts.push_back(tr("t0", "init", states[1 + below(states.size() - 1)], chance(0.5) ? "true" : guard(),
                        joined_list(cmds)));
        continue;
      }
      // The bound and the direction are drawn independently, so v < 5 may come with v - 1. Such a
      // loop has no end of its own: the analysis must widen, and the runs stop at their limits.
      if (i > 0 && chance(0.3)) {
        // A counter loop.
        std::string v = var();
        std::string act = v + "' = " + v + (chance(0.7) ? " + 1" : " - 1");
        // The second command must assign another variable, because the assignments of an action
        // take place at once and v already has one.
        if (chance(0.5)) act += ", " + command_except(v);
        ts.push_back(tr("t" + std::to_string(i), from, from, v + (chance(0.5) ? " < " : " > ") + num(), act));
        continue;
      }
      ts.push_back(tr("t" + std::to_string(i), from, to, guard(), action()));
    }
    return model_text(name, decls, joined_list(states), ts);
  }

 private:
  // Gives 0 to n - 1. n must not be 0: the unsigned n - 1 would wrap to the largest value, and the
  // result would then be used as an index out of range.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(g_) < p; }
  std::string var() { return vars_[below(vars_.size())]; }
  // Gives -4 to 8. The cast comes before the subtraction, since an unsigned draw below 4 would
  // wrap instead of going negative.
  std::string num() { return std::to_string(static_cast<int>(below(13)) - 4); }
  std::string small() { return std::to_string(1 + below(4)); }
  static std::string joined_list(const std::vector<std::string>& xs) {
    std::string s;
    for (const std::string& x : xs) s += (s.empty() ? "" : ", ") + x;
    return s;
  }
  // Needs at least one array. atom() and expr() call it only in the cases that they draw when
  // arrays_ is not empty, and their bounds must keep it so.
  std::string cell() { return arrays_[below(arrays_.size())] + "[" + (chance(0.7) ? var() : var() + " + 1") + "]"; }

  // Another variable than v.
  std::string other(const std::string& v) {
    // Redraws until the name differs, so the remaining names stay equally likely.
    std::string u = var();
    while (u == v) u = var();
    return u;
  }

  std::string atom() {
    std::string v = var(), u = other(v);
    // Cases 18 and 19 use an array cell, so they are in range only if an array was declared. A new
    // case without arrays must go before them, with both bounds raised.
    switch (below(arrays_.empty() ? 18 : 20)) {
      case 0: return v + " >= " + num();
      case 1: return num() + " >= " + v;
      case 2: return v + " > " + num();
      case 3: return v + " = " + num();
      case 4: return v + " <> " + num();
      case 5: return v + " >= " + u + " + " + small();
      case 6: return v + " - " + u + " <= " + num();
      case 7: return v + " = " + u;
      case 8: return v + " = " + u + " + " + small();
      case 9: return v + " > " + u;
      case 10: return "2*" + v + " >= " + u;
      case 11: return v + " + " + u + " >= " + num();
      case 12: return v + " < " + num();
      case 13: return v + " <= " + u;
      case 14: return "-" + v + " >= " + num();
      case 15: return v + " - " + u + " >= " + num();
      case 16: return num() + " - " + v + " >= " + u;
      // Always true, a guard that must not teach the analyser anything about v.
      case 17: return v + " = " + v;
      case 18: return cell() + " = " + u;
      default: return cell() + " >= " + num();
    }
  }

  std::string guard() {
    if (chance(0.15)) return "true";
    std::string g = atom();
    // Adds up to two atoms to the left part built so far.
    for (std::size_t n = below(3); n > 0; --n) {
      const double p = std::uniform_real_distribution<double>(0, 1)(g_);
      std::string a = atom();
      // Joined without parentheses, unlike the other connectives: after "(A) || B" it is the
      // precedence of the language that decides what a further "&& C" belongs to.
      if (p < 0.7) g += " && " + a;
      else if (p < 0.85) g = "(" + g + ") || " + a;
      else if (p < 0.93) g = "!(" + g + ") && " + a;
      else g = "(" + g + ") => " + a;
    }
    return g;
  }

  // self is the variable being assigned, which allows updates that depend on the old value. u may
  // be the same variable as self, but w always differs from u.
  std::string expr(const std::string& self) {
    std::string u = var(), w = other(u);
    // Constants and plain copies each have two cases, so they come up twice as often as another
    // form. The last two cases read an array cell and are drawn only when there is one.
    switch (below(arrays_.empty() ? 15 : 17)) {
      case 0: return num();
      case 1: return u;
      case 2: return u + " + " + small();
      case 3: return self + " + " + small();
      case 4: return self + " - " + u;
      case 5: return u + " + " + w;
      case 6: return "?";
      case 7: return "2*" + u;
      case 8: return u + "*" + w;
      case 9: return "-" + u;
      case 10: return u + " - " + small();
      case 11: return self + " + ?";
      case 12: return num();
      case 13: return u;
      case 14: return self + " + 1";
      case 15: return cell();
      default: return cell() + " + " + small();
    }
  }

  std::string command_except(const std::string& v) {
    std::string u = other(v);
    return u + "' = " + expr(u);
  }

  std::string action() {
    std::vector<std::string> cmds;
    // Visits each variable once, so an action never assigns one twice. It may also assign none;
    // the transition then has no action for the scalars.
    for (const std::string& v : vars_) {
      if (chance(0.4)) cmds.push_back(v + "' = " + expr(v));
    }
    for (const std::string& a : arrays_) {
      // An array gets either a swap, a single write or nothing, so no two unrelated writes can
      // meet in one cell. The single write comes up in about 26 of 100 cases (0.75 * 0.35).
      if (chance(0.25)) {
        // A swap of two cells (equal subscripts write the same value).
        std::string i = var(), j = other(i);
        cmds.push_back(a + "[" + i + "]' = " + a + "[" + j + "]");
        cmds.push_back(a + "[" + j + "]' = " + a + "[" + i + "]");
      } else if (chance(0.35)) {
        cmds.push_back(a + "[" + var() + "]' = " + expr(var()));
      }
    }
    // The order in the text has no effect on the meaning, because the assignments are
    // simultaneous. Shuffling checks that the front end does not depend on a convenient order.
    std::shuffle(cmds.begin(), cmds.end(), g_);
    return joined_list(cmds);
  }

  std::mt19937_64 g_;
  std::vector<std::string> vars_, arrays_;
};

// Random nests and chains of counting loops, with extra updates in their
// bodies: the shapes on which widening and descending matter.
class LoopModelGenerator {
 public:
  explicit LoopModelGenerator(std::uint64_t seed) : g_(seed) {}

  std::string model(const std::string& name) {
    // Resets what the helpers append to, so that one generator could build several models without
    // mixing their states and edges.
    ts_.clear();
    states_ = {"init"};
    counter_ = 0;
    const bool arrays = chance(0.3);
    std::string decls = "  var i, j, k, n, s, t;";
    if (arrays) decls += "\n  array a;";
    // Must be set before loops() is called, because extra() consults it to decide whether an
    // action may use the array.
    arrays_ = arrays;
    std::string first = fresh();
    // The bound n becomes 0 to 7. When the shorter action is chosen below, only s is set, so n
    // keeps its start value and a loop up to n has a bound that the analyser knows at most from
    // the guard.
    std::string setup = "n' = " + std::to_string(below(8)) + ", s' = 0, t' = " + std::to_string(below(5));
    ts_.push_back(tr(edge(), "init", first, chance(0.5) ? "true" : "n >= 0 && 10 >= n", chance(0.6) ? setup : "s' = 0"));
    // Builds a nest of depth 1 to 3. The state that it returns is where a second, single loop may
    // be chained on.
    std::string last = loops(first, 1 + static_cast<int>(below(3)));
    if (chance(0.5)) loops(last, 1);
    std::string states;
    for (const std::string& st : states_) states += (states.empty() ? "" : ", ") + st;
    return model_text(name, decls, states, ts_);
  }

 private:
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(g_) < p; }
  // The number is the size of states_ before the insertion, which grows with each state, so the
  // names differ. The result is a copy and stays valid when states_ grows later.
  std::string fresh() {
    states_.push_back("q" + std::to_string(states_.size()));
    return states_.back();
  }
  std::string edge() { return "e" + std::to_string(counter_++); }

  std::string extra(const std::string& c) {
    // The last three cases use the array a, so the bound is 11 only when the model declares it.
    switch (below(arrays_ ? 11 : 8)) {
      case 0: return "s' = s + 1";
      case 1: return "s' = s + " + c;
      case 2: return "t' = s, s' = t";
      case 3: return "t' = t + 2, s' = s + 1";
      case 4: return "t' = ?";
      case 5: return "s' = t + 1, t' = s";
      case 6: return "k' = " + c + " + 1";
      case 7: return "t' = t - " + c;
      case 8: return "a[" + c + "]' = a[" + c + " + 1], a[" + c + " + 1]' = a[" + c + "]";
      case 9: return "a[" + c + "]' = s";
      default: return "s' = a[" + c + "]";
    }
  }

  // A loop at `head`, possibly with a loop nested in its body; gives the
  // state after it.
  std::string loops(const std::string& head, int depth) {
    static const char* counters[] = {"i", "j", "k"};
    // Depth 3 uses i, 2 uses j and 1 uses k, so the loops of one nest never share a counter and
    // the innermost one always counts in k. A chained loop uses k again, which its entry sets
    // anew.
    const std::string c = counters[(3 - depth) % 3];
    const bool up = chance(0.7);
    const std::string bound = chance(0.5) ? "n" : std::to_string(1 + below(9));
    const std::string step = chance(0.8) ? "1" : "2";
    std::string body = fresh();
    std::string exit = fresh();
    // Entering: the counter starts.
    std::string start = up ? "0" : bound;
    // The test of the loop gets its own state. The counter is set on the edge from head to it,
    // while the edge that closes the loop returns to the test and so does not set the counter
    // again.
    std::string enter = head + "_in";
    states_.push_back(enter);
    ts_.push_back(tr(edge(), head, enter, "true", c + "' = " + start));
    // stay and leave are complements: n > i against i >= n when counting up, i > 0 against 0 >= i
    // when counting down.
    std::string stay = up ? bound + " > " + c : c + " > 0";
    std::string leave = up ? c + " >= " + bound : "0 >= " + c;
    // Leaving on equality can be missed with a step of 2: for the bound 5 the counter goes 0, 2,
    // 4, 6, where neither 5 > 6 nor 6 = 5 holds. The run then ends in the test state, and what it
    // visited is still checked.
    if (chance(0.2)) leave = c + " = " + (up ? bound : "0");
    std::string act = c + "' = " + c + (up ? " + " : " - ") + step;
    if (chance(0.6)) act += ", " + extra(c);
    ts_.push_back(tr(edge(), enter, body, stay));
    std::string after_body = body;
    // A nested loop begins at the body state, and the closing edge then starts from its exit, so
    // the outer counter advances only after the inner loop has finished.
    if (depth > 1) after_body = loops(body, depth - 1);
    // For a single loop at q1 the edges are q1 to q1_in, q1_in to q2, q2 back to q1_in, and q1_in
    // to q3, where q2 is the body and q3 the exit.
    ts_.push_back(tr(edge(), after_body, enter, "true", act));
    ts_.push_back(tr(edge(), enter, exit, leave, chance(0.4) ? extra(c) : ""));
    return exit;
  }

  std::mt19937_64 g_;
  std::vector<std::string> states_, ts_;
  int counter_ = 0;
  bool arrays_ = false;
};

TEST(Soundness, RandomLoopNests) {
  const fs::path dir = tally::testing::make_scratch_dir("tally-soundness-loops");
  ASSERT_FALSE(dir.empty());
  std::vector<Job> jobs;
  for (int i = 0; i < 200; i += kModelStride) {
    const std::string name = "loops" + std::to_string(i);
    // The seed comes from the index and not from the number of jobs so far, so the text of a model
    // does not depend on the stride.
    const std::string text = LoopModelGenerator(5000 + i).model(name);
    const fs::path path = dir / (name + ".fst");
    std::ofstream(path) << text;
    jobs.push_back(fast_job(name, path.string(), text));
    // A generated model that the front end rejects is a failure here, with its text printed;
    // check_jobs alone would only note it as not run.
    EXPECT_EQ(jobs.back().model.unsupported, "") << text;
  }
  RunLimits lim;
  lim.max_runs = 2000;
  lim.max_states = 50000 / kWorkDivisor;
  Findings f = check_jobs(jobs, lim);
  // Only after check_jobs has returned, since its analyser runs read the model files in this
  // directory.
  fs::remove_all(dir);
  report(f);
}

// Random models around arrays and scalar equalities: swaps in one action
// and over several transitions, cell updates, copies between arrays,
// invertible and non-invertible updates, "?" and equality guards.
class ArrayModelGenerator {
 public:
  // As in the other generators, the seed fixes the model. The variables and arrays are fixed too,
  // because the guards and pieces below name them literally.
  explicit ArrayModelGenerator(std::uint64_t seed) : g_(seed) {}

  std::string model(const std::string& name) {
    const int nstates = 2 + static_cast<int>(below(4));
    std::vector<std::string> states = {"init"};
    for (int i = 1; i < nstates; ++i) states.push_back("p" + std::to_string(i));
    std::vector<std::string> ts;
    const int ntrans = 3 + static_cast<int>(below(6));
    // The first of the three to eight transitions leaves init, so that the model can start to
    // move.
    for (int k = 0; k < ntrans; ++k) {
      std::string from = k == 0 ? "init" : states[below(states.size())];
      std::string to = states[below(states.size())];
      ts.push_back(tr("t" + std::to_string(k), from, to, guard(), action()));
    }
    std::string st;
    for (const std::string& x : states) st += (st.empty() ? "" : ", ") + x;
    return model_text(name, "  var i, j, x, y, t;\n  array a, b;", st, ts);
  }

 private:
  // One or more commands that belong together, such as both halves of a swap. action() looks only
  // at `writes` to find conflicts, so each target assigned in text must be named there; a missing
  // name would let two pieces assign the same target.
  struct Piece {
    const char* text;
    const char* writes;  // written variables and arrays, space separated
  };
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }

  std::string guard() {
    static const char* gs[] = {"true",      "x = y",     "a[i] = x", "i = j",        "x = y + 1", "x >= y",
                               "a[i] = a[j]", "i = j + 1", "x = x",    "a[i] = b[j]",  "i <> j",    "x = ?",
                               "a[i + 1] = t", "y = 2*x",  "t = a[j] && i >= 0"};
    std::string g = gs[below(std::size(gs))];
    // A third of the guards get a second conjunct, which may repeat the first.
    if (below(3) == 0) g += std::string(" && ") + gs[below(std::size(gs))];
    return g;
  }

  std::string action() {
    static const Piece ps[] = {
        {"a[i]' = a[j], a[j]' = a[i]", "a"}, {"t' = a[i]", "t"},          {"a[i]' = a[j]", "a"},
        {"a[j]' = t", "a"},                  {"a[i]' = a[i] + 1", "a"},   {"a[i]' = x", "a"},
        {"x' = a[i]", "x"},                  {"b[i]' = a[j]", "b"},       {"a[i]' = ?", "a"},
        {"x' = ?", "x"},                     {"i' = i + 1", "i"},         {"i' = j, j' = i", "i j"},
        {"x' = x + 1", "x"},                 {"x' = 2*x", "x"},           {"x' = x + x*y", "x"},
        {"x' = y - x", "x"},                 {"y' = x + 1", "y"},         {"x' = a[i + 1]", "x"},
        {"a[i + 1]' = a[i]", "a"},           {"i' = a[i]", "i"},          {"b[j]' = b[i], b[i]' = b[j]", "b"},
        {"t' = x, x' = y, y' = t", "t x y"}, {"a[x]' = a[y], a[y]' = a[x]", "a"}, {"j' = i - 1", "j"},
        {"y' = a[j] + x", "y"},              {"a[j]' = a[i] - x", "a"},   {"x' = -x", "x"},
    };
    std::vector<std::string> cmds;
    std::set<std::string> written;
    // Draws up to three pieces. One that conflicts is dropped and not redrawn, so an action may be
    // shorter than drawn, or empty.
    for (std::size_t n = below(4); n > 0; --n) {
      const Piece& p = ps[below(std::size(ps))];
      std::istringstream w(p.writes);
      std::vector<std::string> names;
      bool clash = false;
      for (std::string x; w >> x;) {
        // The names are collected first and marked as written only if the whole piece is accepted,
        // so a dropped piece does not block later ones. After "i' = j, j' = i", for example, "j' =
        // i - 1" is dropped, but "a[i]' = x" still fits.
        names.push_back(x);
        clash = clash || written.count(x);
      }
      if (clash) continue;
      written.insert(names.begin(), names.end());
      cmds.push_back(p.text);
    }
    // Moves whole pieces; the commands inside a piece keep their order.
    std::shuffle(cmds.begin(), cmds.end(), g_);
    std::string s;
    for (const std::string& c : cmds) s += (s.empty() ? "" : ", ") + c;
    return s;
  }

  std::mt19937_64 g_;
};

TEST(Soundness, RandomArrayModels) {
  const fs::path dir = tally::testing::make_scratch_dir("tally-soundness-arrays");
  ASSERT_FALSE(dir.empty());
  std::vector<Job> jobs;
  for (int i = 0; i < 300; i += kModelStride) {
    const std::string name = "arrays" + std::to_string(i);
    const std::string text = ArrayModelGenerator(9000 + i).model(name);
    const fs::path path = dir / (name + ".fst");
    std::ofstream(path) << text;
    jobs.push_back(fast_job(name, path.string(), text));
    EXPECT_EQ(jobs.back().model.unsupported, "") << text;
  }
  RunLimits lim;
  lim.max_runs = 2000;
  lim.max_states = 50000 / kWorkDivisor;
  Findings f = check_jobs(jobs, lim);
  fs::remove_all(dir);
  report(f);
}

TEST(Soundness, RandomModels) {
  const fs::path dir = tally::testing::make_scratch_dir("tally-soundness-random");
  ASSERT_FALSE(dir.empty());
  std::vector<Job> jobs;
  // Uses the general generator, whose guards also have forms that are not zone constraints, such
  // as 2*x >= y, disjunctions and negations.
  for (int i = 0; i < 400; i += kModelStride) {
    const std::string name = "random" + std::to_string(i);
    const std::string text = ModelGenerator(1000 + i).model(name);
    const fs::path path = dir / (name + ".fst");
    std::ofstream(path) << text;
    jobs.push_back(fast_job(name, path.string(), text));
    EXPECT_EQ(jobs.back().model.unsupported, "") << text;
  }
  RunLimits lim;
  lim.max_runs = 2000;
  lim.max_states = 50000 / kWorkDivisor;
  Findings f = check_jobs(jobs, lim);
  fs::remove_all(dir);
  report(f);
}

// Few models, so each is run far more often than a generated one: up to 20000 runs and 1000000
// states, or 100000 states under the sanitizers.
TEST(Soundness, HandWrittenModels) {
  const fs::path dir = tally::testing::make_scratch_dir("tally-soundness-models");
  ASSERT_FALSE(dir.empty());
  std::vector<Job> jobs = hand_written_jobs(dir);
  for (const Job& j : jobs) EXPECT_EQ(j.model.unsupported, "") << j.name;
  RunLimits lim;
  lim.max_runs = 20000;
  lim.max_states = 1000000 / kWorkDivisor;
  Findings f = check_jobs(jobs, lim);
  fs::remove_all(dir);
  report(f);
}

// ---------------------------------------------------------------------------
// C programs: the program graph's commands run in list order.

std::vector<std::pair<std::string, std::string>> c_programs() {
  // Small programs around single features. c_permute turns 1, 2, 3 into 2, 3, 1. In c_counters p
  // reaches 1024, and q falls from 100 over 50, 25, 12, 6, 3 and 1 to 0, so division must
  // truncate. In c_control, case 1 falls through into case 2, for a net change of 1.
  // c_switch_in_loop never leaves its loop, so only the step limit ends its runs.
  return {
      {"c_permute", R"(int a[3];
int main() {
  int i, tmp;
  a[0] = 1;
  a[1] = 2;
  a[2] = 3;
  for (i = 0; i < 2; i++) {
    tmp = a[i];
    a[i] = a[i + 1];
    a[i + 1] = tmp;
  }
}
)"},
      {"c_bubble", R"(int a[5];
int main() {
  int i, j, t, n;
  n = 5;
  for (i = 0; i < n; i++) {
    for (j = 0; j + 1 < n - i; j++) {
      if (a[j] > a[j + 1]) {
        t = a[j];
        a[j] = a[j + 1];
        a[j + 1] = t;
      }
    }
  }
}
)"},
      {"c_counters", R"(int main() {
  int i, j, s, p, q;
  s = 0;
  p = 1;
  q = 100;
  for (i = 0; i < 10; i++) {
    s += i;
    p *= 2;
    q /= 2;
    j = i;
    while (j > 0) {
      j -= 2;
      s = s - 1;
    }
  }
  i = i + s;
}
)"},
      {"c_control", R"(int main() {
  int x, y, n, mode;
  n = 0;
  x = 0;
  assume(mode >= 0 && mode <= 4);
  while (1) {
    n++;
    if (n > 20)
      break;
    if (n < 5 || n == 7)
      continue;
    switch (mode) {
    case 0:
      x = x + 1;
      break;
    case 1:
      x = x + 2;
    case 2:
      x = x - 1;
      break;
    default:
      x = n;
    }
    if (!(x != y))
      y = y + 1;
  }
  do {
    x--;
  } while (x > 0);
}
)"},
      {"c_switch_in_loop", R"(int main() {
  int x, mode;
  x = 0;
  assume(mode >= 0 && mode <= 4);
  while (1) {
    switch (mode) {
    case 2:
      x = x - 1;
    }
  }
}
)"},
      {"c_jumps", R"(int main() {
  int i, j, s, found;
  s = 0;
  found = 0;
  for (i = 0; i < 6; i++) {
    if (i == 2)
      continue;
    for (j = i; j < 6; j += 2) {
      if (j == 5) {
        found = 1;
        goto done;
      }
      if (j > 3)
        break;
      s = s + j;
    }
  }
done:
  if (found)
    s = -s;
  else if (!(s < 3))
    s = s - 3;
  i = 0;
  j = i;
}
)"},
      {"c_swap_chain", R"(int a[4];
int main() {
  int x, y, t, k;
  x = a[0];
  y = a[1];
  t = x;
  x = y;
  y = t;
  k = 0;
  do {
    t = a[k];
    a[k] = a[3 - k];
    a[3 - k] = t;
    k = k + 1;
  } while (k < 2);
  if (x != y) {
    a[0] = x;
    a[1] = y;
  }
}
)"},
      {"c_equalities", R"(int b[10];
int main() {
  int i, k, v, w;
  k = 0;
  i = 0;
  while (i < 10) {
    v = b[i];
    w = v;
    if (v == w + 0)
      b[i] = w;
    b[k] = b[i];
    k = i;
    i++;
  }
  v = b[k];
}
)"},
  };
}

Job c_job(const std::string& name, const std::string& path, const std::string& text) {
  Job j{name, path, {}};
  try {
    // Built from the compiled program graph and not from the text as in fast_job, so here the runs
    // follow what the front end produced.
    j.model = model_of_graph(tally::make_c_compiler()->compile_string(text), name);
  } catch (const tally::Error& e) {
    j.model.unsupported = "does not compile: " + e.describe();
  }
  return j;
}

TEST(Soundness, CPrograms) {
  const fs::path dir = tally::testing::make_scratch_dir("tally-soundness-c");
  ASSERT_FALSE(dir.empty());
  std::vector<Job> jobs;
  for (const auto& [name, text] : c_programs()) {
    const fs::path path = dir / (name + ".c");
    std::ofstream(path) << text;
    jobs.push_back(c_job(name, path.string(), text));
    EXPECT_EQ(jobs.back().model.unsupported, "") << name;
  }
  RunLimits lim;
  lim.max_runs = 20000;
  // Sets the length of a run explicitly, as these programs take many steps through nested loops
  // and some loops have no exit.
  lim.max_steps = 2000;
  lim.max_states = 1000000 / kWorkDivisor;
  Findings f = check_jobs(jobs, lim);
  fs::remove_all(dir);
  report(f);
}

TEST(Soundness, CorpusModels) {
  const fs::path corpus = fs::path(TALLY_CORPUS_DIR) / "fast" / "T2";
  // The corpus is optional, so a missing folder skips the test instead of failing it.
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (configure with -DTALLY_CORPUS_DIR=FOLDER to run this test)";
  std::vector<std::string> paths;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (e.path().extension() == ".fst") paths.push_back(e.path().string());
  }
  // A directory is listed in no particular order. Sorting by name before the thinning below makes
  // the stride pick the same models from the same corpus each time.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < paths.size(); i += kModelStride) chosen.push_back(paths[i]);
  paths = std::move(chosen);
  // The largest models first, so that they do not finish last on one thread.
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return fs::file_size(a) > fs::file_size(b); });
  // The order of the jobs also fixes the seed of each model's runs. The sort by size above is
  // stable, so files of equal size stay in name order and the seeds are repeatable.
  std::vector<Job> jobs;
  // The analyser gets the corpus file itself, so there is no directory of models to remove
  // afterwards. A model that does not compile here is not asserted on; check_jobs notes it as not
  // run.
  for (const std::string& p : paths)
    jobs.push_back(fast_job(fs::path(p).filename().string(), p, tally::testing::slurp(p)));
  RunLimits lim;
  lim.max_states = 20000 / kWorkDivisor;
  Findings f = check_jobs(jobs, lim);
  report(f);
}

}  // namespace
