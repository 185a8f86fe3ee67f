/*
 * Runs the instructions of a model's strategy in order and sends verdicts for its ifs, the prints
 * and, if asked, the invariants to a sink. A region is held either exactly, as one guard per
 * state, or as a superset in the abstract domain; set operations stay exact when their operands
 * are, while post* gives a superset. Comparisons of regions come down to emptiness: the domain may
 * prove it, the searcher may find a run or a proof, and otherwise the verdict is Unknown.
 * Execution must come before the checks of bad regions and the invariants, which read the regions
 * it defined.
 */
#include "verify/check_model.hpp"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "foundations/expr.hpp"
#include "frontends/fast/fast_regions.hpp"
#include "support/depth_guard.hpp"
#include "support/format.hpp"

namespace tally::verify {

namespace {

using fast::Instruction;
using fast::Place;
using fast::Region;
using fast::StratFormula;

std::string guard_text(const Guard& g) {
  return one_line([&](Formatter& f) { StdExpression::print_guard(f, g); });
}

// The regions and conditions as written, for the reports.
std::string region_text(const Region& r) {
  DepthGuard depth;
  switch (r.kind) {
    case Region::Kind::Var: return Symbol::to_string(r.var);
    case Region::Kind::Guard: return "{" + guard_text(r.guard) + "}";
    case Region::Kind::Pre:
    case Region::Kind::Post: {
      std::string out = std::string(r.kind == Region::Kind::Pre ? "pre*(" : "post*(") + region_text(*r.left);
      for (Symbol t : r.transitions) out += ", " + Symbol::to_string(t);
      return out + ")";
    }
    case Region::Kind::Union: return "(" + region_text(*r.left) + " || " + region_text(*r.right) + ")";
    case Region::Kind::Inter: return "(" + region_text(*r.left) + " && " + region_text(*r.right) + ")";
    case Region::Kind::Complement: return "!" + region_text(*r.left);
  }
  return "";
}

std::string condition_text(const StratFormula& c) {
  DepthGuard depth;
  switch (c.kind) {
    case StratFormula::Kind::Var: return Symbol::to_string(c.var);
    case StratFormula::Kind::True: return "true";
    case StratFormula::Kind::False: return "false";
    case StratFormula::Kind::SubSet:
      return "subSet(" + region_text(*c.region_left) + ", " + region_text(*c.region_right) + ")";
    case StratFormula::Kind::EqSet:
      return "eqSet(" + region_text(*c.region_left) + ", " + region_text(*c.region_right) + ")";
    case StratFormula::Kind::IsEmpty: return "isEmpty(" + region_text(*c.region_left) + ")";
    case StratFormula::Kind::Not: return "!(" + condition_text(*c.left) + ")";
    case StratFormula::Kind::And: return "(" + condition_text(*c.left) + " and " + condition_text(*c.right) + ")";
    case StratFormula::Kind::Or: return "(" + condition_text(*c.left) + " or " + condition_text(*c.right) + ")";
    case StratFormula::Kind::Equal: return "(" + condition_text(*c.left) + " = " + condition_text(*c.right) + ")";
  }
  return "";
}

// A region's value. Exact: `guards` is the region, each guard folded (true
// and false are never operands), so that combining two needs folding at the
// root only. Otherwise `values`
// holds at least the region's configurations; when `reach` is set the
// region is exactly post*(reach.from, reach.transitions) && reach.to, which
// the search can look into.
struct Reach {
  ExactRegion from;
  TransitionSet transitions;
  ExactRegion to;
  StateValues invariants;  // of post*(from, transitions)
};

// For an inexact region a state missing from `values` has no configuration, and the meets below
// leave out bottoms, so an empty map shows the region to be empty; is_empty() relies on this.
// `guards` has a meaning only when `exact` is set, `values`, `reach` and `note` only when it is
// not.
struct RegionValue {
  bool exact = false;
  ExactRegion guards;
  StateValues values;
  std::optional<Reach> reach;
  std::string note;  // why the over-approximation may be coarse
};

enum class Truth : std::uint8_t { True, False, Unknown };

struct ConditionValue {
  Truth truth = Truth::Unknown;
  std::string method;             // who decided it
  std::string reason;             // why it is undecided, or how it was decided
  std::optional<Run> run;         // the run that made an isEmpty false
};

// Only the truth is turned; method, reason and run stay. A negated isEmpty that was False by a run
// is thus True with the run still attached, and report() passes a run on only for a False
// condition.
ConditionValue negate(ConditionValue c) {
  if (c.truth == Truth::True)
    c.truth = Truth::False;
  else if (c.truth == Truth::False)
    c.truth = Truth::True;
  return c;
}

class Evaluator {
 public:
  Evaluator(const fast::PublishedModel& model, CheckDomain& domain, const CheckSettings& settings,
            const Searcher& search, const Deadline& deadline, const CheckSink& sink)
      : model_(model), domain_(domain), settings_(settings), search_(search), deadline_(deadline), sink_(sink) {
    for (Symbol q : model.program.model.states) states_.push_back(q);
    for (const auto& t : model.program.model.transitions) transition_names_.insert(t.name);
  }

