// The syntax tree of the C subset.
//
// Nodes live in the arena of their `Program` and refer to each other by
// plain pointers, so a tree of any depth is built and freed without
// recursion and copying a pointer to a sub-tree costs nothing. A node is
// never changed once built; a pass that rewrites a tree adds new nodes to
// the arena and shares the unchanged ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "foundations/constants.hpp"
#include "foundations/symbol.hpp"
#include "support/page_arena.hpp"

namespace tally::c {

struct Expr;
struct Stmt;
struct Declarator;
struct Init;
struct StructDeclaration;
struct Enumerator;
struct CallParts;
struct Block;

enum class StorageClass : std::uint8_t { Typedef, Extern, Static, Auto, Register };
enum class TypeQualifier : std::uint8_t { ConstQualifier, VolatileQualifier };

struct TypeSpecifier {
  enum class Kind : std::uint8_t {
    Void, Char, Short, Int, Long, Float, Double, Signed, Unsigned,
    StructSpecifier, UnionSpecifier, EnumSpecifier,
    Bool,  // "_Bool", in the published dialect only
  };
  Kind kind = Kind::Int;
  std::optional<Symbol> tag;
  // Members of a structure or union (when `has_body`).
  std::vector<const StructDeclaration*> members;
  // Enumerators of an enumeration (when `has_body`).
  std::vector<const Enumerator*> enumerators;
  bool has_body = false;
};

struct DeclarationSpecifiers {
  std::vector<StorageClass> storage;
  std::vector<TypeSpecifier> types;
  std::vector<TypeQualifier> qualifiers;
};

struct Parameter {
  std::optional<Symbol> name;
  DeclarationSpecifiers specifiers;
  const Declarator* declarator = nullptr;
};

// A function parameter: `Parameter` or, when `ellipsis`, the "...".
struct FunctionParameter {
  bool ellipsis = false;
  Parameter parameter;
};

// The type built around a declared name.
struct Declarator {
  enum class Kind : std::uint8_t { DeclName, DeclPointer, DeclArray, DeclFunction };
  Kind kind = Kind::DeclName;
  std::vector<TypeQualifier> qualifiers;  // DeclPointer
  const Declarator* inner = nullptr;      // every kind but DeclName
  const Expr* size = nullptr;             // DeclArray; none when null
  std::vector<FunctionParameter> parameters;  // DeclFunction
};

struct StructDeclarator {
  std::optional<Symbol> name;
  const Declarator* declarator = nullptr;
  const Expr* width = nullptr;  // none when null
};

struct StructDeclaration {
  std::vector<TypeSpecifier> types;
  std::vector<TypeQualifier> qualifiers;
  std::vector<StructDeclarator> declarators;
};

struct Enumerator {
  Symbol name;
  const Expr* value = nullptr;  // none when null
};

struct TypeName {
  std::vector<TypeSpecifier> types;
  std::vector<TypeQualifier> qualifiers;
  const Declarator* declarator = nullptr;
};

// `InitExpression` (expression) or, when `is_list`, `InitList` (items).
struct Init {
  bool is_list = false;
  const Expr* expression = nullptr;
  std::vector<const Init*> items;
};

struct InitDeclarator {
  Symbol name;
  const Declarator* declarator = nullptr;
  const Init* init = nullptr;  // none when null
};

struct Declaration {
  DeclarationSpecifiers specifiers;
  std::vector<InitDeclarator> declarators;
  std::int64_t line = 0;    // of its first token
  std::int64_t column = 0;  // from 0
};

enum class ExprKind : std::uint8_t {
  Identifier, Constant, Subscript, Call, Member, PointerMember,
  PreIncrement, PreDecrement, PostIncrement, PostDecrement, AddressOf, Dereference,
  UnaryMinus, BitwiseNot, LogicalNot, SizeofExpression, SizeofType, Cast,
  Times, Quotient, Remainder, Sum, Difference, ShiftLeft, ShiftRight,
  LessThan, GreaterThan, LessOrEqual, GreaterOrEqual, Equals, NotEquals,
  BitwiseAnd, BitwiseOr, BitwiseXor, LogicalAnd, LogicalOr,
  Conditional,
  Assign, TimesAssign, QuotientAssign, RemainderAssign, SumAssign, DifferenceAssign,
  ShiftLeftAssign, ShiftRightAssign, BitwiseAndAssign, BitwiseXorAssign, BitwiseOrAssign,
  Sequence,
};

// The parts of a call besides its callee: the arguments and the offsets of
// the text between the parentheses.
struct CallParts {
  std::vector<const Expr*> arguments;
  std::int64_t text_begin = 0, text_end = 0;
};

// An expression. Operands are in `a`, `b`, `c` (left to right); `symbol`
// is the name of an Identifier and the member of Member and PointerMember;
// `type` is the type of SizeofType and Cast (whose operand is `a`); a Call
// has its callee in `a` and the rest in `call`. The small members come first
// and share one word; a node takes 56 bytes.
struct Expr {
  ExprKind kind = ExprKind::Identifier;
  bool unsigned_constant = false;  // Constant: written with a "u" suffix
  bool string_literal = false;     // Constant: a string literal (published dialect), value 0
  bool statement_expression = false;  // Constant: a GNU "({ ... })" (published dialect), value 0
  Symbol symbol{};
  std::int64_t value = 0;  // Constant
  const Expr* a = nullptr;
  const Expr* b = nullptr;
  const Expr* c = nullptr;
  const TypeName* type = nullptr;
  const CallParts* call = nullptr;  // Call

