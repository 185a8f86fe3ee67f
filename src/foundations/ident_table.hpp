// Identifier tables: the hash tables behind the program graph's vertex and
// hyperedge tables and the fixpoint engine's working sets.
//
// The layout is part of the system's output (states are printed in table
// order), so it is fixed exactly:
//
//  - a table has `bucket_count()` buckets, max(requested, 1) at creation;
//  - the bucket of a key is hash(key) mod bucket_count(), where the hash of
//    a symbol or of an integer is its own value (`KeyHash`);
//  - a bucket is a list of entries, newest first; `add` puts the entry at the
//    front of its bucket, and when the count then exceeds twice the number
//    of buckets the table grows to 2n+1 buckets, re-inserting the old buckets
//    in increasing index order, each from its oldest entry to its newest,
//    every entry at the front of its new bucket;
//  - iteration visits buckets in increasing index order, each from the front
//    (newest) to the back;
//  - `map` and copies keep the number of buckets and every entry's position;
//    `map` applies its function bucket by bucket in increasing index order,
//    each bucket from the back (oldest) to the front.
//
// Entries live in one node array linked into bucket chains by index, so a
// copy is two flat array copies and lookups only walk their own bucket.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/errors.hpp"

namespace tally {

// Hash of a table key. Integers hash to their value; any other key type
// provides `hash_key(k)` (found by argument-dependent lookup) or else a
// `std::hash` specialisation; the standard identifiers (symbols) hash to
// their own number. Only the low 62 bits count: the hash is a non-negative
// machine integer.
template <class K>
struct KeyHash {
  std::uint64_t operator()(const K& k) const {
    constexpr std::uint64_t kMask = (std::uint64_t{1} << 62) - 1;
    if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
      return static_cast<std::uint64_t>(k) & kMask;
    } else if constexpr (requires { hash_key(k); }) {
      return static_cast<std::uint64_t>(hash_key(k)) & kMask;
    } else {
      return static_cast<std::uint64_t>(std::hash<K>{}(k)) & kMask;
    }
  }
};

template <class K>
concept TableKey = std::equality_comparable<K> && std::copy_constructible<K> &&
                   requires(const K& k) {
                     { KeyHash<K>{}(k) } -> std::convertible_to<std::uint64_t>;
                   };

// The value of a table used as a set (the engine's working sets).
struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

template <TableKey K, class V>
class IdentTable {
 public:
  using key_type = K;
  using mapped_type = V;

  // The largest number of buckets a table may have.
  static constexpr std::int64_t kMaxBuckets = (std::int64_t{1} << 54) - 1;

  // An empty table with max(requested, 1) buckets (7 by default).
  explicit IdentTable(std::int64_t requested = 7) : heads_(bucket_size(requested), kNil) {}

  std::size_t size() const noexcept { return count_; }
  bool empty() const noexcept { return count_ == 0; }
  std::size_t bucket_count() const noexcept { return heads_.size(); }
  std::size_t bucket_of(const K& k) const { return index_of(k, heads_.size()); }

  // Puts (k, v) at the front of k's bucket, hiding any older entry of k.
  void add(const K& k, V v) {
    std::size_t b = bucket_of(k);
    std::uint32_t n = new_node(k, std::move(v));
    nodes_[n].next = heads_[b];
    heads_[b] = n;
    ++count_;
    if (count_ > 2 * heads_.size()) grow();
  }

  // Replaces the value of the newest entry of k in place, or adds (k, v).
  void replace(const K& k, V v) {
    if (V* p = find_ptr(k)) {
      *p = std::move(v);
    } else {
      add(k, std::move(v));
    }
  }

  // Takes the newest entry of k out of its bucket; no effect if k is absent.
  void remove(const K& k) {
    std::size_t b = bucket_of(k);
    std::uint32_t* link = &heads_[b];
    while (*link != kNil) {
      Node& n = nodes_[*link];
      if (n.key == k) {
        std::uint32_t dead = *link;
        *link = n.next;
        free_node(dead);
        --count_;
        return;
      }
      link = &n.next;
    }
  }

