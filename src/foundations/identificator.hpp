// Identifiers as expressions and domains see them, and ordered containers
// of identifiers.
//
// `Identificator` is the interface: a component with an identifier type `t`,
// an ordered set `SetteId`, an ordered map `MappeId<V>`, `from_symbol`,
// `compare` and `print`. `StdIdentificator` implements it over plain symbols.
//
// `OrderedSet` and `OrderedMap` are immutable values ordered by a caller-given
// strict order: every update returns a new container and leaves the operand
// as it was. They are sorted vectors shared between copies, so a copy costs
// one reference count, iteration is a linear walk and the set operations are
// linear merges. `insert` and `erase` update in place and copy the storage
// first only when it is shared.
#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/symbol.hpp"
#include "support/errors.hpp"
#include "support/format.hpp"

namespace tally {

namespace ordered_detail {

template <class Less, class T>
int compare_with(const Less& less, const T& a, const T& b) {
  if (less(a, b)) return -1;
  if (less(b, a)) return 1;
  return 0;
}

}  // namespace ordered_detail

template <class T, class Less = std::less<T>>
class OrderedSet {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> xs) : OrderedSet(of_elements(std::vector<T>(xs))) {}

  static OrderedSet empty() { return OrderedSet(); }
  static OrderedSet singleton(T x) {
    OrderedSet s;
    s.p_ = std::make_shared<std::vector<T>>(1, std::move(x));
    return s;
  }

  bool is_empty() const { return !p_ || p_->empty(); }
  std::size_t cardinal() const { return p_ ? p_->size() : 0; }
  bool mem(const T& x) const {
    if (!p_) return false;
    auto it = lower(x);
    return it != p_->end() && !less_(x, *it);
  }

  OrderedSet add(const T& x) const {
    if (mem(x)) return *this;
    OrderedSet s = *this;
    s.insert(x);
    return s;
  }
  OrderedSet remove(const T& x) const {
    if (!mem(x)) return *this;
    OrderedSet s = *this;
    s.erase(x);
    return s;
  }
  // In-place add and remove.
  void insert(const T& x) {
    if (mem(x)) return;
    auto& v = own();
    v.insert(std::lower_bound(v.begin(), v.end(), x, less_), x);
  }
  void erase(const T& x) {
    if (!mem(x)) return;
    auto& v = own();
    v.erase(std::lower_bound(v.begin(), v.end(), x, less_));
  }

