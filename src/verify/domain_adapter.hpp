// CheckDomain over any managed lattice of the analysis layer: one template
// serves every domain, and the domain's own knowledge (which constraints a
// value implies) comes in as one function.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/classical_reachability.hpp"
#include "domains/lattice.hpp"
#include "support/configuration.hpp"
#include "support/depth_guard.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"
#include "verify/check_domain.hpp"
#include "verify/reach_graph.hpp"

namespace tally::verify {

// The texts of a printed value split at its top-level ", " separators.
std::vector<std::string> split_constraints(const std::string& printed);

// Whether `e` is the domains' report that a number left the 64 bits.
bool is_integer_overflow(const Failure& e);

// The domains compute with 64-bit numbers, which cannot hold every bound of
// a program (a guard x >= -2^63, the bound of a sum of two large ones). An
// operation that overflows gives way to a value that holds at least its
// result: one of its operands, or the greatest value where the domain has
// one; otherwise the overflow stands.

template <ManagedLattice L>
class DomainAdapter final : public CheckDomain {
 public:
  using abstract = typename L::t;
  using Analysis = ClassicalReachability<L>;
  // The constraints a value implies, as a guard (never called on bottom).
  using ToGuard = std::function<Guard(const typename L::manager&, const abstract&)>;

  DomainAdapter(std::string name, ToGuard to_guard) : name_(std::move(name)), to_guard_(std::move(to_guard)) {}

  const std::string& name() const override { return name_; }

  StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions, const ExactRegion& from,
                      const AnalysisSettings& settings) override {
    return or_anything(program, [&] {
      ProgramGraph g = start_graph(program, transitions, from.states);
      Configuration store = configuration(settings);
      auto out = Analysis::analyse(store, g, m_);
      return collect(program, out);
    });
  }

  StateValues analyse(const ProgramGraph& program, const TransitionSet& transitions, const StateValues& from,
                      const AnalysisSettings& settings) override {
    ProgramGraph g = restricted_graph(program, transitions);
    SymbolSet roots;
    for (const auto& [q, v] : from) {
      if (!L::is_bottom(m_, get(v))) roots.insert(q);
    }
    if (roots.is_empty()) return {};
    return or_anything(program, [&] {
      Configuration store = configuration(settings);
      auto out = Analysis::analyse(store, g, m_, roots, [this, &from](const Symbol& s) {
        auto it = from.find(s);
        return it == from.end() ? L::bottom(m_) : get(it->second);
      });
      return collect(program, out);
    });
  }

  ValueRef top() override { return wrap(L::top(m_)); }
  ValueRef bottom() override { return wrap(L::bottom(m_)); }
  bool is_bottom(const ValueRef& a) override {
    try {
      abstract v = get(a);
      L::canonical(m_, v);
      return L::is_bottom(m_, v);
    } catch (const Failure& e) {
      if (!is_integer_overflow(e)) throw;
      return false;  // perhaps some valuation
    }
  }
  // Conjunctions are applied one conjunct after the other and disjunctions
  // joined, so that each part acts on what the others left.
  ValueRef meet_guard(const ValueRef& a, const Guard& g) override { return wrap(apply(get(a), g)); }
  ValueRef meet(const ValueRef& a, const ValueRef& b) override {
    try {
      abstract v = L::meet(m_, get(a), get(b));
      L::canonical(m_, v);
      return wrap(std::move(v));
    } catch (const Failure& e) {
      if (!is_integer_overflow(e)) throw;
      return a;
    }
  }
  ValueRef join(const ValueRef& a, const ValueRef& b) override {
    try {
      abstract v = L::join(m_, get(a), get(b));
      L::canonical(m_, v);
      return wrap(std::move(v));
    } catch (const Failure& e) {
      if (!is_integer_overflow(e) || !top_is_greatest<L>) throw;
      return top();
    }
  }
  void print(Formatter& f, const ValueRef& a) override { L::print(m_, f, get(a)); }
  std::vector<std::string> constraints(const ValueRef& a) override {
    if (is_bottom(a)) return {"false"};
    return split_constraints(one_line([&](Formatter& f) { L::print(m_, f, get(a)); }));
  }
  Guard to_guard(const ValueRef& a) override {
    if (is_bottom(a)) return Guard::make_false();
    try {
      return to_guard_(m_, get(a));
    } catch (const Failure& e) {
      if (!is_integer_overflow(e)) throw;
      return Guard::make_true();
    }
  }
  void print_listing(Formatter& f, const ProgramGraph& program, const StateValues& values) override {
    auto abs = program.graph.map(
        [&](const Symbol& v, const std::string& s) {
          auto it = values.find(v);
          return AbstractState<abstract>{s, it == values.end() ? L::bottom(m_) : get(it->second)};
        },
        [](const Symbol&, const Transition& t) { return AbstractTransition{t.data, t.guard, t.commands}; },
        [](const ProgramData& p) { return AbstractInfo{p, Stat{}}; });
    AbstractGraph<abstract> graph{std::move(abs), program.init_states};
    Configuration store = configuration(AnalysisSettings{});
    Analysis::print_listing(store, [](Formatter& g, const std::string& s) { tally::fprintf(g, "%s", s); }, m_, f,
                            graph);
  }