  // Room for `n` entries in all without moving the entries (the layout does
  // not change).
  void reserve(std::size_t n) { nodes_.reserve(n); }

  // Empties every bucket; the number of buckets stays.
  void clear() {
    std::fill(heads_.begin(), heads_.end(), kNil);
    nodes_.clear();
    free_ = kNil;
    count_ = 0;
  }

  bool mem(const K& k) const { return find_ptr(k) != nullptr; }

  // The value of the newest entry of k, or nullptr.
  V* find_ptr(const K& k) {
    for (std::uint32_t i = heads_[bucket_of(k)]; i != kNil; i = nodes_[i].next)
      if (nodes_[i].key == k) return &*nodes_[i].value;
    return nullptr;
  }
  const V* find_ptr(const K& k) const { return const_cast<IdentTable*>(this)->find_ptr(k); }

  // The value of the newest entry of k; NotFound if k is absent.
  V& find(const K& k) {
    if (V* p = find_ptr(k)) return *p;
    throw NotFound();
  }
  const V& find(const K& k) const { return const_cast<IdentTable*>(this)->find(k); }

  // The values of every entry of k, newest first.
  std::vector<V> find_all(const K& k) const {
    std::vector<V> out;
    for (std::uint32_t i = heads_[bucket_of(k)]; i != kNil; i = nodes_[i].next)
      if (nodes_[i].key == k) out.push_back(*nodes_[i].value);
    return out;
  }

  // Calls f(key, value) for every entry in iteration order. The table must
  // not be changed by f.
  template <class F>
  void iter(F&& f) const {
    for (std::uint32_t head : heads_)
      for (std::uint32_t i = head; i != kNil; i = nodes_[i].next) f(nodes_[i].key, *nodes_[i].value);
  }
  template <class F>
  void iter(F&& f) {
    for (std::uint32_t head : heads_)
      for (std::uint32_t i = head; i != kNil; i = nodes_[i].next) f(nodes_[i].key, *nodes_[i].value);
  }

  // Folds f(key, value, acc) over the entries in iteration order.
  template <class A, class F>
  A fold(F&& f, A acc) const {
    iter([&](const K& k, const V& v) { acc = f(k, v, std::move(acc)); });
    return acc;
  }

  // Calls f(key, value) for every entry in the mapping order described
  // above (the order in which `map` applies its function).
  template <class F>
  void iter_mapping_order(F&& f) const {
    for_each_in_mapping_order([&](std::uint32_t n) { f(nodes_[n].key, *nodes_[n].value); });
  }

  // A table of the same layout whose values are f(key, value), f being
  // applied in the mapping order described above.
  template <class F>
  auto map(F&& f) const -> IdentTable<K, std::remove_cvref_t<std::invoke_result_t<F&, const K&, const V&>>> {
    using W = std::remove_cvref_t<std::invoke_result_t<F&, const K&, const V&>>;
    IdentTable<K, W> out(1);
    out.heads_ = heads_;
    out.free_ = free_;
    out.count_ = count_;
    out.nodes_.resize(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      out.nodes_[i].next = nodes_[i].next;
      out.nodes_[i].key = nodes_[i].key;
    }
    for_each_in_mapping_order(
        [&](std::uint32_t n) { out.nodes_[n].value.emplace(f(nodes_[n].key, *nodes_[n].value)); });
    return out;
  }

  // Forward iteration over (key, value) in iteration order.
  template <bool Const>
  class basic_iterator {
    using Table = std::conditional_t<Const, const IdentTable, IdentTable>;
    using Value = std::conditional_t<Const, const V, V>;

