#include "verify/portfolio.hpp"

#include <map>
#include <memory>
#include <new>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace tally::verify {

namespace {

// The work of the first pass's search for runs: above the whole search of
// every run of the C task collection (at most 0.5 M, each run found at its
// depth), below the deep searches of the literature models that a later
// domain proves (bench/README.md).
constexpr std::uint64_t kFirstPassWork = 600'000;

// A domain whose analyses are computed once per question: the passes of
// the portfolio ask the same ones again (the last pass asks every domain).
class CachedDomain final : public CheckDomain {
 public:
  explicit CachedDomain(std::unique_ptr<CheckDomain> inner) : inner_(std::move(inner)) {}

  const std::string& name() const override { return inner_->name(); }

  StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions, const ExactRegion& from,
                      const AnalysisSettings& settings) override {
    auto& seen = from_regions_[Question{&program, settings.widening, settings.descending, transitions}];
    for (const auto& [start, values] : seen)
      if (start == from.states) return values;
    StateValues values = inner_->analyse(program, transitions, from, settings);
    seen.emplace_back(from.states, values);
    return values;
  }

  StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions, const StateValues& from,
                      const AnalysisSettings& settings) override {
    auto& seen = from_values_[Question{&program, settings.widening, settings.descending, transitions}];
    auto it = seen.find(from);
    if (it != seen.end()) return it->second;
    StateValues values = inner_->analyse(program, transitions, from, settings);
    seen.emplace(from, values);
    return values;
  }

  ValueRef top() override { return inner_->top(); }
  ValueRef bottom() override { return inner_->bottom(); }
  bool is_bottom(const ValueRef& a) override { return inner_->is_bottom(a); }
  ValueRef meet_guard(const ValueRef& a, const Guard& g) override { return inner_->meet_guard(a, g); }
  ValueRef meet(const ValueRef& a, const ValueRef& b) override { return inner_->meet(a, b); }
  ValueRef join(const ValueRef& a, const ValueRef& b) override { return inner_->join(a, b); }
  void print(Formatter& f, const ValueRef& a) override { inner_->print(f, a); }
  std::vector<std::string> constraints(const ValueRef& a) override { return inner_->constraints(a); }
  Guard to_guard(const ValueRef& a) override { return inner_->to_guard(a); }
  void print_listing(Formatter& f, const ProgramGraph& program, const StateValues& values) override {
    inner_->print_listing(f, program, values);
  }

 private:
  // The analyses asked with the same program, settings and transitions:
  // from regions, whose guards only compare as equal or not, and from
  // values, which are ordered by state and by the value's identity. Each
  // question is found without going through the others.
  using Question = std::tuple<const ProgramGraph*, std::int64_t, std::int64_t, TransitionSet>;
  std::unique_ptr<CheckDomain> inner_;
  std::map<Question, std::vector<std::pair<std::map<Symbol, Guard>, StateValues>>> from_regions_;
  std::map<Question, std::map<StateValues, StateValues>> from_values_;
};

// The domains together: a value is one value of each, so it holds a
// configuration only when every one of them does; its invariant is the
// conjunction of theirs. It prints and lists with the last domain.
class CombinedDomain final : public CheckDomain {
 public:
  explicit CombinedDomain(std::vector<CheckDomain*> parts) : parts_(std::move(parts)) {
    for (CheckDomain* d : parts_) name_ += (name_.empty() ? "" : "+") + d->name();
  }

  const std::string& name() const override { return name_; }

  StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions, const ExactRegion& from,
                      const AnalysisSettings& settings) override {
    std::vector<StateValues> each;
    for (CheckDomain* d : parts_) each.push_back(d->analyse(program, transitions, from, settings));
    return combined(each);
  }

  StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions, const StateValues& from,
                      const AnalysisSettings& settings) override {
    std::vector<StateValues> each;
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      StateValues from_k;
      for (const auto& [q, v] : from) from_k.emplace(q, part(v, k));
      each.push_back(parts_[k]->analyse(program, transitions, from_k, settings));
    }
    return combined(each);
  }

  ValueRef top() override {
    return make([](CheckDomain& d, std::size_t) { return d.top(); });
  }
  ValueRef bottom() override {
    return make([](CheckDomain& d, std::size_t) { return d.bottom(); });
  }
  bool is_bottom(const ValueRef& a) override {
    for (std::size_t k = 0; k < parts_.size(); ++k)
      if (parts_[k]->is_bottom(part(a, k))) return true;
    return false;
  }
  ValueRef meet_guard(const ValueRef& a, const Guard& g) override {
    return make([&](CheckDomain& d, std::size_t k) { return d.meet_guard(part(a, k), g); });
  }
  ValueRef meet(const ValueRef& a, const ValueRef& b) override {
    return make([&](CheckDomain& d, std::size_t k) { return d.meet(part(a, k), part(b, k)); });
  }
  ValueRef join(const ValueRef& a, const ValueRef& b) override {
    return make([&](CheckDomain& d, std::size_t k) { return d.join(part(a, k), part(b, k)); });
  }
  void print(Formatter& f, const ValueRef& a) override { parts_.back()->print(f, part(a, parts_.size() - 1)); }
  std::vector<std::string> constraints(const ValueRef& a) override {
    if (is_bottom(a)) return {"false"};
    return parts_.back()->constraints(part(a, parts_.size() - 1));
  }
  Guard to_guard(const ValueRef& a) override {
    Guard g = Guard::make_true();
    for (std::size_t k = 0; k < parts_.size(); ++k) {
      Guard c = parts_[k]->to_guard(part(a, k));
      if (c.is<Guard::False>()) return c;
      if (c.is<Guard::True>()) continue;
      g = g.is<Guard::True>() ? std::move(c) : Guard::make_and(std::move(g), std::move(c));
    }
    return g;
  }
  void print_listing(Formatter& f, const ProgramGraph& program, const StateValues& values) override {
    StateValues last;
    for (const auto& [q, v] : values) last.emplace(q, part(v, parts_.size() - 1));
    parts_.back()->print_listing(f, program, last);
  }

  // The domain whose listing this one prints.
  const std::string& listing_domain() const { return parts_.back()->name(); }

 private:
  struct Parts final : DomainValue {
    std::vector<ValueRef> values;
  };

  static const ValueRef& part(const ValueRef& a, std::size_t k) {
    return static_cast<const Parts&>(*a).values[k];
  }

  template <class F>
  ValueRef make(const F& f) {
    auto p = std::make_shared<Parts>();
    for (std::size_t k = 0; k < parts_.size(); ++k) p->values.push_back(f(*parts_[k], k));
    return p;
  }

  // A state holds a value where every domain gives it one.
  StateValues combined(const std::vector<StateValues>& each) {
    StateValues out;
    for (const auto& [q, v] : each.front()) {
      auto p = std::make_shared<Parts>();
      for (const StateValues& values : each) {
        auto it = values.find(q);
        if (it == values.end()) break;
        p->values.push_back(it->second);
      }
      if (p->values.size() == parts_.size()) out.emplace(q, std::move(p));
    }
    return out;
  }

  std::vector<CheckDomain*> parts_;
  std::string name_;
};

// What a pass sent, in order, to be replayed when it ends.
struct Event {
  enum class Kind { Property, Print, Invariants, NoInvariants };
  Kind kind;
  PropertyResult property;
  PrintRecord print;
  std::string text;  // the listing, or why there is none
  std::vector<InvariantRecord> states;
};

class Portfolio {
 public:
  Portfolio(const CheckPass& pass, const CheckSettings& settings, const Searcher& search, const Deadline& deadline,
            const PortfolioSink& sink)
      : pass_(pass), settings_(settings), search_(search), deadline_(deadline), sink_(sink) {}

  void run() {
    std::vector<std::unique_ptr<CachedDomain>> domains;
    for (const char* name : {"zones", "octagons", "polyhedra"})
      domains.push_back(std::make_unique<CachedDomain>(make_check_domain(name)));
    std::vector<CheckDomain*> parts;
    for (const auto& d : domains) parts.push_back(d.get());
    CombinedDomain all(parts);

    run_pass(*domains[0], domains[0]->name(), true, false);
    for (std::size_t k = 1; k <= domains.size(); ++k) {
      if (!any_unknown_ || deadline_.expired()) return;
      CheckDomain& d = k < domains.size() ? static_cast<CheckDomain&>(*domains[k]) : all;
      const std::string listed = k < domains.size() ? d.name() : all.listing_domain();
      try {
        run_pass(d, listed, false, k == domains.size());
      } catch (const std::bad_alloc&) {
        // The domain needs more memory than there is: what the earlier
        // passes found stands.
        return;
      }
    }
  }

 private:
  const CheckPass& pass_;
  const CheckSettings& settings_;
  const Searcher& search_;
  const Deadline& deadline_;
  const PortfolioSink& sink_;
  std::map<std::string, PropertyResult> decided_;
  bool any_unknown_ = false;