  void run() {
    const auto& instructions = model_.program.strategy.instructions;
    bool has_condition = false;
    scan_conditions(instructions, has_condition);
    execute(instructions);
    // Without an if the strategy states no property of its own, so the regions whose names mark
    // them as bad are checked instead. This needs the regions that execute() has defined.
    if (!has_condition) check_bad_regions(instructions);
    if (settings_.invariants) report_invariants();
  }

 private:
  const fast::PublishedModel& model_;
  CheckDomain& domain_;
  const CheckSettings& settings_;
  const Searcher& search_;
  const Deadline& deadline_;
  const CheckSink& sink_;
  std::vector<Symbol> states_;
  std::set<Symbol> transition_names_;
  std::map<Symbol, RegionValue> regions_;
  std::map<Symbol, std::vector<Symbol>> transition_sets_;
  std::map<Symbol, ConditionValue> conditions_;
  std::optional<StateValues> from_init_;

  static void scan_conditions(const std::vector<Instruction>& list, bool& found) {
    for (const Instruction& ins : list) {
      if (ins.kind != Instruction::Kind::If) continue;
      found = true;
      scan_conditions(ins.then_branch, found);
      scan_conditions(ins.else_branch, found);
    }
  }

  // ---- regions ----

  RegionValue exact(ExactRegion r) {
    RegionValue v;
    v.exact = true;
    v.guards = std::move(r);
    return v;
  }

  // Top at each state keeps the rule that an inexact region holds at least its configurations,
  // even when nothing is known. Without `reach` there is nothing to search, but meeting it with an
  // empty region still gives an empty one.
  RegionValue unknown_region(std::string note) {
    RegionValue v;
    for (Symbol q : states_) v.values.emplace(q, domain_.top());
    v.note = std::move(note);
    return v;
  }

  // The over-approximation of an exact region.
  StateValues abstract_values(const ExactRegion& r) {
    StateValues out;
    for (const auto& [q, g] : r.states) {
      ValueRef v = domain_.meet_guard(domain_.top(), fast::expand_disequalities(g));
      if (!domain_.is_bottom(v)) out.emplace(q, std::move(v));
    }
    return out;
  }

  RegionValue over(const RegionValue& r) {
    if (!r.exact) return r;
    RegionValue v;
    v.values = abstract_values(r.guards);
    // The empty set means no transition at all, whereas an absent set would mean every transition.
    // post* over no transitions is the region itself, so the searcher can look for a configuration
    // of it as a run of zero steps.
    v.reach = Reach{r.guards, std::set<Symbol>{}, all_states(), v.values};
    return v;
  }

  ExactRegion all_states() const {
    ExactRegion all;
    for (Symbol q : states_) all.states.emplace(q, Guard::make_true());
    return all;
  }

  static std::string join_notes(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty() || a == b) return a;
    return a + "; " + b;
  }

  static ExactRegion conjoin(const ExactRegion& a, const ExactRegion& b) {
    ExactRegion out;
    for (const auto& [q, g] : a.states) {
      auto it = b.states.find(q);
      if (it == b.states.end()) continue;
      Guard both = fast::folded_and(g, it->second);
      if (!both.is<Guard::False>()) out.states.emplace(q, std::move(both));
    }
    return out;
  }

