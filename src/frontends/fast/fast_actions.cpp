#include "frontends/fast/fast_actions.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <set>
#include <string>

#include "support/depth_guard.hpp"

namespace tally::fast {

namespace {

using Ex = Expression;

void expression_reads(const Ex& e, std::vector<Symbol>& out);

void value_reads(const Value& v, std::vector<Symbol>& out) {
  if (const auto* x = v.get_if<Value::Variable>()) {
    out.push_back(x->name);
  } else if (const auto* a = v.get_if<Value::Array>()) {
    out.push_back(a->name);
    expression_reads(a->index, out);
  }
}

void expression_reads(const Ex& e, std::vector<Symbol>& out) {
  DepthGuard depth;
  e.visit(expr_detail::Overloaded{
      [&](const Ex::Value& v) { value_reads(v.v, out); },
      [&](const Ex::Neg& n) { expression_reads(n.e, out); },
      [&](const auto& b) {
        expression_reads(b.left, out);
        expression_reads(b.right, out);
      },
  });
}

// What one numerical assignment writes and reads (sorted, without repeats).
struct Access {
  Symbol write;
  std::vector<Symbol> reads;
};

// Fills `accesses`; false when an action holds a command other than a
// numerical assignment (FAST builds none), which is then left alone.
bool accesses_of(const std::vector<Command>& action, std::vector<Access>& accesses) {
  accesses.reserve(action.size());
  for (const Command& c : action) {
    const auto* a = c.get_if<Command::NumericalAssign>();
    if (!a) return false;
    Access acc;
    if (const auto* cell = a->value.get_if<Value::Array>()) {
      acc.write = cell->name;
      expression_reads(cell->index, acc.reads);
    } else if (const auto* x = a->value.get_if<Value::Variable>()) {
      acc.write = x->name;
    } else {
      return false;
    }
    expression_reads(a->expression, acc.reads);
    std::sort(acc.reads.begin(), acc.reads.end());
    acc.reads.erase(std::unique(acc.reads.begin(), acc.reads.end()), acc.reads.end());
    accesses.push_back(std::move(acc));
  }
  return true;
}

// The name a numerical assignment of a variable or cell writes; none for any
// other command (FAST builds none).
const Symbol* written_name(const Command& c) {
  const auto* a = c.get_if<Command::NumericalAssign>();
  if (!a) return nullptr;
  if (const auto* cell = a->value.get_if<Value::Array>()) return &cell->name;
  if (const auto* x = a->value.get_if<Value::Variable>()) return &x->name;
  return nullptr;
}

// Whether f(name) holds for a name that e reads.
template <class F>
bool reads_any(const Ex& e, const F& f) {
  DepthGuard depth;
  return e.visit(expr_detail::Overloaded{
      [&](const Ex::Value& v) {
        if (const auto* x = v.v.get_if<Value::Variable>()) return f(x->name);
        if (const auto* a = v.v.get_if<Value::Array>()) return f(a->name) || reads_any(a->index, f);
        return false;
      },
      [&](const Ex::Neg& n) { return reads_any(n.e, f); },
      [&](const auto& b) { return reads_any(b.left, f) || reads_any(b.right, f); },
  });
}

// The names written so far: a short list looked up in place, an ordered set
// once it grows.
class Written {
 public:
  bool contains(Symbol s) const {
    if (!large_.empty()) return large_.count(s) > 0;
    return std::find(small_.begin(), small_.begin() + static_cast<std::ptrdiff_t>(n_), s) !=
           small_.begin() + static_cast<std::ptrdiff_t>(n_);
  }
  void add(Symbol s) {
    if (large_.empty() && n_ < small_.size()) {
      small_[n_++] = s;
      return;
    }
    if (large_.empty()) large_.insert(small_.begin(), small_.end());
    large_.insert(s);
  }

 private:
  std::array<Symbol, 16> small_{};
  std::size_t n_ = 0;
  std::set<Symbol> large_;
};

// Whether the action holds only numerical assignments of variables and
// cells and one of them reads a name that an earlier one writes.
bool reads_after_write(const std::vector<Command>& action) {
  if (action.size() < 2) return false;
  for (const Command& c : action)
    if (!written_name(c)) return false;
  Written written;
  auto seen = [&](Symbol s) { return written.contains(s); };
  for (const Command& c : action) {
    const auto& a = std::get<Command::NumericalAssign>(c.node());
    if (const auto* cell = a.value.get_if<Value::Array>(); cell && reads_any(cell->index, seen)) return true;
    if (reads_any(a.expression, seen)) return true;
    written.add(*written_name(c));
  }
  return false;
}

// The rewriting of one action.
class Sequencer {
 public:
  Sequencer(const std::vector<Command>& action, std::vector<Access> accesses)
      : commands_(action), acc_(std::move(accesses)) {}