   public:
    struct reference {
      const K& key;
      Value& value;
    };
    basic_iterator() = default;
    reference operator*() const { return {t_->nodes_[node_].key, *t_->nodes_[node_].value}; }
    basic_iterator& operator++() {
      node_ = t_->nodes_[node_].next;
      if (node_ == kNil) seek(bucket_ + 1);
      return *this;
    }
    bool operator==(const basic_iterator& o) const { return bucket_ == o.bucket_ && node_ == o.node_; }

   private:
    friend class IdentTable;
    basic_iterator(Table* t, std::size_t bucket) : t_(t) { seek(bucket); }
    void seek(std::size_t b) {
      for (bucket_ = b; bucket_ < t_->heads_.size(); ++bucket_) {
        node_ = t_->heads_[bucket_];
        if (node_ != kNil) return;
      }
      node_ = kNil;
    }
    Table* t_ = nullptr;
    std::size_t bucket_ = 0;
    std::uint32_t node_ = kNil;
  };
  using iterator = basic_iterator<false>;
  using const_iterator = basic_iterator<true>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, heads_.size()); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, heads_.size()); }

 private:
  template <TableKey, class>
  friend class IdentTable;

  static constexpr std::uint32_t kNil = UINT32_MAX;

  // An entry: its value (empty once removed), its key and the link to the
  // next entry of its bucket. The optional's flag is padded to the value's
  // alignment; the key and the link come after it.
  struct Node {
    std::optional<V> value;
    K key{};
    std::uint32_t next = kNil;
  };

  // g(node index) bucket by bucket in increasing index order, each bucket
  // from its oldest entry to its newest.
  template <class G>
  void for_each_in_mapping_order(G&& g) const {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t head : heads_) {
      if (head == kNil) continue;
      if (nodes_[head].next == kNil) {
        g(head);
        continue;
      }
      chain.clear();
      for (std::uint32_t i = head; i != kNil; i = nodes_[i].next) chain.push_back(i);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) g(*it);
    }
  }

  static std::size_t bucket_size(std::int64_t requested) {
    if (requested < 1) return 1;
    if (requested > kMaxBuckets) return static_cast<std::size_t>(kMaxBuckets);
    return static_cast<std::size_t>(requested);
  }
  static std::size_t index_of(const K& k, std::size_t buckets) {
    return static_cast<std::size_t>(KeyHash<K>{}(k) % buckets);
  }

  std::uint32_t new_node(const K& k, V&& v) {
    if (free_ != kNil) {
      std::uint32_t n = free_;
      free_ = nodes_[n].next;
      nodes_[n].key = k;
      nodes_[n].value.emplace(std::move(v));
      return n;
    }
    if (nodes_.size() >= kNil) throw Failure("IdentTable: too many entries");
    nodes_.push_back(Node{std::optional<V>(std::move(v)), k, kNil});
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }
  void free_node(std::uint32_t n) {
    nodes_[n].value.reset();
    nodes_[n].next = free_;
    free_ = n;
  }

  void grow() {
    std::size_t old = heads_.size();
    std::size_t nsize = 2 * old + 1;
    if (nsize > static_cast<std::size_t>(kMaxBuckets)) nsize = static_cast<std::size_t>(kMaxBuckets);
    if (nsize <= old) return;
    std::vector<std::uint32_t> nheads(nsize, kNil);
    std::vector<std::uint32_t> chain;
    for (std::size_t b = 0; b < old; ++b) {
      chain.clear();
      for (std::uint32_t i = heads_[b]; i != kNil; i = nodes_[i].next) chain.push_back(i);
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::size_t nb = index_of(nodes_[*it].key, nsize);
        nodes_[*it].next = nheads[nb];
        nheads[nb] = *it;
      }
    }
    heads_ = std::move(nheads);
  }

  std::vector<std::uint32_t> heads_;
  std::vector<Node> nodes_;
  std::uint32_t free_ = kNil;
  std::size_t count_ = 0;
};

}  // namespace tally