  RegionValue intersection(const RegionValue& a, const RegionValue& b) {
    if (a.exact && b.exact) return exact(conjoin(a.guards, b.guards));
    // Intersection does not depend on the order, and after the swap `a` is the exact one if either
    // is; the code below handles only that case and two inexact regions.
    if (!a.exact && b.exact) return intersection(b, a);
    RegionValue out;
    out.note = join_notes(a.note, b.note);
    if (a.exact) {  // a exact, b over
      for (const auto& [q, v] : b.values) {
        auto it = a.guards.states.find(q);
        if (it == a.guards.states.end()) continue;
        ValueRef m = domain_.meet_guard(v, fast::expand_disequalities(it->second));
        if (!domain_.is_bottom(m)) out.values.emplace(q, std::move(m));
      }
      // The target alone is narrowed: a run must still begin in the same region and take the same
      // transitions, and now also end in `a`. The invariants describe post* before any target, so
      // they stay valid.
      if (b.reach)
        out.reach = Reach{b.reach->from, b.reach->transitions, conjoin(b.reach->to, a.guards), b.reach->invariants};
      return out;
    }
    for (const auto& [q, v] : a.values) {
      auto it = b.values.find(q);
      if (it == b.values.end()) continue;
      ValueRef m = domain_.meet(v, it->second);
      if (!domain_.is_bottom(m)) out.values.emplace(q, std::move(m));
    }
    return out;
  }

  RegionValue union_of(const RegionValue& a, const RegionValue& b) {
    if (a.exact && b.exact) {
      ExactRegion out = a.guards;
      for (const auto& [q, g] : b.guards.states) {
        auto [it, fresh] = out.states.emplace(q, g);
        if (!fresh) it->second = fast::folded_or(it->second, g);
      }
      return exact(std::move(out));
    }
    // As soon as one side is inexact both become values and are joined state by state. The result
    // has no `reach`, which describes a single start and target, so only the domain can show it
    // empty.
    RegionValue oa = over(a), ob = over(b);
    RegionValue out;
    out.note = join_notes(oa.note, ob.note);
    out.values = oa.values;
    for (const auto& [q, v] : ob.values) {
      auto [it, fresh] = out.values.emplace(q, v);
      if (!fresh) it->second = domain_.join(it->second, v);
    }
    return out;
  }

  RegionValue complement(const RegionValue& a) {
    // The complement of a superset may lack configurations that belong to the true complement,
    // which would make a proof of emptiness wrong; top surely holds enough.
    if (!a.exact) return unknown_region(join_notes(a.note, "the complement of an over-approximated region is not known"));
    ExactRegion out;
    for (Symbol q : states_) {
      auto it = a.guards.states.find(q);
      // A state the region does not mention is wholly outside it. With states s and t and the
      // region x > 0 at s, the complement is the negation of x > 0 at s and true at t.
      Guard g = it == a.guards.states.end() ? Guard::make_true() : fast::folded_not(it->second);
      if (!g.is<Guard::False>()) out.states.emplace(q, std::move(g));
    }
    return exact(std::move(out));
  }

  TransitionSet transitions_of(const Region& r) {
    std::set<Symbol> out;
    for (Symbol t : r.transitions) add_transitions(t, r.place, out);
    return out;
  }

  void add_transitions(Symbol t, const Place& place, std::set<Symbol>& out) {
    // Defined sets are looked up before the model's transitions, so a set hides a transition of
    // the same name. Its members are transition names already, because define_transitions()
    // expands sets when they are defined, so no recursion is needed.
    auto it = transition_sets_.find(t);
    if (it != transition_sets_.end()) {
      out.insert(it->second.begin(), it->second.end());
      return;
    }
    if (transition_names_.count(t)) {
      out.insert(t);
      return;
    }
    throw fast::SourceError(place, "transitions '" + Symbol::to_string(t) + "' not defined");
  }