  OrderedSet union_with(const OrderedSet& o) const {
    if (o.is_empty()) return *this;
    if (is_empty()) return o;
    std::vector<T> out;
    out.reserve(cardinal() + o.cardinal());
    std::set_union(begin(), end(), o.begin(), o.end(), std::back_inserter(out), less_);
    return from_sorted(std::move(out));
  }
  OrderedSet inter(const OrderedSet& o) const {
    std::vector<T> out;
    std::set_intersection(begin(), end(), o.begin(), o.end(), std::back_inserter(out), less_);
    return from_sorted(std::move(out));
  }
  OrderedSet diff(const OrderedSet& o) const {
    if (o.is_empty()) return *this;
    std::vector<T> out;
    std::set_difference(begin(), end(), o.begin(), o.end(), std::back_inserter(out), less_);
    return from_sorted(std::move(out));
  }
  bool subset(const OrderedSet& o) const {
    return std::includes(o.begin(), o.end(), begin(), end(), less_);
  }
  // Lexicographic order of the increasing element sequences.
  static int compare(const OrderedSet& a, const OrderedSet& b) {
    auto i = a.begin(), j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
      int r = ordered_detail::compare_with(a.less_, *i, *j);
      if (r != 0) return r;
    }
    if (i == a.end()) return j == b.end() ? 0 : -1;
    return 1;
  }
  static bool equal(const OrderedSet& a, const OrderedSet& b) { return compare(a, b) == 0; }
  friend bool operator==(const OrderedSet& a, const OrderedSet& b) { return equal(a, b); }

  template <class F>
  void iter(F&& f) const {
    for (const T& x : *this) f(x);
  }
  // f(x, acc) for the elements in increasing order.
  template <class F, class A>
  A fold(F&& f, A acc) const {
    for (const T& x : *this) acc = f(x, std::move(acc));
    return acc;
  }
  template <class P>
  bool for_all(P&& p) const {
    return std::all_of(begin(), end(), p);
  }
  template <class P>
  bool exists(P&& p) const {
    return std::any_of(begin(), end(), p);
  }
  template <class P>
  OrderedSet filter(P&& p) const {
    std::vector<T> out;
    for (const T& x : *this)
      if (p(x)) out.push_back(x);
    if (out.size() == cardinal()) return *this;
    return from_sorted(std::move(out));
  }
  // (elements satisfying p, the others).
  template <class P>
  std::pair<OrderedSet, OrderedSet> partition(P&& p) const {
    std::vector<T> yes, no;
    for (const T& x : *this) (p(x) ? yes : no).push_back(x);
    return {from_sorted(std::move(yes)), from_sorted(std::move(no))};
  }
  // The elements in increasing order.
  const std::vector<T>& elements() const { return p_ ? *p_ : empty_vector(); }
  // NotFound on an empty set.
  const T& min_elt() const {
    if (is_empty()) throw NotFound();
    return p_->front();
  }
  const T& max_elt() const {
    if (is_empty()) throw NotFound();
    return p_->back();
  }
  const T& choose() const { return min_elt(); }

  const_iterator begin() const { return elements().begin(); }
  const_iterator end() const { return elements().end(); }

  // The first delimiter, the elements in increasing order with the separator
  // before each but the first, then the last delimiter. Delimiters are format
  // strings without arguments.
  template <class P>
  void print(Formatter& f, const P& print_elt, std::string_view first = "[@[", std::string_view sep = "@ ",
             std::string_view last = "@]]") const {
    fprintf_dynamic(f, first);
    bool head = true;
    for (const T& x : *this) {
      if (!head) fprintf_dynamic(f, sep);
      head = false;
      print_elt(f, x);
    }
    fprintf_dynamic(f, last);
  }

  // A set of any elements, in O(n log n): the way to build a large set at once.
  static OrderedSet of_elements(std::vector<T> v) {
    Less less{};
    std::stable_sort(v.begin(), v.end(), less);
    v.erase(std::unique(v.begin(), v.end(), [&](const T& a, const T& b) { return !less(a, b) && !less(b, a); }),
            v.end());
    return from_sorted(std::move(v));
  }
  // A set of the elements of an increasing, duplicate-free vector.
  static OrderedSet from_sorted(std::vector<T> v) {
    OrderedSet s;
    if (!v.empty()) s.p_ = std::make_shared<std::vector<T>>(std::move(v));
    return s;
  }

 private:
  static const std::vector<T>& empty_vector() {
    static const std::vector<T> e;
    return e;
  }
  const_iterator lower(const T& x) const { return std::lower_bound(p_->begin(), p_->end(), x, less_); }
  std::vector<T>& own() {
    if (!p_) p_ = std::make_shared<std::vector<T>>();
    else if (p_.use_count() > 1) p_ = std::make_shared<std::vector<T>>(*p_);
    return *p_;
  }

  std::shared_ptr<std::vector<T>> p_;
  [[no_unique_address]] Less less_{};
};

template <class K, class V, class Less = std::less<K>>
class OrderedMap {
 public:
  using binding = std::pair<K, V>;
  using const_iterator = typename std::vector<binding>::const_iterator;
  using key_set = OrderedSet<K, Less>;

  OrderedMap() = default;

  static OrderedMap empty() { return OrderedMap(); }
  bool is_empty() const { return !p_ || p_->empty(); }
  std::size_t cardinal() const { return p_ ? p_->size() : 0; }