  // A proof by a domain's analysis says which domain.
  static PropertyResult credited(PropertyResult p) {
    if (p.verdict.kind == VerdictKind::Proved && p.verdict.reason.empty()) p.verdict.reason = "by " + p.verdict.method;
    return p;
  }

  // "k-induction over the invariants, k = 2" names the domain whose
  // invariants it used.
  static void name_invariants(std::string& reason, const std::string& domain) {
    const std::string over = "over the invariants";
    std::size_t at = reason.find(over);
    if (at == std::string::npos)
      reason += " (invariants of " + domain + ")";
    else
      reason.insert(at + over.size(), " of " + domain);
  }

  // The search of a pass: k-induction over the pass's invariants, and
  // bounded model checking to the file's depth in the last pass; in the
  // first pass as well, with a budget of work that finds the short runs
  // (a run does not depend on the domain, so that the passes between have
  // nothing to gain from it and look at depth 0).
  std::optional<SearchAnswer> search(const SearchQuery& q, bool first, bool deep, const std::string& domain) {
    SearchQuery asked{q.program, q.transitions, q.from, q.to, deep || first ? q.max_depth : 0, q.deadline, q.invariants,
                      deep ? q.work : kFirstPassWork};
    std::optional<SearchAnswer> a = search_(asked);
    if (a && a->kind == SearchAnswer::Kind::Proof) name_invariants(a->reason, domain);
    return a;
  }

  void run_pass(CheckDomain& domain, const std::string& listed, bool first, bool deep) {
    const std::string name = domain.name();
    CheckSettings settings = settings_;
    if (!first) {
      settings.known = [this](const std::string& property) -> const PropertyResult* {
        auto it = decided_.find(property);
        return it == decided_.end() ? nullptr : &it->second;
      };
    }
    Searcher search = [this, first, deep, name](const SearchQuery& q) { return this->search(q, first, deep, name); };
    std::vector<Event> events;
    bool unknown = false;
    CheckSink sink;
    sink.property = [&](const PropertyResult& p) {
      // A verdict passed on from an earlier pass is already credited.
      const bool passed_on = !first && decided_.count(p.name) && p.verdict.kind != VerdictKind::Unknown;
      PropertyResult r = passed_on ? p : credited(p);
      if (r.verdict.kind == VerdictKind::Unknown) unknown = true;
      Event e{Event::Kind::Property, r, {}, {}, {}};
      if (first) sink_.sink.property(r);
      events.push_back(std::move(e));
    };
    sink.print = [&](const PrintRecord& p) {
      if (first) sink_.sink.print(p);
      events.push_back(Event{Event::Kind::Print, {}, p, {}, {}});
    };
    sink.invariants = [&](const std::string& listing, const std::vector<InvariantRecord>& states) {
      if (first) {
        if (sink_.invariants_domain) sink_.invariants_domain(listed);
        sink_.sink.invariants(listing, states);
      }
      events.push_back(Event{Event::Kind::Invariants, {}, {}, listing, states});
    };
    sink.no_invariants = [&](const std::string& reason) {
      if (first) sink_.sink.no_invariants(reason);
      events.push_back(Event{Event::Kind::NoInvariants, {}, {}, reason, {}});
    };
    pass_(domain, settings, search, sink);
    if (!first) {
      if (sink_.restart) sink_.restart();
      for (const Event& e : events) {
        switch (e.kind) {
          case Event::Kind::Property: sink_.sink.property(e.property); break;
          case Event::Kind::Print: sink_.sink.print(e.print); break;
          case Event::Kind::Invariants:
            if (sink_.invariants_domain) sink_.invariants_domain(listed);
            sink_.sink.invariants(e.text, e.states);
            break;
          case Event::Kind::NoInvariants: sink_.sink.no_invariants(e.text); break;
        }
      }
    }
    // A name that two properties share (two ifs on one line) could pass a
    // verdict on to the wrong one: such properties are checked afresh by
    // every pass. Every if is reported once per pass, run or skipped, so
    // the names are the same in every pass.
    std::map<std::string, int> uses;
    for (const Event& e : events)
      if (e.kind == Event::Kind::Property) ++uses[e.property.name];
    for (const Event& e : events)
      if (e.kind == Event::Kind::Property && e.property.verdict.kind != VerdictKind::Unknown &&
          uses[e.property.name] == 1)
        decided_.emplace(e.property.name, e.property);
    any_unknown_ = unknown;
  }
};

}  // namespace

void check_portfolio(const CheckPass& pass, const CheckSettings& settings, const Searcher& search,
                     const Deadline& deadline, const PortfolioSink& sink) {
  Portfolio(pass, settings, search, deadline, sink).run();
}

}  // namespace tally::verify