  RegionValue post(const RegionValue& from, const TransitionSet& transitions) {
    if (deadline_.expired()) return unknown_region("out of time");
    RegionValue out;
    out.note = from.note;
    if (from.exact) {
      ExactRegion start;
      for (const auto& [q, g] : from.guards.states) start.states.emplace(q, fast::expand_disequalities(g));
      out.values = domain_.analyse(model_.graph, transitions, start, settings_.analysis);
      // The searcher gets the start region as it was, not the expanded guards the domain was
      // given. From an inexact start no `reach` is set, for a run could begin in a configuration
      // that the true region lacks, and would refute nothing.
      out.reach = Reach{from.guards, transitions, all_states(), out.values};
    } else {
      out.values = domain_.analyse(model_.graph, transitions, from.values, settings_.analysis);
    }
    return out;
  }

  RegionValue region(const Region& r) {
    DepthGuard depth;
    switch (r.kind) {
      case Region::Kind::Var: {
        auto it = regions_.find(r.var);
        if (it == regions_.end())
          throw fast::SourceError(r.place, "region '" + Symbol::to_string(r.var) + "' not defined");
        return it->second;
      }
      case Region::Kind::Guard: {
        ExactRegion e;
        const auto& m = model_.program.model;
        for (auto& [q, g] : fast::split_by_state(r.guard, m.states, m.variables))
          e.states.emplace(q, std::move(g));
        return exact(std::move(e));
      }
      case Region::Kind::Inter: return intersection(region(*r.left), region(*r.right));
      case Region::Kind::Union: return union_of(region(*r.left), region(*r.right));
      case Region::Kind::Complement: return complement(region(*r.left));
      case Region::Kind::Post: {
        RegionValue from = region(*r.left);
        return post(from, transitions_of(r));
      }
      case Region::Kind::Pre: {
        // The operands are evaluated for their errors alone: an undefined region or transition
        // name is still reported with its place, though the result is unknown.
        region(*r.left);
        transitions_of(r);
        return unknown_region("backward reachability not supported");
      }
    }
    return unknown_region("");
  }

  // ---- conditions ----

  std::string state_text(Symbol q, const ValueRef& v) {
    std::string c;
    for (const std::string& s : domain_.constraints(v)) c += (c.empty() ? "" : ", ") + s;
    return "at " + Symbol::to_string(q) + (c.empty() ? "" : ": " + c);
  }

  // The domain's values hold at least the region, so having none proves it empty while having some
  // proves nothing. False therefore comes only from a run, and the searcher may also supply a
  // proof that the domain missed. If neither comes, the verdict is Unknown and its reason names
  // the first state left, with the notes collected on the way.
  ConditionValue is_empty(const RegionValue& r) {
    RegionValue o = over(r);
    if (o.values.empty()) return ConditionValue{Truth::True, domain_.name(), "", std::nullopt};
    std::string searched;
    if (o.reach) {
      ExactRegion invariants;
      for (const auto& [q, v] : o.reach->invariants) invariants.states.emplace(q, domain_.to_guard(v));
      SearchQuery q{model_.graph, o.reach->transitions, o.reach->from, o.reach->to, settings_.depth, deadline_,
                    &invariants};
      if (auto answer = search_(q)) {
        switch (answer->kind) {
          case SearchAnswer::Kind::Run:
            return ConditionValue{Truth::False, answer->method, "a run reaches the region", std::move(answer->run)};
          case SearchAnswer::Kind::Proof:
            return ConditionValue{Truth::True, answer->method, answer->reason, std::nullopt};
          case SearchAnswer::Kind::Nothing: searched = answer->reason; break;
        }
      }
    }
    const auto& [q, v] = *o.values.begin();
    std::string reason = "the region may meet " + state_text(q, v);
    if (!o.note.empty()) reason += " (" + o.note + ")";
    if (!searched.empty()) reason += "; " + searched;
    return ConditionValue{Truth::Unknown, domain_.name(), reason, std::nullopt};
  }

