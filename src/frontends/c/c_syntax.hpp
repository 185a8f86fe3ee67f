// The syntax tree of the C subset.
//
// Nodes live in the arena of their `Program` and refer to each other by
// plain pointers, so a tree of any depth is built and freed without
// recursion and copying a pointer to a sub-tree costs nothing. A node is
// never changed once built; a pass that rewrites a tree adds new nodes to
// the arena and shares the unchanged ones.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "foundations/constants.hpp"
#include "foundations/symbol.hpp"

namespace tally::c {

struct Expr;
struct Stmt;
struct Declarator;
struct Init;
struct StructDeclaration;
struct Enumerator;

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

// An expression. Operands are in `a`, `b`, `c` (left to right); `symbol`
// is the name of an Identifier and the member of Member and PointerMember;
// `type` is the type of SizeofType and Cast (whose operand is `a`). The
// small members come first and share one word.
struct Expr {
  ExprKind kind = ExprKind::Identifier;
  bool unsigned_constant = false;  // Constant: written with a "u" suffix
  bool string_literal = false;     // Constant: a string literal (published dialect), value 0
  bool statement_expression = false;  // Constant: a GNU "({ ... })" (published dialect), value 0
  Symbol symbol{};
  Const constant{};
  const Expr* a = nullptr;
  const Expr* b = nullptr;
  const Expr* c = nullptr;
  const TypeName* type = nullptr;
  std::vector<const Expr*> arguments;  // Call
  // Call: the offsets of the text between the parentheses.
  std::int64_t text_begin = 0, text_end = 0;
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

// A statement. `e1` is the expression of Assume, Expression, Switch and
// Return statements and the condition of If, While and DoWhile; a for loop
// has its initial expression, condition and step in `e1`, `e2`, `e3` (each
// none when null). `s1` is the labelled statement, the then-branch or the
// body, `s2` the else-branch. `name` is the label of a GotoStatement.
// `line` is the line of the statement's first token, `end_line` that of a
// compound statement's closing brace.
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
  std::vector<const Declaration*> declarations;  // CompoundStatement
  std::vector<const Stmt*> statements;           // CompoundStatement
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

// Owner of every node of one parse.
class Arena {
 public:
  template <class T>
  T* make(T node = T{}) {
    return &store<T>().emplace_back(std::move(node));
  }

 private:
  template <class T>
  std::deque<T>& store();
  std::deque<Expr> exprs_;
  std::deque<Stmt> stmts_;
  std::deque<Declarator> declarators_;
  std::deque<Init> inits_;
  std::deque<Declaration> declarations_;
  std::deque<StructDeclaration> structs_;
  std::deque<Enumerator> enumerators_;
  std::deque<TypeName> type_names_;
  std::deque<FunctionDefinition> functions_;
};

template <> inline std::deque<Expr>& Arena::store<Expr>() { return exprs_; }
template <> inline std::deque<Stmt>& Arena::store<Stmt>() { return stmts_; }
template <> inline std::deque<Declarator>& Arena::store<Declarator>() { return declarators_; }
template <> inline std::deque<Init>& Arena::store<Init>() { return inits_; }
template <> inline std::deque<Declaration>& Arena::store<Declaration>() { return declarations_; }
template <> inline std::deque<StructDeclaration>& Arena::store<StructDeclaration>() { return structs_; }
template <> inline std::deque<Enumerator>& Arena::store<Enumerator>() { return enumerators_; }
template <> inline std::deque<TypeName>& Arena::store<TypeName>() { return type_names_; }
template <> inline std::deque<FunctionDefinition>& Arena::store<FunctionDefinition>() { return functions_; }

// A parsed translation unit: its external declarations in source order and
// the arena that owns their nodes. Moving a program keeps its nodes in place.
struct Program {
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  std::vector<ExternalDeclaration> declarations;
};

}  // namespace tally::c