  std::vector<Command> run() {
    const std::size_t n = commands_.size();
    // Writers of every name in source order and the readers of every name,
    // as (name, command) pairs sorted by name: the dependency edges below
    // are added in that fixed order (the result does not depend on it:
    // commands are released by the earliest-first queue).
    for (std::size_t i = 0; i < n; ++i) writers_.emplace_back(acc_[i].write, i);
    for (std::size_t j = 0; j < n; ++j)
      for (Symbol w : acc_[j].reads) readers_.emplace_back(w, j);
    std::sort(writers_.begin(), writers_.end());
    std::sort(readers_.begin(), readers_.end());

    // j -> i: j must run before i. Writers of one name keep their order (a
    // chain); a reader of a name runs before its first other writer, hence
    // before all of them.
    out_.assign(n, {});
    indegree_.assign(n, 0);
    cut_.assign(n, {});
    for (std::size_t k = 1; k < writers_.size(); ++k)
      if (writers_[k].first == writers_[k - 1].first) add_edge(writers_[k - 1].second, writers_[k].second, std::nullopt);
    for (std::size_t j = 0; j < n; ++j) {
      for (Symbol w : acc_[j].reads) {
        auto [b, e] = of_name(writers_, w);
        if (b == e) continue;
        std::size_t first = b->second != j ? b->second : (e - b > 1 ? (b + 1)->second : j);
        if (first != j) add_edge(j, first, w);
      }
    }

    // Earliest order first; when every remaining command waits, the first
    // one in source order is freed by giving its readers copies.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i)
      if (indegree_[i] == 0) ready.push(i);
    std::vector<bool> done(n, false);
    std::vector<std::size_t> order;
    order.reserve(n);
    std::size_t first_remaining = 0;
    while (order.size() < n) {
      if (ready.empty()) {
        while (done[first_remaining]) ++first_remaining;
        std::size_t c = first_remaining;
        Symbol w = acc_[c].write;
        auto [b, e] = of_name(readers_, w);
        for (auto it = b; it != e; ++it) {
          const std::size_t r = it->second;
          if (r == kNone || r == c || done[r]) continue;
          cut_reads(r, w);
        }
        // No remaining command reads w any more.
        for (auto it = b; it != e; ++it) it->second = kNone;
        // Every edge into c came from a reader of w: c can run now.
        ready.push(c);
        continue;
      }
      std::size_t i = ready.top();
      ready.pop();
      done[i] = true;
      order.push_back(i);
      for (const Edge& e : out_[i]) {
        if (e.name && is_cut(i, *e.name)) continue;
        if (--indegree_[e.to] == 0) ready.push(e.to);
      }
    }

    std::vector<Command> result = copies_;
    for (std::size_t i : order) result.push_back(commands_[i]);
    for (Symbol t : temporaries_) result.push_back(Command::numerical(Value::var(t), Ex::unknown()));
    return result;
  }

 private:
  struct Edge {
    std::size_t to;
    std::optional<Symbol> name;  // the name read, for a reader's edge
  };
  using Pairs = std::vector<std::pair<Symbol, std::size_t>>;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The pairs of `pairs` (sorted) whose name is w.
  static std::pair<Pairs::iterator, Pairs::iterator> of_name(Pairs& pairs, Symbol w) {
    auto b = std::lower_bound(pairs.begin(), pairs.end(), w, [](const auto& p, Symbol x) { return p.first < x; });
    auto e = b;
    while (e != pairs.end() && e->first == w) ++e;
    return {b, e};
  }

  void add_edge(std::size_t from, std::size_t to, std::optional<Symbol> name) {
    out_[from].push_back(Edge{to, name});
    ++indegree_[to];
  }

  bool is_cut(std::size_t r, Symbol w) const {
    return std::find(cut_[r].begin(), cut_[r].end(), w) != cut_[r].end();
  }

  // Makes command r read copies of w instead of w, and drops its edge for w.
  void cut_reads(std::size_t r, Symbol w) {
    if (is_cut(r, w)) return;
    cut_[r].push_back(w);
    for (const Edge& e : out_[r])
      if (e.name && *e.name == w) --indegree_[e.to];
    const auto& a = std::get<Command::NumericalAssign>(commands_[r].node());
    Value lhs = a.value;
    if (const auto* cell = a.value.get_if<Value::Array>()) lhs = Value::array(cell->name, substitute(cell->index, w));
    commands_[r] = Command::numerical(std::move(lhs), substitute(a.expression, w));
  }

  Value substitute_value(const Value& v, Symbol w) {
    if (const auto* x = v.get_if<Value::Variable>()) {
      if (x->name != w) return v;
      for (const auto& [x_name, t] : variable_copies_)
        if (x_name == w) return Value::var(t);
      Symbol t = Symbol::add(Symbol::to_string(w) + "#");
      copies_.push_back(Command::numerical(Value::var(t), Ex::var(w)));
      temporaries_.push_back(t);
      variable_copies_.emplace_back(w, t);
      return Value::var(t);
    }
    if (const auto* a = v.get_if<Value::Array>()) {
      if (a->name != w) return Value::array(a->name, substitute(a->index, w));
      std::size_t k = 0;
      for (auto& [name, count] : cell_copies_)
        if (name == w) k = ++count;
      if (k == 0) cell_copies_.emplace_back(w, k = 1);
      Symbol t = Symbol::add(Symbol::to_string(w) + "#" + std::to_string(k));
      copies_.push_back(Command::numerical(Value::var(t), Ex::value(v)));
      temporaries_.push_back(t);
      return Value::var(t);
    }
    return v;
  }

