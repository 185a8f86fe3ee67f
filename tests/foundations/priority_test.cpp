/*
 * Checks where the operator printers put parentheses and how they follow a caller's format. Trees
 * built with leaf and op go through print_tree, which hands itself to print_binop as the operand
 * printer, so a nested operator is judged against the priority its parent passes down. The last
 * tests call print_unop and print_priority directly to pin the rules one at a time.
 */
#include "foundations/priority.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/format.hpp"

namespace tally {
namespace {

// A toy tree: a leaf name, or one operator over two operands.
struct Node {
  std::string leaf;
  Associativity assoc{Associativity::both(0)};
  std::shared_ptr<Node> left, right;
};
using Tree = std::shared_ptr<Node>;

Tree leaf(const char* s) { return std::make_shared<Node>(Node{s, {}, nullptr, nullptr}); }
Tree op(Associativity a, Tree l, Tree r) { return std::make_shared<Node>(Node{"", a, std::move(l), std::move(r)}); }

void print_tree(Formatter& f, const Tree& t, int priority) {
  // An operator node is built with both children, so a null left is enough to mark a leaf; a leaf
  // ignores priority because a bare name needs no parentheses.
  if (!t->left) {
    f.print_string(t->leaf);
    return;
  }
  print_binop(f, std_binop_format, print_tree, "#", t->left, t->right, priority, t->assoc);
}

std::string show(const Tree& t) {
  return sprintf("%t", [&](Formatter& f) { print_tree(f, t, lowest_priority); });
}

TEST(Priority, OperandPrioritiesFollowTheAssociativity) {
  const Tree a = leaf("a"), b = leaf("b"), c = leaf("c");
  struct Case {
    Associativity assoc;
    const char* nested_left;
    const char* nested_right;
  };
  const Case cases[] = {
      {Associativity::not_associative(1), "(a # b) # c", "a # (b # c)"},
      {Associativity::left(1), "a # b # c", "a # (b # c)"},
      {Associativity::right(1), "(a # b) # c", "a # b # c"},
      {Associativity::both(1), "a # b # c", "a # b # c"},
  };
  for (const Case& k : cases) {
    // Both operators share one priority, so only the associativity decides: left(1) leaves a
    // left-nested operand bare and parenthesises a right-nested one.
    EXPECT_EQ(show(op(k.assoc, op(k.assoc, a, b), c)), k.nested_left);
    EXPECT_EQ(show(op(k.assoc, a, op(k.assoc, b, c))), k.nested_right);
  }
  // A lower priority inside a higher one is parenthesised, a higher one is not.
  const Tree low = op(Associativity::both(1), a, b), high = op(Associativity::both(2), a, b);
  EXPECT_EQ(show(op(Associativity::both(2), low, c)), "(a # b) # c");
  EXPECT_EQ(show(op(Associativity::both(1), high, c)), "a # b # c");
}

TEST(Priority, CallersFormatsAreFollowed) {
  // %% gives a literal percent sign and %s the operator, so the middle comes out as %#.
  constexpr BinopFormat fmt = "[%a|%%%s|%a]";
  std::string text = sprintf("%t", [&](Formatter& f) {
    print_binop(f, fmt, print_tree, "#", leaf("a"), leaf("b"), 0, Associativity::left(1));
  });
  EXPECT_EQ(text, "[a|%#|b]");
}

TEST(Priority, UnaryOperandsAreAtTheGreatestPriority) {
  const Tree sum = op(Associativity::both(2), leaf("a"), leaf("b"));
  const Tree top = op(Associativity::not_associative(3), leaf("a"), leaf("b"));
  auto unary = [](const Tree& t) {
    return sprintf("%t", [&](Formatter& f) { print_unop(f, std_unop_format, print_tree, "-", t); });
  };
  EXPECT_EQ(unary(sum), "- (a # b)");
  // Priority 3 stays bare where priority 2 was parenthesised, even for a non-associative operator.
  EXPECT_EQ(unary(top), "- a # b");
  // The double space is the operator's own trailing space followed by the format's.
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { print_unop(f, not_unop_format, print_tree, "not ", leaf("p")); }),
            " not  p");
}

TEST(Priority, PrintPriorityParenthesisesOnlyBelowTheContext) {
  auto body = [](Formatter& f) { f.print_string("x"); };
  // The context's priority comes before the body's own: 1 inside 2 gets parentheses, a tie does
  // not.
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { print_priority(f, body, 2, 1); }), "(x)");
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { print_priority(f, body, 2, 2); }), "x");
  EXPECT_EQ(sprintf("%t", [&](Formatter& f) { print_priority(f, body, 0, 3); }), "x");
}

}  // namespace
}  // namespace tally