  // The binding of k replaced or added.
  OrderedMap add(const K& k, V v) const {
    OrderedMap m = *this;
    m.set(k, std::move(v));
    return m;
  }
  // In-place add.
  void set(const K& k, V v) {
    auto& vec = own();
    auto it = std::lower_bound(vec.begin(), vec.end(), k, key_less());
    if (it != vec.end() && !less_(k, it->first)) it->second = std::move(v);
    else vec.insert(it, binding(k, std::move(v)));
  }
  // NotFound when k is unbound.
  const V& find(const K& k) const {
    const V* v = find_opt(k);
    if (!v) throw NotFound();
    return *v;
  }
  const V* find_opt(const K& k) const {
    if (!p_) return nullptr;
    auto it = std::lower_bound(p_->begin(), p_->end(), k, key_less());
    if (it == p_->end() || less_(k, it->first)) return nullptr;
    return &it->second;
  }
  bool mem(const K& k) const { return find_opt(k) != nullptr; }
  OrderedMap remove(const K& k) const {
    if (!mem(k)) return *this;
    OrderedMap m = *this;
    auto& vec = m.own();
    vec.erase(std::lower_bound(vec.begin(), vec.end(), k, key_less()));
    return m;
  }

  // m1's bindings overridden and completed by m2's.
  static OrderedMap addmap(const OrderedMap& m1, const OrderedMap& m2) {
    return mergei([](const K&, const V&, const V& b) { return b; }, m1, m2);
  }
  // Union; a key bound in both gets f(v1, v2).
  template <class F>
  static OrderedMap merge(F&& f, const OrderedMap& m1, const OrderedMap& m2) {
    return mergei([&](const K&, const V& a, const V& b) { return f(a, b); }, m1, m2);
  }
  template <class F>
  static OrderedMap mergei(F&& f, const OrderedMap& m1, const OrderedMap& m2) {
    if (m2.is_empty()) return m1;
    if (m1.is_empty()) return m2;
    std::vector<binding> out;
    out.reserve(m1.cardinal() + m2.cardinal());
    auto i = m1.begin(), j = m2.begin();
    while (i != m1.end() || j != m2.end()) {
      if (j == m2.end() || (i != m1.end() && m1.less_(i->first, j->first))) out.push_back(*i++);
      else if (i == m1.end() || m1.less_(j->first, i->first)) out.push_back(*j++);
      else {
        out.emplace_back(i->first, f(i->first, i->second, j->second));
        ++i, ++j;
      }
    }
    return from_sorted(std::move(out));
  }
  // Intersection; each common key gets f(v1, v2).
  template <class F>
  static auto common(F&& f, const OrderedMap& m1, const OrderedMap& m2) {
    return commoni([&](const K&, const V& a, const V& b) { return f(a, b); }, m1, m2);
  }
  template <class F, class W = std::invoke_result_t<F&, const K&, const V&, const V&>>
  static OrderedMap<K, W, Less> commoni(F&& f, const OrderedMap& m1, const OrderedMap& m2) {
    std::vector<std::pair<K, W>> out;
    auto i = m1.begin(), j = m2.begin();
    while (i != m1.end() && j != m2.end()) {
      if (m1.less_(i->first, j->first)) ++i;
      else if (m1.less_(j->first, i->first)) ++j;
      else {
        out.emplace_back(i->first, f(i->first, i->second, j->second));
        ++i, ++j;
      }
    }
    return OrderedMap<K, W, Less>::from_sorted(std::move(out));
  }
  // Every key of either map gets f(key, v1 or nullptr, v2 or nullptr); a
  // result without value drops the key.
  template <class F>
  static OrderedMap combine(F&& f, const OrderedMap& m1, const OrderedMap& m2) {
    std::vector<binding> out;
    auto put = [&](const K& k, std::optional<V> v) {
      if (v) out.emplace_back(k, std::move(*v));
    };
    auto i = m1.begin(), j = m2.begin();
    while (i != m1.end() || j != m2.end()) {
      if (j == m2.end() || (i != m1.end() && m1.less_(i->first, j->first))) {
        put(i->first, f(i->first, &i->second, static_cast<const V*>(nullptr)));
        ++i;
      } else if (i == m1.end() || m1.less_(j->first, i->first)) {
        put(j->first, f(j->first, static_cast<const V*>(nullptr), &j->second));
        ++j;
      } else {
        put(i->first, f(i->first, &i->second, &j->second));
        ++i, ++j;
      }
    }
    return from_sorted(std::move(out));
  }
  // The bindings whose key is (is not) in s.
  OrderedMap interset(const key_set& s) const {
    return filter([&](const K& k, const V&) { return s.mem(k); });
  }
  OrderedMap diffset(const key_set& s) const {
    return filter([&](const K& k, const V&) { return !s.mem(k); });
  }