  // Three-valued conjunction: False on either side decides, then Unknown, and only two True give
  // True. In that last case differing methods are combined, so a proof by "octagons" and one by a
  // method M read "octagons+M", while the reason kept is the first side's.
  static ConditionValue both(ConditionValue a, ConditionValue b) {
    if (a.truth == Truth::False) return a;
    if (b.truth == Truth::False) return b;
    if (a.truth == Truth::Unknown) return a;
    if (b.truth == Truth::Unknown) return b;
    if (a.method != b.method) a.method = a.method + "+" + b.method;
    return a;
  }
  // The dual of both(): True decides, Unknown comes next, and with two False the first is
  // returned, with its run if it has one.
  static ConditionValue either(ConditionValue a, ConditionValue b) {
    if (a.truth == Truth::True) return a;
    if (b.truth == Truth::True) return b;
    if (a.truth == Truth::Unknown) return a;
    if (b.truth == Truth::Unknown) return b;
    return a;
  }

  ConditionValue condition(const StratFormula& c) {
    DepthGuard depth;
    switch (c.kind) {
      case StratFormula::Kind::Var: {
        auto it = conditions_.find(c.var);
        if (it == conditions_.end())
          throw fast::SourceError(c.place, "condition '" + Symbol::to_string(c.var) + "' not defined");
        return it->second;
      }
      case StratFormula::Kind::True: return ConditionValue{Truth::True, "", "", std::nullopt};
      case StratFormula::Kind::False: return ConditionValue{Truth::False, "", "", std::nullopt};
      case StratFormula::Kind::IsEmpty: return is_empty(region(*c.region_left));
      case StratFormula::Kind::SubSet: {
        RegionValue a = region(*c.region_left), b = region(*c.region_right);
        // `a` is within `b` exactly when nothing of `a` lies outside `b`. If `b` is inexact its
        // complement is top, so this can be proved only by showing `a` itself empty. A post* of an
        // exact region on the left with an exact region on the right keeps `reach` and can be
        // searched.
        return is_empty(intersection(a, complement(b)));
      }
      case StratFormula::Kind::EqSet: {
        RegionValue a = region(*c.region_left), b = region(*c.region_right);
        // Inclusion both ways. With a post* region as `a` and an exact `b`, the second half needs
        // the complement of `a`, which is unknown, so unless `b` is shown empty the equality can
        // be refuted but not proved.
        return both(is_empty(intersection(a, complement(b))), is_empty(intersection(b, complement(a))));
      }
      case StratFormula::Kind::Not: return negate(condition(*c.left));
      case StratFormula::Kind::And: {
        // Both sides are evaluated even when the first decides, so an undefined name in the second
        // is still an error.
        ConditionValue a = condition(*c.left);
        return both(std::move(a), condition(*c.right));
      }
      case StratFormula::Kind::Or: {
        ConditionValue a = condition(*c.left);
        return either(std::move(a), condition(*c.right));
      }
      case StratFormula::Kind::Equal: {
        ConditionValue a = condition(*c.left);
        ConditionValue b = condition(*c.right);
        if (a.truth == Truth::Unknown) return a;
        if (b.truth == Truth::Unknown) return b;
        ConditionValue out = a;
        out.truth = a.truth == b.truth ? Truth::True : Truth::False;
        // The run shows why one side is False, not why the two differ, so it must not be reported
        // as the witness of the equality.
        out.run.reset();
        return out;
      }
    }
    return ConditionValue{};
  }

  // ---- instructions ----

  // A decided verdict from before (settings.known), if any.
  const PropertyResult* known(const std::string& name) const {
    if (!settings_.known) return nullptr;
    const PropertyResult* p = settings_.known(name);
    // A verdict that was Unknown counts as none, so the condition is worked out again.
    return p && p->verdict.kind != VerdictKind::Unknown ? p : nullptr;
  }

  static ConditionValue condition_of(const PropertyResult& p) {
    ConditionValue c{Truth::Unknown, p.verdict.method, p.verdict.reason, p.verdict.run};
    if (p.verdict.kind == VerdictKind::Proved) c.truth = Truth::True;
    if (p.verdict.kind == VerdictKind::Violated) c.truth = Truth::False;
    return c;
  }