  Ex substitute(const Ex& e, Symbol w) {
    DepthGuard depth;
    return e.visit(expr_detail::Overloaded{
        [&](const Ex::Value& v) { return Ex::value(substitute_value(v.v, w)); },
        [&](const Ex::Neg& n) { return Ex::neg(substitute(n.e, w)); },
        [&](const Ex::Plus& b) {
          Ex l = substitute(b.left, w);
          return Ex::plus(std::move(l), substitute(b.right, w));
        },
        [&](const Ex::Minus& b) {
          Ex l = substitute(b.left, w);
          return Ex::minus(std::move(l), substitute(b.right, w));
        },
        [&](const Ex::Mul& b) {
          Ex l = substitute(b.left, w);
          return Ex::mul(std::move(l), substitute(b.right, w));
        },
        [&](const Ex::Div& b) {
          Ex l = substitute(b.left, w);
          return Ex::div(std::move(l), substitute(b.right, w));
        },
    });
  }

  std::vector<Command> commands_;
  std::vector<Access> acc_;
  std::vector<std::vector<Edge>> out_;
  std::vector<std::size_t> indegree_;
  Pairs writers_, readers_;
  // The names whose reads each command takes from copies.
  std::vector<std::vector<Symbol>> cut_;
  std::vector<Command> copies_;
  std::vector<Symbol> temporaries_;
  // The copy of each variable, and the number of copies of cells of each
  // array, so far (few: looked up in place).
  std::vector<std::pair<Symbol, Symbol>> variable_copies_;
  std::vector<std::pair<Symbol, std::size_t>> cell_copies_;
};

// The order in which the queue of `Sequencer::run` releases the commands of
// an action of at most 64 numerical assignments whose dependencies form no
// cycle (the earliest command whose predecessors have all run, each time),
// found with bit sets straight from the commands; false when they form a
// cycle, which needs copies.
bool acyclic_order(const std::vector<Command>& action, std::vector<std::size_t>& order) {
  const std::size_t n = action.size();
  if (n > 64) return false;
  std::array<Symbol, 64> writes;
  for (std::size_t i = 0; i < n; ++i) writes[i] = *written_name(action[i]);
  // before[i]: the commands that must run before command i, by the same
  // edges as in `Sequencer::run`: the next writer of a name after each
  // writer, and from a reader of a name to its first writer other than it.
  std::array<std::uint64_t, 64> before;
  std::fill_n(before.begin(), n, std::uint64_t{0});
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = i + 1; k < n; ++k) {
      if (writes[k] == writes[i]) {
        before[k] |= std::uint64_t{1} << i;
        break;
      }
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    // Never true: every name read is visited.
    auto reader = [&](Symbol w) {
      for (std::size_t i = 0; i < n; ++i) {
        if (i != j && writes[i] == w) {
          before[i] |= std::uint64_t{1} << j;
          break;
        }
      }
      return false;
    };
    const auto& a = std::get<Command::NumericalAssign>(action[j].node());
    if (const auto* cell = a.value.get_if<Value::Array>()) reads_any(cell->index, reader);
    reads_any(a.expression, reader);
  }
  std::uint64_t done = 0;
  order.clear();
  order.reserve(n);
  while (order.size() < n) {
    std::size_t i = 0;
    while (i < n && (((done >> i) & 1) || (before[i] & ~done) != 0)) ++i;
    if (i == n) return false;
    done |= std::uint64_t{1} << i;
    order.push_back(i);
  }
  return true;
}

// The rewriting of `action`, which needs sequencing; with `Take`, its
// commands are moved rather than copied when no copies are needed.
template <bool Take, class Action>
std::vector<Command> sequenced(Action& action) {
  std::vector<std::size_t> order;
  if (acyclic_order(action, order)) {
    std::vector<Command> result;
    result.reserve(order.size());
    for (std::size_t i : order) {
      if constexpr (Take)
        result.push_back(std::move(action[i]));
      else
        result.push_back(action[i]);
    }
    return result;
  }
  std::vector<Access> accesses;
  accesses_of(action, accesses);
  return Sequencer(action, std::move(accesses)).run();
}

}  // namespace

bool needs_sequencing(const std::vector<Command>& action) { return reads_after_write(action); }

std::vector<Command> sequence_action(const std::vector<Command>& action) {
  if (!reads_after_write(action)) return action;
  return sequenced<false>(action);
}

std::vector<Command> sequence_action(std::vector<Command>&& action) {
  if (!reads_after_write(action)) return std::move(action);
  return sequenced<true>(action);
}

}  // namespace tally::fast