  Const constant() const { return Const::integer(value); }
  // The arguments of a Call; none for the other kinds.
  const std::vector<const Expr*>& arguments() const { return call ? call->arguments : no_arguments(); }

 private:
  static const std::vector<const Expr*>& no_arguments() {
    static const std::vector<const Expr*> none;
    return none;
  }
};

struct Label {
  enum class Kind : std::uint8_t { DefaultLabel, NamedLabel, CaseLabel };
  Kind kind = Kind::DefaultLabel;
  Symbol name{};                  // NamedLabel
  const Expr* value = nullptr;    // CaseLabel
};

enum class StmtKind : std::uint8_t {
  EmptyStatement, ContinueStatement, BreakStatement, AssumeStatement, LabeledStatement,
  CompoundStatement, ExpressionStatement, IfStatement, SwitchStatement, WhileStatement,
  DoWhileStatement, ForStatement, GotoStatement, ReturnStatement,
};

// The declarations and statements of a compound statement. The body of a
// function also has `marks`, one more than its statements: the arena's
// position (Arena::position) before each statement was parsed and after the
// last one; the expressions and statements made between two marks are those
// of the statement between them.
struct Block {
  std::vector<const Declaration*> declarations;
  std::vector<const Stmt*> statements;
  std::vector<std::size_t> marks;
};

// A statement. `e1` is the expression of Assume, Expression, Switch and
// Return statements and the condition of If, While and DoWhile; a for loop
// has its initial expression, condition and step in `e1`, `e2`, `e3` (each
// none when null). `s1` is the labelled statement, the then-branch or the
// body, `s2` the else-branch. `name` is the label of a GotoStatement.
// `line` is the line of the statement's first token, `end_line` that of a
// compound statement's closing brace; a compound statement has its
// contents in `block` (none when null: an empty block).
struct Stmt {
  StmtKind kind = StmtKind::EmptyStatement;
  Symbol name{};
  std::int64_t line = 0;
  std::int64_t column = 0;  // from 0
  std::int64_t end_line = 0;
  Label label;
  const Expr* e1 = nullptr;
  const Expr* e2 = nullptr;
  const Expr* e3 = nullptr;
  const Stmt* s1 = nullptr;
  const Stmt* s2 = nullptr;
  const Block* block = nullptr;  // CompoundStatement