 private:
  abstract apply(const abstract& a, const Guard& g) {
    DepthGuard depth;
    if (L::is_bottom(m_, a)) return a;
    if (const auto* c = g.get_if<Guard::And>()) return apply(apply(a, c->left), c->right);
    try {
      if (const auto* d = g.get_if<Guard::Or>()) {
        abstract v = L::join(m_, apply(a, d->left), apply(a, d->right));
        L::canonical(m_, v);
        return v;
      }
      abstract v = L::apply_guard(m_, a, L::Guard::from_guard(m_, g)).value;
      L::canonical(m_, v);
      return v;
    } catch (const Failure& e) {
      // A disjunction or constraint that the numbers cannot hold is not
      // applied.
      if (!is_integer_overflow(e)) throw;
      return a;
    }
  }

  // What `analyse` gives, or every state with the greatest value.
  template <class Analyse>
  StateValues or_anything(const ProgramGraph& program, const Analyse& analyse) {
    try {
      return analyse();
    } catch (const Failure& e) {
      if (!is_integer_overflow(e) || !top_is_greatest<L>) throw;
      StateValues values;
      program.graph.iter_vertex(
          [&](const Symbol& v, const std::string&, const auto&, const auto&) { values.emplace(v, top()); });
      return values;
    }
  }

  struct Held final : DomainValue {
    explicit Held(abstract v) : value(std::move(v)) {}
    abstract value;
  };
  static ValueRef wrap(abstract v) { return std::make_shared<const Held>(std::move(v)); }
  static const abstract& get(const ValueRef& a) { return static_cast<const Held&>(*a).value; }

  static Configuration configuration(const AnalysisSettings& s) {
    Configuration store = Configuration::init({{"verbose", ConfigValue::Int(0)},
                                               {"widening", ConfigValue::Int(s.widening)},
                                               {"descendings", ConfigValue::Int(s.descending)},
                                               {"stats", ConfigValue::Bool(false)},
                                               {"dot_output", ConfigValue::Bool(false)}});
    return store;
  }

  template <class Out>
  StateValues collect(const ProgramGraph& program, const Out& out) {
    StateValues values;
    program.graph.iter_vertex([&](const Symbol& v, const std::string&, const auto&, const auto&) {
      abstract a = out.attrvertex(v);
      if (!L::is_bottom(m_, a)) values.emplace(v, wrap(std::move(a)));
    });
    return values;
  }

  std::string name_;
  ToGuard to_guard_;
  typename L::manager m_{};
};

}  // namespace tally::verify