  void report(std::string name, std::int64_t line, std::string text, const ConditionValue& c) {
    PropertyResult p;
    p.name = std::move(name);
    p.line = line;
    p.text = std::move(text);
    p.verdict.method = c.method;
    switch (c.truth) {
      case Truth::True:
        p.verdict.kind = VerdictKind::Proved;
        p.verdict.reason = c.reason;
        break;
      case Truth::False:
        p.verdict.kind = VerdictKind::Violated;
        p.verdict.run = c.run;
        // A False without a run, such as a negated proof, has a reason that explains the opposite,
        // so a fixed text takes its place.
        p.verdict.reason = c.run ? c.reason : "the condition is false";
        break;
      case Truth::Unknown:
        p.verdict.kind = VerdictKind::Unknown;
        p.verdict.reason = c.reason;
        break;
    }
    sink_.property(p);
  }

  // A branch that does not run: its ifs are reported undecided and its
  // definitions stand for unknown values.
  void skip(const std::vector<Instruction>& list, const std::string& why) {
    for (const Instruction& ins : list) {
      if (ins.kind == Instruction::Kind::Define) {
        const auto& d = ins.definition;
        if (d.kind == fast::Definition::Kind::DefRegion) regions_[d.name] = unknown_region(why);
        if (d.kind == fast::Definition::Kind::DefCondition)
          conditions_[d.name] = ConditionValue{Truth::Unknown, domain_.name(), why, std::nullopt};
        // Transition sets need no analysis, so they get their real members even here. With the two
        // kinds above this keeps the names defined, and later instructions that use them do not
        // fail.
        if (d.kind == fast::Definition::Kind::DefTransitions) define_transitions(ins);
      } else if (ins.kind == Instruction::Kind::If) {
        report("line " + std::to_string(ins.place.line), ins.place.line, condition_text(*ins.condition),
               ConditionValue{Truth::Unknown, domain_.name(), why, std::nullopt});
        skip(ins.then_branch, why);
        skip(ins.else_branch, why);
      }
    }
  }

  void define_transitions(const Instruction& ins) {
    std::set<Symbol> set;
    // The set merges duplicates and the names are resolved now, so redefining a set later leaves
    // those built from it unchanged.
    for (Symbol t : ins.definition.transitions) add_transitions(t, ins.place, set);
    transition_sets_[ins.definition.name] = std::vector<Symbol>(set.begin(), set.end());
  }

  void print_region(const Instruction& ins) {
    auto it = regions_.find(ins.printed);
    if (it == regions_.end())
      throw fast::SourceError(ins.place, "region '" + Symbol::to_string(ins.printed) + "' not defined");
    const RegionValue& r = it->second;
    const std::string name = Symbol::to_string(ins.printed);
    bool any = false;
    if (r.exact) {
      for (const auto& [q, g] : r.guards.states) {
        sink_.print(PrintRecord{ins.place.line, name + " at " + Symbol::to_string(q) + ": " + guard_text(g)});
        any = true;
      }
    } else {
      for (const auto& [q, v] : r.values) {
        sink_.print(PrintRecord{ins.place.line, name + " " + state_text(q, v)});
        any = true;
      }
    }
    if (!any) sink_.print(PrintRecord{ins.place.line, name + ": empty"});
  }

  void execute(const std::vector<Instruction>& list) {
    for (const Instruction& ins : list) {
      switch (ins.kind) {
        case Instruction::Kind::SetLimit: break;
        case Instruction::Kind::Define: {
          const auto& d = ins.definition;
          switch (d.kind) {
            // Regions and conditions are evaluated at their definition, not at their use: a post*
            // is analysed once however often its name appears, and a later redefinition does not
            // alter values already computed.
            case fast::Definition::Kind::DefRegion: regions_[d.name] = region(*d.region); break;
            case fast::Definition::Kind::DefTransitions: define_transitions(ins); break;
            case fast::Definition::Kind::DefCondition: conditions_[d.name] = condition(*d.condition); break;
          }
          break;
        }
        case Instruction::Kind::Print:
          if (ins.print_region)
            print_region(ins);
          else
            sink_.print(PrintRecord{ins.place.line, ins.text});
          break;
        case Instruction::Kind::If: {
          const std::string name = "line " + std::to_string(ins.place.line);
          const PropertyResult* decided = known(name);
          // An earlier decision spares the evaluation of the condition and is passed on unchanged,
          // yet it still steers which branch runs.
          ConditionValue c = decided ? condition_of(*decided) : condition(*ins.condition);
          if (decided)
            sink_.property(*decided);
          else
            report(name, ins.place.line, condition_text(*ins.condition), c);
          const std::string where = " (line " + std::to_string(ins.place.line) + ")";
          if (c.truth == Truth::True) {
            execute(ins.then_branch);
            skip(ins.else_branch, "in a branch that does not run" + where);
          } else if (c.truth == Truth::False) {
            skip(ins.then_branch, "in a branch that does not run" + where);
            execute(ins.else_branch);
          } else {
            skip(ins.then_branch, "in a branch of an undecided condition" + where);
            skip(ins.else_branch, "in a branch of an undecided condition" + where);
          }
          break;
        }
      }
    }
  }

