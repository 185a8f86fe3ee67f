// The variables of the multiset domain: multisets of integers named by
// arrays and by scalar expressions.
//
//   Multiset a                 the multiset of array a's current contents; prints "a"
//   ExistentialMultiset (a, k) a fixed multiset kept symbolic, k = 0 being a's
//                              contents at the start; prints "a0", "a1", ...
//   Singleton e                the one-element multiset {e} of a canonical
//                              linear expression; prints as the expression
//
// Order: Multiset and ExistentialMultiset by their symbols (Multiset first for
// the same symbol, then existentials by k); every Singleton after them, two
// singletons by `compare_expression`.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "domains/multiset_linear_hash.hpp"
#include "foundations/identificator.hpp"
#include "foundations/linear_expression.hpp"
#include "foundations/symbol.hpp"
#include "support/format.hpp"

namespace tally {

// Appends the identifiers of e (those get_symbols_from_numerical_expression
// lists, here in no particular order and with repeats) to `out`.
void collect_symbols(const LinearExpression<StdIdentificator>::Expression& e, std::vector<Symbol>& out);

// What the domain looks up about a singleton's expression, computed once
// for every singleton kept as a column (see MultisetIdentificator::intern).
struct SingletonFacts {
  // The identifiers the expression mentions (get_symbols_from_numerical_expression's), sorted, distinct.
  std::vector<Symbol> symbols;
  LinearHash::Packed hash;
  // For a plain cell b[i]: b, the hash of i and the identifiers of i (sorted, distinct).
  bool cell = false;
  Symbol array;
  LinearHash::Packed index_hash;
  std::vector<Symbol> index_symbols;
  // The number of terms of a Sum, 0 for another shape.
  std::size_t sum_terms = 0;
  // The printed text, once printed, when it is short and on one line (see
  // Multiset::print); never freed.
  mutable std::atomic<const std::string*> text{nullptr};
};

class MultisetId {
 public:
  using LE = LinearExpression<StdIdentificator>;
  enum class Kind { Multiset, ExistentialMultiset, Singleton };

  static MultisetId multiset(Symbol array) { return MultisetId(Repr(std::in_place_index<0>, Named{array, 0})); }
  static MultisetId existential(Symbol array, std::int64_t k) {
    return MultisetId(Repr(std::in_place_index<1>, Named{array, k}));
  }
  static MultisetId singleton(LE::Expression e) { return MultisetId(Repr(std::in_place_index<2>, std::move(e))); }

  Kind kind() const { return static_cast<Kind>(repr_.index()); }
  bool is_multiset() const { return kind() == Kind::Multiset; }
  bool is_existential() const { return kind() == Kind::ExistentialMultiset; }
  bool is_singleton() const { return kind() == Kind::Singleton; }
  // The array of a Multiset or an ExistentialMultiset.
  Symbol array() const { return named().array; }
  // The index k of an ExistentialMultiset.
  std::int64_t index() const { return named().k; }
  // The expression of a Singleton.
  const LE::Expression& expression() const { return std::get<2>(repr_); }
  // The facts of a singleton kept as a column, null for any other identifier.
  const SingletonFacts* facts() const { return kept_; }

  static int compare(const MultisetId& a, const MultisetId& b) {
    // Two copies of one kept singleton (see MultisetIdentificator::intern).
    if (a.kept_ != nullptr && a.kept_ == b.kept_) return 0;
    if (a.is_singleton() || b.is_singleton()) {
      if (!a.is_singleton()) return -1;
      if (!b.is_singleton()) return 1;
      return LE::compare_expression(a.expression(), b.expression());
    }
    int c = Symbol::compare(a.array(), b.array());
    if (c != 0) return c;
    if (a.kind() != b.kind()) return a.is_multiset() ? -1 : 1;
    if (a.is_multiset()) return 0;
    return a.index() < b.index() ? -1 : (a.index() > b.index() ? 1 : 0);
  }

  friend bool operator==(const MultisetId& a, const MultisetId& b) { return compare(a, b) == 0; }

 private:
  struct Named {
    Symbol array;
    std::int64_t k;
  };
  using Repr = std::variant<Named, Named, LE::Expression>;
  explicit MultisetId(Repr r) : repr_(std::move(r)) {}
  const Named& named() const { return repr_.index() == 0 ? std::get<0>(repr_) : std::get<1>(repr_); }
  Repr repr_;
  // Set for the singletons kept as columns: the same for identical
  // expressions, never freed.
  const SingletonFacts* kept_ = nullptr;
  friend struct MultisetIdentificator;
};

struct MultisetIdentificator {
  using LE = MultisetId::LE;
  using t = MultisetId;
  using SetteId = OrderedSet<MultisetId, IdLess<MultisetIdentificator>>;
  template <class V>
  using MappeId = OrderedMap<MultisetId, V, IdLess<MultisetIdentificator>>;

  static int compare(const t& a, const t& b) { return MultisetId::compare(a, b); }

  // The one shared copy of every singleton kept as a column: an identifier
  // whose expression is identical (same shapes, symbols and constants) to
  // one kept before gets that expression's nodes and facts, so that the two
  // compare equal without a walk. Multisets come back as they are.
  static t intern(const t& id);

  // A symbol s is the singleton {s}.
  static t from_symbol(Symbol s) { return MultisetId::singleton(LE::Expression::variable(s)); }

  // The symbol naming an identifier: the array itself, the interned "a0"
  // text of an existential multiset, the interned printed text of a singleton.
  static Symbol to_symbol(const t& id) {
    switch (id.kind()) {
      case MultisetId::Kind::Multiset: return id.array();
      case MultisetId::Kind::ExistentialMultiset:
        return Symbol::add(Symbol::to_string(id.array()) + std::to_string(id.index()));
      case MultisetId::Kind::Singleton: break;
    }
    return Symbol::add(sprintf(
        "%a", [](Formatter& f, const LE::Expression& e) { LE::print_expression(f, e); }, id.expression()));
  }

  static void print(Formatter& f, const t& id) {
    switch (id.kind()) {
      case MultisetId::Kind::Multiset: Symbol::print(f, id.array()); return;
      case MultisetId::Kind::ExistentialMultiset:
        fprintf(f, "%a%i", [](Formatter& g, const Symbol& a) { Symbol::print(g, a); }, id.array(), id.index());
        return;
      case MultisetId::Kind::Singleton: LE::print_expression(f, id.expression()); return;
    }
  }
};

static_assert(Identificator<MultisetIdentificator>);

}  // namespace tally