  const std::vector<const Declaration*>& declarations() const {
    return block ? block->declarations : empty_block().declarations;
  }
  const std::vector<const Stmt*>& statements() const { return block ? block->statements : empty_block().statements; }

 private:
  static const Block& empty_block() {
    static const Block none;
    return none;
  }
};

struct FunctionDefinition {
  Symbol name;
  std::int64_t line = 0;  // of the declarator's name
  DeclarationSpecifiers specifiers;
  const Declarator* declarator = nullptr;
  const Stmt* body = nullptr;  // a CompoundStatement
};

// `FunctionDefinition` or, when `function` is null, `GlobalDeclaration`.
struct ExternalDeclaration {
  const FunctionDefinition* function = nullptr;
  const Declaration* declaration = nullptr;
};

// Owner of every node of one parse. The nodes sit in page arenas of their
// own, so that the tree's memory goes back to the system as soon as the
// program is freed instead of staying with the heap. Expressions and
// statements, which hold nothing to destroy, have one to themselves, in the
// order in which they are made, so that those of a statement that has been
// compiled can be given back early (`release`).
class Arena {
 public:
  template <class T>
  T* make(T node = T{}) {
    if constexpr (std::is_same_v<T, Expr> || std::is_same_v<T, Stmt>) {
      static_assert(std::is_trivially_destructible_v<T>);
      return new (nodes_.allocate(sizeof(T), alignof(T))) T(std::move(node));
    } else {
      return &store<T>().emplace_back(std::move(node));
    }
  }

  // The position of the next expression or statement made.
  std::size_t position() const { return nodes_.position(); }
  // Gives back the memory of the expressions and statements made between
  // the positions `from` and `to`, which must never be used again.
  void release(std::size_t from, std::size_t to) { nodes_.release(from, to); }

 private:
  template <class T>
  using Store = std::deque<T, ArenaAllocator<T>>;
  template <class T>
  Store<T>& store();
  PageArena nodes_;
  // Before the stores, so that it is destroyed after them.
  PageArena pages_;
  Store<Declarator> declarators_{ArenaAllocator<Declarator>(&pages_)};
  Store<Init> inits_{ArenaAllocator<Init>(&pages_)};
  Store<Declaration> declarations_{ArenaAllocator<Declaration>(&pages_)};
  Store<StructDeclaration> structs_{ArenaAllocator<StructDeclaration>(&pages_)};
  Store<Enumerator> enumerators_{ArenaAllocator<Enumerator>(&pages_)};
  Store<TypeName> type_names_{ArenaAllocator<TypeName>(&pages_)};
  Store<FunctionDefinition> functions_{ArenaAllocator<FunctionDefinition>(&pages_)};
  Store<CallParts> calls_{ArenaAllocator<CallParts>(&pages_)};
  Store<Block> blocks_{ArenaAllocator<Block>(&pages_)};
};

template <> inline Arena::Store<Declarator>& Arena::store<Declarator>() { return declarators_; }
template <> inline Arena::Store<Init>& Arena::store<Init>() { return inits_; }
template <> inline Arena::Store<Declaration>& Arena::store<Declaration>() { return declarations_; }
template <> inline Arena::Store<StructDeclaration>& Arena::store<StructDeclaration>() { return structs_; }
template <> inline Arena::Store<Enumerator>& Arena::store<Enumerator>() { return enumerators_; }
template <> inline Arena::Store<TypeName>& Arena::store<TypeName>() { return type_names_; }
template <> inline Arena::Store<FunctionDefinition>& Arena::store<FunctionDefinition>() { return functions_; }
template <> inline Arena::Store<CallParts>& Arena::store<CallParts>() { return calls_; }
template <> inline Arena::Store<Block>& Arena::store<Block>() { return blocks_; }

// A parsed translation unit: its external declarations in source order and
// the arena that owns their nodes. Moving a program keeps its nodes in place.
struct Program {
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  std::vector<ExternalDeclaration> declarations;
};

}  // namespace tally::c
