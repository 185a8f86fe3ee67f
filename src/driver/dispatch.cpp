#include "driver/dispatch.hpp"

#include <memory>

#include "analysis/reachability.hpp"
#include "driver/analyses.hpp"
#include "foundations/compiler.hpp"
#include "frontends/c/c_compiler.hpp"
#include "frontends/fast/fast_compiler.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

namespace {

std::unique_ptr<CompilerBase> get_compiler(FrontEnd front_end) {
  if (front_end == FrontEnd::Fast) return fast::make_fast_compiler();
  return make_c_compiler();
}

std::unique_ptr<ReachabilityAnalysis> get_analysis(const std::string& name) {
  switch (analysis_kind(name)) {
    case AnalysisKind::Zones:
      return make_zones_reachability();
    case AnalysisKind::Multiset:
      return make_multiset_reachability();
  }
  throw NotImplemented("given analysis : " + name);
}

// The graph of the run, kept until the process ends: freeing its many small
// nodes one by one takes about a twentieth of a run on a large model, and
// the system reclaims them at once. Only the last one is kept, for callers
// that run several analyses.
ProgramGraph& kept_until_exit(ProgramGraph* graph) {
  static ProgramGraph* kept = nullptr;
  delete kept;
  kept = graph;
  return *kept;
}

}  // namespace

void analyse(FrontEnd front_end, const std::string& file, const std::string& analysis,
             Configuration& config) {
  std::unique_ptr<CompilerBase> compiler = get_compiler(front_end);
  // The compile comes first: a compile error ends the run before any analysis work.
  ProgramGraph& program = kept_until_exit(new ProgramGraph(compiler->compile_file(file)));
  std::unique_ptr<ReachabilityAnalysis> run = get_analysis(analysis);
  const CompilerBase& c = *compiler;
  run->run_and_print(
      config, program, [&c](Formatter& f, const std::string& s) { c.print_state_data(f, s); },
      [&c](Formatter& f, const std::string& s) { c.print_transition_data(f, s); },
      [&c](Formatter& f, const ProgramData& p) { c.print_program_data(f, p); }, std_formatter());
}

}  // namespace tally