  // f(key, value) in increasing key order.
  template <class F>
  void iter(F&& f) const {
    for (const auto& [k, v] : *this) f(k, v);
  }
  template <class F, class W = std::invoke_result_t<F&, const V&>>
  OrderedMap<K, W, Less> map(F&& f) const {
    return mapi([&](const K&, const V& v) { return f(v); });
  }
  template <class F, class W = std::invoke_result_t<F&, const K&, const V&>>
  OrderedMap<K, W, Less> mapi(F&& f) const {
    std::vector<std::pair<K, W>> out;
    out.reserve(cardinal());
    for (const auto& [k, v] : *this) out.emplace_back(k, f(k, v));
    return OrderedMap<K, W, Less>::from_sorted(std::move(out));
  }
  // f(key, value, acc) in increasing key order.
  template <class F, class A>
  A fold(F&& f, A acc) const {
    for (const auto& [k, v] : *this) acc = f(k, v, std::move(acc));
    return acc;
  }
  key_set maptoset() const {
    std::vector<K> keys;
    keys.reserve(cardinal());
    for (const auto& b : *this) keys.push_back(b.first);
    return key_set::from_sorted(std::move(keys));
  }
  template <class F>
  static OrderedMap mapofset(F&& f, const key_set& s) {
    std::vector<binding> out;
    out.reserve(s.cardinal());
    for (const K& k : s) out.emplace_back(k, f(k));
    return from_sorted(std::move(out));
  }

  // Lexicographic over the bindings: keys first, then cmp on the values.
  template <class C>
  static int compare(C&& cmp, const OrderedMap& m1, const OrderedMap& m2) {
    return comparei([&](const K&, const V& a, const V& b) { return cmp(a, b); }, m1, m2);
  }
  template <class C>
  static int comparei(C&& cmp, const OrderedMap& m1, const OrderedMap& m2) {
    auto i = m1.begin(), j = m2.begin();
    for (; i != m1.end() && j != m2.end(); ++i, ++j) {
      int r = ordered_detail::compare_with(m1.less_, i->first, j->first);
      if (r != 0) return r;
      r = cmp(i->first, i->second, j->second);
      if (r != 0) return r;
    }
    if (i == m1.end()) return j == m2.end() ? 0 : -1;
    return 1;
  }
  template <class E>
  static bool equal(E&& eq, const OrderedMap& m1, const OrderedMap& m2) {
    return equali([&](const K&, const V& a, const V& b) { return eq(a, b); }, m1, m2);
  }
  template <class E>
  static bool equali(E&& eq, const OrderedMap& m1, const OrderedMap& m2) {
    if (m1.cardinal() != m2.cardinal()) return false;
    for (auto i = m1.begin(), j = m2.begin(); i != m1.end(); ++i, ++j)
      if (ordered_detail::compare_with(m1.less_, i->first, j->first) != 0 || !eq(i->first, i->second, j->second))
        return false;
    return true;
  }
  // Every key of m1 is bound in m2, with le(v1, v2).
  template <class R>
  static bool subset(R&& le, const OrderedMap& m1, const OrderedMap& m2) {
    return subseti([&](const K&, const V& a, const V& b) { return le(a, b); }, m1, m2);
  }
  template <class R>
  static bool subseti(R&& le, const OrderedMap& m1, const OrderedMap& m2) {
    auto j = m2.begin();
    for (const auto& [k, v] : m1) {
      while (j != m2.end() && m1.less_(j->first, k)) ++j;
      if (j == m2.end() || m1.less_(k, j->first) || !le(k, v, j->second)) return false;
    }
    return true;
  }
  friend bool operator==(const OrderedMap& a, const OrderedMap& b)
    requires std::equality_comparable<V>
  {
    return equal([](const V& x, const V& y) { return x == y; }, a, b);
  }

