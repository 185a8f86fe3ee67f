// The tree of a parsed FAST model: the model (variables, arrays, states and
// transitions, all in source order) and its strategy section, which the
// compiler reads past but keeps for completeness. Region and condition trees,
// like expressions, are freed from a work list rather than recursively.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundations/expr.hpp"
#include "foundations/symbol.hpp"

namespace tally::fast {

// Where a construct starts in the source: line from 1, column from 0.
struct Place {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

struct Transition {
  Symbol name;
  Symbol fromid;
  Symbol toid;
  Guard guard;
  std::vector<Command> action;  // empty when the transition has no action part
  Place place{};                // of the keyword "transition"
};

struct Model {
  Symbol name;
  std::vector<Symbol> variables;
  std::vector<Symbol> arrays;  // empty when the model declares none
  std::vector<Symbol> states;
  // A deque, so that a long list grows without being moved and can be
  // handed over from its front.
  std::deque<Transition> transitions;
  Place states_place{};  // of the keyword "states"
};

namespace model_detail {
// Drops a handle to a sub-tree; the last handle of a node hands it to the
// work list that frees expressions, so a chain of any length ("r && r && ...")
// is freed without recursion.
template <class T>
void drop(std::shared_ptr<const T>& p) noexcept {
  if (p && p.use_count() == 1) expr_detail::release(std::move(p));
}
}  // namespace model_detail

// Regions of the strategy: sets of configurations.
struct Region;
using RegionPtr = std::shared_ptr<const Region>;
struct Region {
  enum class Kind : std::uint8_t { Var, Guard, Pre, Post, Union, Inter, Complement };
  explicit Region(Kind k) : kind(k) {}
  Region(const Region&) = default;
  Region(Region&&) noexcept = default;
  Region& operator=(const Region&) = default;
  Region& operator=(Region&&) noexcept = default;
  ~Region() {
    model_detail::drop(left);
    model_detail::drop(right);
  }
  Kind kind;
  Symbol var{};                      // Var
  tally::Guard guard;                // Guard
  RegionPtr left, right;             // Pre, Post, Complement: left; Union, Inter: both
  std::vector<Symbol> transitions;   // Pre, Post
  std::int64_t bound = 0;            // Pre, Post; 0 when omitted
  Place place{};                     // of the region's first token
};

// Conditions of the strategy's "if".
struct StratFormula;
using StratFormulaPtr = std::shared_ptr<const StratFormula>;
struct StratFormula {
  enum class Kind : std::uint8_t { Var, True, False, SubSet, EqSet, IsEmpty, Not, And, Or, Equal };
  explicit StratFormula(Kind k) : kind(k) {}
  StratFormula(const StratFormula&) = default;
  StratFormula(StratFormula&&) noexcept = default;
  StratFormula& operator=(const StratFormula&) = default;
  StratFormula& operator=(StratFormula&&) noexcept = default;
  ~StratFormula() {
    model_detail::drop(left);
    model_detail::drop(right);
    model_detail::drop(region_left);
    model_detail::drop(region_right);
  }
  Kind kind;
  Symbol var{};                     // Var
  RegionPtr region_left, region_right;  // SubSet, EqSet: both; IsEmpty: left
  StratFormulaPtr left, right;      // Not: left; And, Or, Equal: both
  Place place{};                    // of the condition's first token
};

enum class LimitKind : std::uint8_t { MaxState, MaxAcc };

struct Definition {
  enum class Kind : std::uint8_t { DefRegion, DefTransitions, DefCondition };
  Kind kind = Kind::DefRegion;
  Symbol name;
  RegionPtr region;                 // DefRegion
  std::vector<Symbol> transitions;  // DefTransitions
  StratFormulaPtr condition;        // DefCondition ("boolean NAME := ...", published dialect)
};

struct Instruction {
  enum class Kind : std::uint8_t { Print, Define, If, SetLimit };
  Kind kind = Kind::Print;
  Definition definition{};            // Define
  StratFormulaPtr condition;          // If
  std::vector<Instruction> then_branch, else_branch;  // If; else empty when absent
  LimitKind limit = LimitKind::MaxState;              // SetLimit
  std::int64_t limit_value = 0;                       // SetLimit
  Place place{};                                      // of the instruction's keyword
  // Print: the text between the quotes (published dialect), or the region
  // printed when `print_region` is set.
  std::string text;
  bool print_region = false;
  Symbol printed{};
};

struct Strategy {
  Symbol name;
  std::vector<Instruction> instructions;
};

struct Program {
  Model model;
  Strategy strategy;
};

}  // namespace tally::fast