  // ---- properties without conditions ----

  const RegionValue* init_region() {
    auto it = regions_.find(init_symbol());
    return it == regions_.end() ? nullptr : &it->second;
  }

  static bool is_bad_name(Symbol s) { return Symbol::to_string(s).rfind("bad", 0) == 0; }

  void collect_bad(const std::vector<Instruction>& list, std::vector<const Instruction*>& out) {
    // Only this level is searched: the caller runs when the strategy has no if, so there is no
    // nested list to enter.
    for (const Instruction& ins : list) {
      if (ins.kind == Instruction::Kind::Define && ins.definition.kind == fast::Definition::Kind::DefRegion &&
          is_bad_name(ins.definition.name))
        out.push_back(&ins);
    }
  }

  void check_bad_regions(const std::vector<Instruction>& list) {
    std::vector<const Instruction*> bad;
    collect_bad(list, bad);
    if (bad.empty()) return;
    const RegionValue* init = init_region();
    std::optional<RegionValue> reach;
    // One analysis from init, over every transition, serves all bad regions; each is then
    // intersected with it, which narrows the searcher's target to that region.
    if (init) reach = post(*init, std::nullopt);
    for (const Instruction* ins : bad) {
      const Symbol name = ins->definition.name;
      if (const PropertyResult* decided = known(Symbol::to_string(name))) {
        sink_.property(*decided);
        continue;
      }
      const std::string text = "no run from init reaches " + Symbol::to_string(name);
      if (!reach) {
        report(Symbol::to_string(name), ins->place.line, text,
               ConditionValue{Truth::Unknown, domain_.name(), "no region 'init' gives the initial states", std::nullopt});
        continue;
      }
      report(Symbol::to_string(name), ins->place.line, text, is_empty(intersection(*reach, regions_.at(name))));
    }
  }

  void report_invariants() {
    const RegionValue* init = init_region();
    if (!init) {
      sink_.no_invariants("no region 'init' gives the initial states");
      return;
    }
    // If the deadline has passed, post() gives top at each state, so the listing is still an
    // over-approximation, only a coarse one.
    RegionValue reach = post(*init, std::nullopt);
    std::string listing = laid_out([&](Formatter& f) { domain_.print_listing(f, model_.graph, reach.values); });
    std::vector<InvariantRecord> records;
    model_.graph.graph.iter_vertex([&](const Symbol& v, const std::string& data, const auto&, const auto&) {
      InvariantRecord rec;
      rec.state = data;
      auto it = reach.values.find(v);
      // Each vertex of the graph gets a record; one without a value is unreachable, and is marked
      // bottom instead of being left out.
      rec.bottom = it == reach.values.end();
      if (!rec.bottom) rec.constraints = domain_.constraints(it->second);
      records.push_back(std::move(rec));
    });
    sink_.invariants(listing, records);
  }
};

}  // namespace

// Results leave only through `sink`, as they are found; a fast::SourceError for an undefined name
// ends the evaluation and reaches the caller, after whatever was already sent. The arguments are
// held by reference, for this call only.
void check_model(const fast::PublishedModel& model, CheckDomain& domain, const CheckSettings& settings,
                 const Searcher& search, const Deadline& deadline, const CheckSink& sink) {
  Evaluator(model, domain, settings, search, deadline, sink).run();
}

}  // namespace tally::verify