  // The bindings satisfying p(key, value).
  template <class P>
  OrderedMap filter(P&& p) const {
    std::vector<binding> out;
    for (const auto& [k, v] : *this)
      if (p(k, v)) out.emplace_back(k, v);
    if (out.size() == cardinal()) return *this;
    return from_sorted(std::move(out));
  }
  template <class P>
  std::pair<OrderedMap, OrderedMap> partition(P&& p) const {
    std::vector<binding> yes, no;
    for (const auto& b : *this) (p(b.first, b.second) ? yes : no).push_back(b);
    return {from_sorted(std::move(yes)), from_sorted(std::move(no))};
  }
  // NotFound on an empty map.
  const K& min_key() const {
    if (is_empty()) throw NotFound();
    return p_->front().first;
  }
  const K& max_key() const {
    if (is_empty()) throw NotFound();
    return p_->back().first;
  }
  const binding& choose() const {
    if (is_empty()) throw NotFound();
    return p_->front();
  }

  const std::vector<binding>& bindings() const { return p_ ? *p_ : empty_vector(); }
  const_iterator begin() const { return bindings().begin(); }
  const_iterator end() const { return bindings().end(); }

  // The first delimiter; per binding the separator (but before the first),
  // the binding's first delimiter, the key, the binding's separator, the
  // value and the binding's last delimiter; then the last delimiter.
  template <class PK, class PV>
  void print(Formatter& f, const PK& print_key, const PV& print_value, std::string_view first = "[@[<hv>",
             std::string_view sep = ";@ ", std::string_view last = "@]]", std::string_view first_bind = "",
             std::string_view sep_bind = " => ", std::string_view last_bind = "") const {
    fprintf_dynamic(f, first);
    bool head = true;
    for (const auto& [k, v] : *this) {
      if (!head) fprintf_dynamic(f, sep);
      head = false;
      fprintf_dynamic(f, first_bind);
      print_key(f, k);
      fprintf_dynamic(f, sep_bind);
      print_value(f, v);
      fprintf_dynamic(f, last_bind);
    }
    fprintf_dynamic(f, last);
  }

  // A map of the bindings of a vector increasing in its keys, without
  // duplicate keys.
  static OrderedMap from_sorted(std::vector<binding> v) {
    OrderedMap m;
    if (!v.empty()) m.p_ = std::make_shared<std::vector<binding>>(std::move(v));
    return m;
  }

 private:
  template <class, class, class>
  friend class OrderedMap;

  auto key_less() const {
    return [this](const binding& b, const K& k) { return less_(b.first, k); };
  }
  static const std::vector<binding>& empty_vector() {
    static const std::vector<binding> e;
    return e;
  }
  std::vector<binding>& own() {
    if (!p_) p_ = std::make_shared<std::vector<binding>>();
    else if (p_.use_count() > 1) p_ = std::make_shared<std::vector<binding>>(*p_);
    return *p_;
  }

  std::shared_ptr<std::vector<binding>> p_;
  [[no_unique_address]] Less less_{};
};

// The interface through which expressions and lattices see identifiers.
template <class I>
concept Identificator = requires(const typename I::t& a, const typename I::t& b, Symbol s, Formatter& f) {
  typename I::t;
  typename I::SetteId;
  typename I::template MappeId<int>;
  { I::from_symbol(s) } -> std::convertible_to<typename I::t>;
  { I::compare(a, b) } -> std::convertible_to<int>;
  I::print(f, a);
};

// The strict order "I::compare(a, b) < 0", for the containers of I.
template <class I>
struct IdLess {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    return I::compare(a, b) < 0;
  }
};

// Ordered sets and maps of symbols, in the order of first interning.
using SymbolSet = OrderedSet<Symbol>;
template <class V>
using SymbolMap = OrderedMap<Symbol, V>;

// Identifiers that are plain symbols.
struct StdIdentificator {
  using t = Symbol;
  using SetteId = SymbolSet;
  template <class V>
  using MappeId = SymbolMap<V>;

  static Symbol from_symbol(Symbol s) { return s; }
  static int compare(Symbol a, Symbol b) { return Symbol::compare(a, b); }
  static void print(Formatter& f, const Symbol& s) { Symbol::print(f, s); }
};

static_assert(Identificator<StdIdentificator>);

}  // namespace tally
