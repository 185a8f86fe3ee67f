// StrategyPositions: the atoms of a strategy numbered in order, and every
// list of the strategy cut into segments, so that a pass over a list can
// skip the atoms that have nothing to do.
//
// Atoms are numbered in the order of the whole strategy (that of
// `iter_atoms`), so the atoms of a list, at any depth, are one interval of
// positions. A list's segments are runs of its own atoms, each an interval,
// each followed by one of its nested lists; the last run is followed by
// none. With the positions whose vertex is in the working set kept in a
// PositionSet, a pass visits every nested list and, of each run, only the
// members of that set. A vertex may appear at several positions.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fixpoint/fixpoint_type.hpp"
#include "foundations/ident_table.hpp"
#include "support/errors.hpp"

namespace tally {

template <class V, class H>
class StrategyPositions {
 public:
  using Strat = Strategy<V, H>;
  using SVertex = StrategyVertex<V, H>;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The atoms at positions [lo, hi), then the nested list `list` (kNone
  // after the last run).
  struct Segment {
    std::uint32_t lo, hi, list;
  };
  struct List {
    const Strat* elements;
    std::uint32_t lo, hi;  // positions of its atoms at any depth
    std::uint32_t first_segment, end_segment;
  };

  // Lists are numbered in the order in which they open; the top level is 0.
  explicit StrategyPositions(const Strat& top) {
    std::size_t atoms = 0;
    iter_atoms(top, [&](const SVertex&) { ++atoms; });
    if (atoms >= kNone) throw Failure("fixpoint: strategy too large");
    first_ = IdentTable<V, std::uint32_t>(static_cast<std::int64_t>(atoms));
    atoms_.reserve(atoms);
    next_same_.reserve(atoms);

    // One frame per open list: its number, its next element, the start of
    // its current run of atoms.
    struct Frame {
      std::uint32_t id;
      std::size_t next;
      std::uint32_t run;
    };
    std::vector<Frame> stack;
    // Segments are recorded per list as they close, then laid out by list.
    std::vector<std::vector<Segment>> segments;
    auto open = [&](const Strat& l) {
      const auto id = static_cast<std::uint32_t>(lists_.size());
      lists_.push_back(List{&l, position(), 0, 0, 0});
      segments.emplace_back();
      stack.push_back(Frame{id, 0, position()});
    };
    open(top);
    while (!stack.empty()) {
      Frame& f = stack.back();
      const Strat& l = *lists_[f.id].elements;
      if (f.next == l.size()) {
        segments[f.id].push_back(Segment{f.run, position(), kNone});
        lists_[f.id].hi = position();
        stack.pop_back();
        if (!stack.empty()) stack.back().run = position();
        continue;
      }
      const auto& e = l[f.next++];
      if (e.is_atom()) {
        add_atom(e.atom());
      } else {
        segments[f.id].push_back(Segment{f.run, position(), static_cast<std::uint32_t>(lists_.size())});
        open(e.list());
      }
    }
    for (std::size_t id = 0; id < lists_.size(); ++id) {
      lists_[id].first_segment = static_cast<std::uint32_t>(segments_.size());
      segments_.insert(segments_.end(), segments[id].begin(), segments[id].end());
      lists_[id].end_segment = static_cast<std::uint32_t>(segments_.size());
    }
  }

  std::size_t size() const { return atoms_.size(); }
  const SVertex& atom(std::size_t p) const { return *atoms_[p]; }
  const List& list(std::uint32_t id) const { return lists_[id]; }
  const Segment* begin_segments(const List& l) const { return segments_.data() + l.first_segment; }
  const Segment* end_segments(const List& l) const { return segments_.data() + l.end_segment; }

  // f(p) for every position of v (none when v is not in the strategy).
  template <class F>
  void positions(const V& v, F&& f) const {
    const std::uint32_t* p = first_.find_ptr(v);
    for (std::uint32_t q = p ? *p : kNone; q != kNone; q = next_same_[q]) f(q);
  }

 private:
  std::uint32_t position() const { return static_cast<std::uint32_t>(atoms_.size()); }

  void add_atom(const SVertex& sv) {
    const std::uint32_t p = position();
    atoms_.push_back(&sv);
    if (std::uint32_t* first = first_.find_ptr(sv.vertex)) {
      next_same_.push_back(*first);
      *first = p;
    } else {
      next_same_.push_back(kNone);
      first_.add(sv.vertex, p);
    }
  }

  std::vector<const SVertex*> atoms_;
  std::vector<List> lists_;
  std::vector<Segment> segments_;
  IdentTable<V, std::uint32_t> first_;     // a vertex's last position
  std::vector<std::uint32_t> next_same_;   // its previous one
};

}  // namespace tally
