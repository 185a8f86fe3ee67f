/*
 * Keeps one shared copy of each distinct singleton expression, so that comparing two kept copies
 * can stop at a pointer. `intern` hashes the expression's structure, looks in the bucket for that
 * hash and confirms a match with `identical`. On a miss it computes the symbols, linear hashes and
 * cell data once and adds them to a process-wide table. One mutex guards the table, and entries
 * are never removed, so the facts pointers handed out stay valid. The hash and the equality test
 * must agree: identical expressions have to land in the same bucket.
 */
#include "domains/multiset_identificator.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "support/depth_guard.hpp"

namespace tally {

namespace {

using LE = MultisetId::LE;
using Expr = LE::Expression;

// The result depends on the order of the calls, so 1/2 and 2/1 are fed in as different sequences.
// The arithmetic is unsigned, so overflow wraps harmlessly.
std::uint64_t mix(std::uint64_t h, std::uint64_t x) {
  h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

std::uint64_t hash_const(const Const& c) {
  const Rational& r = c.as_rational();
  return mix(mix(c.is_integer() ? 1 : 2, static_cast<std::uint64_t>(r.num)), static_cast<std::uint64_t>(r.den));
}

// A hash of the expression's shape, symbols and constants.
// Leaves take no guarded frame: only the walks into subterms nest.
std::uint64_t shape_hash(const Expr& e) {
  // Each shape starts from its own tag (3 to 9), which keeps, for example, a product and a
  // quotient of the same operands apart. Collisions only cost time, since `identical` decides.
  switch (e.kind()) {
    case LE::ExpressionKind::Value: {
      const LE::Value& v = *e.as_value();
      if (v.is_const()) return mix(3, hash_const(*v.as_const()));
      if (v.is_variable()) return mix(4, std::hash<Symbol>{}(v.name()));
      if (v.is_array()) {
        DepthGuard depth;
        return mix(mix(5, std::hash<Symbol>{}(v.name())), shape_hash(v.index()));
      }
      return 6;
    }
    case LE::ExpressionKind::Sum: {
      DepthGuard depth;
      const LE::Sum& s = *e.as_sum();
      std::uint64_t h = mix(7, hash_const(s.constant()));
      // Terms are mixed in their stored order, matching the position-by-position comparison in
      // `identical_nodes`. The same terms stored in another order count as a different expression
      // here.
      for (const LE::Term& t : s.terms()) h = mix(mix(h, hash_const(t.coefficient)), shape_hash(t.term));
      return h;
    }
    case LE::ExpressionKind::Mul:
    case LE::ExpressionKind::Div: {
      DepthGuard depth;
      return mix(mix(e.kind() == LE::ExpressionKind::Mul ? 8 : 9, shape_hash(e.left())), shape_hash(e.right()));
    }
  }
  return 0;
}

// Compares the representation and not just the value: constants of different kinds differ even if
// numerically equal. `hash_const` mixes in the same distinction.
bool same_const(const Const& a, const Const& b) {
  return a.kind() == b.kind() && a.as_rational().num == b.as_rational().num &&
         a.as_rational().den == b.as_rational().den;
}

bool identical(const Expr& a, const Expr& b);

// The comparison of identical () below the kinds' check.
bool identical_nodes(const Expr& a, const Expr& b) {
  switch (a.kind()) {
    case LE::ExpressionKind::Value: {
      const LE::Value& x = *a.as_value();
      const LE::Value& y = *b.as_value();
      if (x.kind() != y.kind()) return false;
      if (x.is_const()) return same_const(*x.as_const(), *y.as_const());
      if (x.is_variable()) return x.name() == y.name();
      if (x.is_array()) return x.name() == y.name() && identical(x.index(), y.index());
      return true;
    }
    case LE::ExpressionKind::Sum: {
      const LE::Sum& x = *a.as_sum();
      const LE::Sum& y = *b.as_sum();
      // The size check must come first, because the loop indexes both term lists with the same k.
      if (x.terms().size() != y.terms().size() || !same_const(x.constant(), y.constant())) return false;
      for (std::size_t k = 0; k < x.terms().size(); ++k)
        if (!same_const(x.terms()[k].coefficient, y.terms()[k].coefficient) ||
            !identical(x.terms()[k].term, y.terms()[k].term))
          return false;
      return true;
    }
    case LE::ExpressionKind::Mul:
    case LE::ExpressionKind::Div: return identical(a.left(), b.left()) && identical(a.right(), b.right());
  }
  return false;
}

// Identical shapes, symbols and constants (the kind and the very numerator
// and denominator of every constant).
bool identical(const Expr& a, const Expr& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() != LE::ExpressionKind::Value || a.as_value()->is_array()) {
    DepthGuard depth;
    return identical_nodes(a, b);
  }
  return identical_nodes(a, b);
}

// `collect_symbols` may repeat a symbol, and `unique` drops only adjacent duplicates, hence the
// sort. For b[i] + i the list b, i, i becomes b and i.
std::vector<Symbol> symbols_of(const Expr& e) {
  std::vector<Symbol> out;
  collect_symbols(e, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void fill_facts(SingletonFacts& f, const Expr& e) {
  f.symbols = symbols_of(e);
  f.hash = LinearHash::Packed(LinearHash::of(e));
  // Only an expression that is itself an array access counts as a cell. For b[i] + 1, a Sum,
  // `cell` stays false and `sum_terms` is 1, as the constant is stored apart from the terms.
  if (const LE::Value* v = e.as_value(); v && v->is_array()) {
    f.cell = true;
    f.array = v->name();
    f.index_hash = LinearHash::Packed(LinearHash::of(v->index()));
    f.index_symbols = symbols_of(v->index());
  }
  if (const LE::Sum* sum = e.as_sum()) f.sum_terms = sum->terms().size();
}

}  // namespace

// Leaves take no guarded frame: only the walks into subterms nest.
void collect_symbols(const Expr& e, std::vector<Symbol>& out) {
  switch (e.kind()) {
    case LE::ExpressionKind::Value: {
      const LE::Value& v = *e.as_value();
      if (v.is_array()) {
        DepthGuard depth;
        out.push_back(v.name());
        collect_symbols(v.index(), out);
      } else if (v.is_variable()) {
        out.push_back(v.name());
      }
      return;
    }
    case LE::ExpressionKind::Sum: {
      DepthGuard depth;
      for (const LE::Term& t : e.as_sum()->terms()) collect_symbols(t.term, out);
      return;
    }
    case LE::ExpressionKind::Mul:
    case LE::ExpressionKind::Div: {
      DepthGuard depth;
      collect_symbols(e.left(), out);
      collect_symbols(e.right(), out);
      return;
    }
  }
}


MultisetId MultisetIdentificator::intern(const MultisetId& id) {
  // An already kept singleton returns at once, without hashing or locking.
  if (!id.is_singleton() || id.kept_ != nullptr) return id;
  struct Kept {
    Expr expression;
    const SingletonFacts* facts;
  };
  // Never freed: the kept expressions and their facts live as long as the program.
  static std::mutex lock;
  static auto* kept = new std::unordered_map<std::uint64_t, std::vector<Kept>>();
  const Expr& e = id.expression();
  const std::uint64_t h = shape_hash(e);
  {
    std::lock_guard<std::mutex> guard(lock);
    // Indexing creates an empty bucket on a miss, so even this lookup modifies the map and needs
    // the lock.
    for (const Kept& k : (*kept)[h]) {
      if (identical(k.expression, e)) {
        MultisetId out = MultisetId::singleton(k.expression);
        out.kept_ = k.facts;
        return out;
      }
    }
  }
  // The facts are computed outside the lock; the first of two threads that
  // keep one expression at once wins.
  auto* facts = new SingletonFacts;
  fill_facts(*facts, e);
  // The lock was released while the facts were computed, so another thread may have added this
  // expression meanwhile. Without the second search, identical expressions could end up with
  // different facts pointers.
  std::lock_guard<std::mutex> guard(lock);
  std::vector<Kept>& bucket = (*kept)[h];
  for (const Kept& k : bucket) {
    if (identical(k.expression, e)) {
      // These facts were never published, so no identifier can point to them.
      delete facts;
      MultisetId out = MultisetId::singleton(k.expression);
      out.kept_ = k.facts;
      return out;
    }
  }
  bucket.push_back({e, facts});
  MultisetId out = id;
  out.kept_ = facts;
  return out;
}

}  // namespace tally
