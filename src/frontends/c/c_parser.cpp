/*
 * Turns a stream of C tokens into a Program tree by recursive descent, choosing each construct
 * from the current token and at times the one after it. Tokens come from a lexer function handed
 * in by the caller and wait in a small ring until a method consumes them. Nodes are made in the
 * arena of the Program being built, so the tree and its memory are returned together. Control runs
 * from external declarations down through declarators, statements and expressions, with operator
 * precedence driven by a table. A syntax error leaves by exception with the lexer state set to the
 * offending token. The published dialect adds typedef names, declarations between statements and
 * in for headers, and stray semicolons at file level.
 */
#include "frontends/c/c_parser.hpp"

#include <array>
#include <optional>
#include <unordered_map>
#include <utility>

#include "support/depth_guard.hpp"

namespace tally::c {

namespace {

using TK = TokenKind;

// Typedef counts as a storage class, as in the C grammar, which is why is_typedef later searches
// the storage list.
bool is_storage_class(TK k) {
  return k == TK::Typedef || k == TK::Extern || k == TK::Static || k == TK::Auto || k == TK::Register;
}
// Typedef names are not covered, because they reach the parser as plain Identifier tokens and need
// the parser's own table; is_type_specifier joins the two tests.
bool is_type_specifier_word(TK k) {
  switch (k) {
    case TK::Void: case TK::Char: case TK::Short: case TK::Int: case TK::Long: case TK::Float:
    case TK::Double: case TK::Signed: case TK::Unsigned: case TK::Struct: case TK::Union: case TK::Enum:
    case TK::Bool:
      return true;
    default:
      return false;
  }
}
bool is_type_qualifier(TK k) { return k == TK::Const || k == TK::Volatile; }

// Binding strength of the two-operand operators; 0 for other tokens.
int binary_precedence(TK k) {
  // The scale runs from 1 (loosest) to 10 (tightest). The 0 for other tokens lies below the
  // smallest minimum that binary is called with, so such a token ends an operand chain.
  switch (k) {
    case TK::OrOp: return 1;
    case TK::AndOp: return 2;
    case TK::Pipe: return 3;
    case TK::Hat: return 4;
    case TK::Amp: return 5;
    case TK::EqOp: case TK::NeOp: return 6;
    case TK::LtOp: case TK::GtOp: case TK::LeOp: case TK::GeOp: return 7;
    case TK::LeftOp: case TK::RightOp: return 8;
    case TK::Plus: case TK::Minus: return 9;
    case TK::Star: case TK::Slash: case TK::Percent: return 10;
    default: return 0;
  }
}

// Call this with a token whose binary_precedence is not 0. Percent has no case of its own and
// falls to the default, so an unrelated token would also come back as Remainder.
ExprKind binary_kind(TK k) {
  switch (k) {
    case TK::OrOp: return ExprKind::LogicalOr;
    case TK::AndOp: return ExprKind::LogicalAnd;
    case TK::Pipe: return ExprKind::BitwiseOr;
    case TK::Hat: return ExprKind::BitwiseXor;
    case TK::Amp: return ExprKind::BitwiseAnd;
    case TK::EqOp: return ExprKind::Equals;
    case TK::NeOp: return ExprKind::NotEquals;
    case TK::LtOp: return ExprKind::LessThan;
    case TK::GtOp: return ExprKind::GreaterThan;
    case TK::LeOp: return ExprKind::LessOrEqual;
    case TK::GeOp: return ExprKind::GreaterOrEqual;
    case TK::LeftOp: return ExprKind::ShiftLeft;
    case TK::RightOp: return ExprKind::ShiftRight;
    case TK::Plus: return ExprKind::Sum;
    case TK::Minus: return ExprKind::Difference;
    case TK::Star: return ExprKind::Times;
    case TK::Slash: return ExprKind::Quotient;
    default: return ExprKind::Remainder;
  }
}

// An empty result means the token is no assignment operator, and assignment_expression then
// returns what it has read so far.
std::optional<ExprKind> assignment_kind(TK k) {
  switch (k) {
    case TK::Equal: return ExprKind::Assign;
    case TK::MulAssign: return ExprKind::TimesAssign;
    case TK::DivAssign: return ExprKind::QuotientAssign;
    case TK::ModAssign: return ExprKind::RemainderAssign;
    case TK::AddAssign: return ExprKind::SumAssign;
    case TK::SubAssign: return ExprKind::DifferenceAssign;
    case TK::LeftAssign: return ExprKind::ShiftLeftAssign;
    case TK::RightAssign: return ExprKind::ShiftRightAssign;
    case TK::AndAssign: return ExprKind::BitwiseAndAssign;
    case TK::XorAssign: return ExprKind::BitwiseXorAssign;
    case TK::OrAssign: return ExprKind::BitwiseOrAssign;
    default: return std::nullopt;
  }
}

// Which declarators a context accepts: with a name, without one (in a type
// name), or either (in a parameter declaration).
enum class Naming { Named, Abstract, Either };

// An expression, and whether it is a unary_expression of the grammar (the
// only form that may stand left of an assignment operator).
struct Parsed {
  const Expr* e;
  // The test is one of syntax: "1 = x" passes because a constant is a unary expression, while "a +
  // b = x" is refused.
  bool unary;
};

// A parsing method leaves the first token it did not consume as the current one, and its caller
// decides from that token how to go on. One object reads one input, and file() has to run first
// because it sets the arena and the shared name node that the other methods use.
class Parser {
 public:
  // The lexer pointer takes no dialect, so the caller must pass a function that already reads the
  // dialect given here. The state is held by reference and must outlive the parser.
  Parser(Token (*lexer)(LexerState&), LexerState& state, Dialect dialect)
      : lexer_(lexer), state_(state), published_(dialect == Dialect::Published) {}

  Program file() {
    Program p;
    // Both members must be set before the first declaration is read. The arena belongs to the
    // Program that is returned, so the parser merely borrows it.
    arena_ = p.arena.get();
    name_ = arena_->make<Declarator>();
    for (;;) {
      // In the strict dialect a lone ";" is not skipped; it reaches external_declaration, where it
      // starts nothing and is a syntax error.
      if (published_) {
        while (at(TK::Semicolon)) shift();
      }
      // Empty input ends here at once and gives a Program without declarations.
      if (kind() == TK::Eof) break;
      p.declarations.push_back(external_declaration());
    }
    return p;
  }

 private:
  // Positions are kept with the token because the lexer state moves on as soon as another token is
  // read ahead.
  struct Lexed {
    Token token;
    SourcePosition start, end;
  };

  Token (*lexer_)(LexerState&);
  LexerState& state_;
  const bool published_;
  // Published dialect: the names that typedefs declared, with the type
  // specifiers they stand for.
  std::unordered_map<Symbol, std::vector<TypeSpecifier>> typedefs_;
  // The tokens read ahead, at most two (the grammar looks one token past the
  // current one): a ring of two entries from `head_`.
  std::array<Lexed, 2> ahead_{};
  // head_ is the slot of the current token, 0 or 1, and count_ is the number of filled slots, 0 to
  // 2.
  std::size_t head_ = 0, count_ = 0;
  Arena* arena_ = nullptr;
  const Declarator* name_ = nullptr;  // the shared DeclName node

  // ---- tokens ------------------------------------------------------------

  const Token& la(std::size_t k = 0) {
    // Reads until token k is buffered; k must be 0 or 1, since a third entry would overwrite the
    // current token. With head_ 1 and count_ 1, la(1) stores the new token in slot (1 + 1) & 1 = 0
    // and returns that slot. The reference points into the ring, so copy what is needed before
    // shifting and reading on.
    while (count_ <= k) {
      Token t = lexer_(state_);
      ahead_[(head_ + count_) & 1] = Lexed{t, state_.start, state_.end};
      ++count_;
    }
    return ahead_[(head_ + k) & 1].token;
  }
  // The current token with its positions.
  const Lexed& current() {
    // The slot may be empty just after a shift, so it is filled before it is handed out.
    la();
    return ahead_[head_];
  }
  TK kind() { return la().kind; }
  // The line of the current token's first character.
  std::int64_t line() { return current().start.line; }

  // ---- words that open declarations ----------------------------------------

  bool is_typedef_name(std::size_t k = 0) {
    // The kind is tested before the table because a token's id means something for an Identifier
    // alone. The question is asked when the token is used, not when it is read, so a name already
    // waiting in the ring is recognised once its typedef has been recorded.
    return published_ && la(k).kind == TK::Identifier && typedefs_.count(la(k).id) > 0;
  }
  bool is_type_specifier(std::size_t k = 0) { return is_type_specifier_word(la(k).kind) || is_typedef_name(k); }
  // The words that open a type name (a cast or a sizeof of a type).
  bool starts_type_name(std::size_t k = 0) { return is_type_specifier(k) || is_type_qualifier(la(k).kind); }
  // A storage class opens a declaration but not a type name, so "(static" does not begin a cast.
  bool starts_declaration(std::size_t k = 0) { return is_storage_class(la(k).kind) || starts_type_name(k); }
  bool at(TK k) { return kind() == k; }
  void shift() {
    // Makes sure there is a token to drop. On an empty ring the unsigned count_ would wrap below
    // zero.
    la();
    head_ ^= 1;
    --count_;
  }
  // A syntax error at the current token, which becomes the current lexeme.
  [[noreturn]] void error() {
    // Reading ahead may have carried the lexer state one token too far. Its positions are put back
    // to the current token, so that whoever catches the exception finds the right lexeme there.
    state_.start = current().start;
    state_.end = current().end;
    throw SyntaxError();
  }
  void expect(TK k) {
    if (!at(k)) error();
    shift();
  }
  Symbol identifier() {
    if (!at(TK::Identifier)) error();
    // The symbol is copied out before the shift, because its slot in the ring may be refilled
    // afterwards.
    Symbol s = la().id;
    shift();
    return s;
  }

  // ---- nodes -------------------------------------------------------------

  const Expr* node(ExprKind k, const Expr* a = nullptr, const Expr* b = nullptr, const Expr* c = nullptr) {
    // Operands that a kind does not use stay null. Callers that need other fields, such as a
    // symbol or a type, make the Expr themselves.
    Expr* e = arena_->make<Expr>();
    e->kind = k;
    e->a = a;
    e->b = b;
    e->c = c;
    return e;
  }
  // The node gets no line here; statement() supplies it when the node is returned through that
  // method.
  const Stmt* statement_node(StmtKind k) {
    Stmt* s = arena_->make<Stmt>();
    s->kind = k;
    return s;
  }

  // ---- declarations ------------------------------------------------------

  ExternalDeclaration external_declaration() {
    // A declaration and a function definition look alike up to the end of the first declarator, so
    // both are read by the same steps and the token after it decides: "{" starts a body, anything
    // else continues an init-declarator list.
    ExternalDeclaration ext;
    if (starts_declaration()) {
      // The position is taken before the specifiers are consumed, so the declaration is placed at
      // its first word.
      const std::int64_t decl_line = line();
      const std::int64_t decl_column = current().start.column();
      DeclarationSpecifiers specs = declaration_specifiers();
      // Specifiers alone are a full declaration, as in "struct s { int x; };", and give an empty
      // declarator list.
      if (at(TK::Semicolon)) {
        shift();
        ext.declaration = arena_->make<Declaration>(Declaration{std::move(specs), {}, decl_line, decl_column});
        return ext;
      }
      std::int64_t at_line = line();
      auto [name, d] = declarator(Naming::Named);
      if (at(TK::LBrace)) {
        // The name can be dereferenced because a declarator read with Naming::Named either yields
        // a name or throws.
        ext.function = function_definition(*name, std::move(specs), d, at_line);
      } else {
        // The list was begun by this method, so rest_of_declaration cannot know where the
        // declaration started. The node was made non-const there, which makes the cast legal.
        Declaration* decl = const_cast<Declaration*>(rest_of_declaration(std::move(specs), *name, d));
        decl->line = decl_line;
        decl->column = decl_column;
        ext.declaration = decl;
      }
      return ext;
    }
    // Without specifiers just a function definition is accepted, as in "main() { }" or "*f() { }".
    // A bare "x;" fails at the test for "{".
    if (at(TK::Identifier) || at(TK::Star) || at(TK::LPar)) {
      std::int64_t at_line = line();
      auto [name, d] = declarator(Naming::Named);
      if (!at(TK::LBrace)) error();
      ext.function = function_definition(*name, DeclarationSpecifiers{}, d, at_line);
      return ext;
    }
    error();
  }

  const FunctionDefinition* function_definition(Symbol name, DeclarationSpecifiers specs, const Declarator* d,
                                                std::int64_t at_line) {
    FunctionDefinition* f = arena_->make<FunctionDefinition>();
    f->name = name;
    f->line = at_line;
    f->specifiers = std::move(specs);
    f->declarator = d;
    // Statement marks are asked for in the strict dialect, and for the outermost block of the
    // body; nested blocks come through statement() and record none.
    f->body = compound_statement(!published_);
    return f;
  }

  // Used inside blocks and for headers. A function body cannot follow here, since
  // rest_of_declaration insists on "," or ";" after a declarator.
  const Declaration* declaration() {
    std::int64_t at_line = line();
    std::int64_t at_column = current().start.column();
    DeclarationSpecifiers specs = declaration_specifiers();
    if (at(TK::Semicolon)) {
      shift();
      return arena_->make<Declaration>(Declaration{std::move(specs), {}, at_line, at_column});
    }
    auto [name, d] = declarator(Naming::Named);
    Declaration* decl = const_cast<Declaration*>(rest_of_declaration(std::move(specs), *name, d));
    decl->line = at_line;
    decl->column = at_column;
    return decl;
  }

  // The init-declarator list from its first declarator on, and the ";".
  const Declaration* rest_of_declaration(DeclarationSpecifiers specs, Symbol name, const Declarator* d) {
    Declaration* decl = arena_->make<Declaration>();
    decl->specifiers = std::move(specs);
    for (;;) {
      // On the first pass the name and declarator come from the caller, who had to read them to
      // rule out a function definition; later passes read their own after the comma.
      InitDeclarator id{name, d, nullptr};
      if (at(TK::Equal)) {
        shift();
        id.init = initializer();
      }
      decl->declarators.push_back(id);
      // Recorded after each declarator, so "typedef int A, B;" enters both names and the next
      // declaration can use them. The stored specifiers are already expanded if they came from
      // another typedef, so one lookup is enough.
      if (published_ && is_typedef(decl->specifiers)) typedefs_[name] = decl->specifiers.types;
      if (!at(TK::Comma)) break;
      shift();
      auto [n, dd] = declarator(Naming::Named);
      name = *n;
      d = dd;
    }
    expect(TK::Semicolon);
    return decl;
  }

  static bool is_typedef(const DeclarationSpecifiers& specs) {
    for (StorageClass c : specs.storage) {
      if (c == StorageClass::Typedef) return true;
    }
    return false;
  }

  // A typedef name stands for its type specifiers, but only where no type
  // specifier came before it (so "typedef int T; unsigned T;" declares T).
  void type_specifiers_into(std::vector<TypeSpecifier>& types) {
    if (is_typedef_name() && types.empty()) {
      // The table entry is found before the shift, while the name is still the current token. The
      // reference stays good because shifting does not touch the table.
      const std::vector<TypeSpecifier>& named = typedefs_.at(la().id);
      shift();
      types.insert(types.end(), named.begin(), named.end());
      // Leaving the list empty would also let a following typedef name be taken as a further
      // specifier instead of the declared name.
      if (types.empty()) types.push_back(TypeSpecifier{});  // a typedef of a typedef of nothing: int
      return;
    }
    types.push_back(type_specifier());
  }
  bool is_specifier_here(const std::vector<TypeSpecifier>& types) {
    // This must accept the same tokens as type_specifiers_into. If it let through another one,
    // type_specifier would treat it as "enum". With T a typedef, "T T;" takes the first T as the
    // type; the list is then no longer empty, so the second T is left for the declarator.
    return is_type_specifier_word(kind()) || (types.empty() && is_typedef_name());
  }

  DeclarationSpecifiers declaration_specifiers() {
    // Words are collected in source order and their combination is not checked: "unsigned long
    // long" becomes three entries. The result may be empty, so callers that require a specifier
    // test starts_declaration first.
    DeclarationSpecifiers specs;
    for (;;) {
      TK k = kind();
      if (is_storage_class(k)) {
        specs.storage.push_back(storage_class(k));
        shift();
      } else if (is_type_qualifier(k)) {
        specs.qualifiers.push_back(qualifier(k));
        shift();
      } else if (is_specifier_here(specs.types)) {
        type_specifiers_into(specs.types);
      } else {
        return specs;
      }
    }
  }

  // Meant for tokens that passed is_storage_class; whatever is not listed becomes Register.
  static StorageClass storage_class(TK k) {
    switch (k) {
      case TK::Typedef: return StorageClass::Typedef;
      case TK::Extern: return StorageClass::Extern;
      case TK::Static: return StorageClass::Static;
      case TK::Auto: return StorageClass::Auto;
      default: return StorageClass::Register;
    }
  }
  static TypeQualifier qualifier(TK k) {
    return k == TK::Const ? TypeQualifier::ConstQualifier : TypeQualifier::VolatileQualifier;
  }

  // One or more type specifiers and qualifiers, in any order.
  void specifier_qualifier_list(std::vector<TypeSpecifier>& types, std::vector<TypeQualifier>& quals) {
    // A single qualifier is enough, so "const" alone is accepted and leaves the type list empty.
    // Storage classes are not part of this list and end it.
    if (!starts_type_name()) error();
    for (;;) {
      if (is_type_qualifier(kind())) {
        quals.push_back(qualifier(kind()));
        shift();
      } else if (is_specifier_here(types)) {
        type_specifiers_into(types);
      } else {
        return;
      }
    }
  }

  TypeSpecifier type_specifier() {
    // Struct members and enumerator values can lead back into this method, so each nested level
    // holds a guard of its own until it returns.
    DepthGuard guard;
    using K = TypeSpecifier::Kind;
    TypeSpecifier ts;
    TK k = kind();
    // One-word types break out to the shared shift at the end. Struct, union and enum consume
    // their own tokens and return directly; shifting again would lose the token after them.
    switch (k) {
      case TK::Void: ts.kind = K::Void; break;
      case TK::Char: ts.kind = K::Char; break;
      case TK::Short: ts.kind = K::Short; break;
      case TK::Int: ts.kind = K::Int; break;
      case TK::Long: ts.kind = K::Long; break;
      case TK::Float: ts.kind = K::Float; break;
      case TK::Double: ts.kind = K::Double; break;
      case TK::Signed: ts.kind = K::Signed; break;
      case TK::Unsigned: ts.kind = K::Unsigned; break;
      case TK::Bool: ts.kind = K::Bool; break;
      case TK::Struct: case TK::Union: {
        ts.kind = k == TK::Struct ? K::StructSpecifier : K::UnionSpecifier;
        shift();
        if (at(TK::Identifier)) ts.tag = identifier();
        if (at(TK::LBrace)) {
          shift();
          ts.has_body = true;
          // The first member is read without looking for "}", so an empty body is a syntax error.
          do {
            ts.members.push_back(struct_declaration());
          } while (!at(TK::RBrace));
          shift();
        } else if (!ts.tag) {
          // Either a tag or a body is needed: "struct s" and "struct { int x; }" pass, a lone
          // "struct" does not.
          error();
        }
        return ts;
      }
      default: {  // enum
        ts.kind = K::EnumSpecifier;
        shift();
        if (at(TK::Identifier)) ts.tag = identifier();
        if (at(TK::LBrace)) {
          shift();
          ts.has_body = true;
          for (;;) {
            Enumerator* en = arena_->make<Enumerator>();
            // A name is required after every comma, so an enumerator list, unlike an initializer
            // list, may not end with one.
            en->name = identifier();
            if (at(TK::Equal)) {
              shift();
              // A conditional expression stops at a comma, which leaves the comma to separate
              // enumerators.
              en->value = conditional_expression();
            }
            ts.enumerators.push_back(en);
            if (!at(TK::Comma)) break;
            shift();
          }
          expect(TK::RBrace);
        } else if (!ts.tag) {
          error();
        }
        return ts;
      }
    }
    shift();
    return ts;
  }

  const StructDeclaration* struct_declaration() {
    StructDeclaration* sd = arena_->make<StructDeclaration>();
    specifier_qualifier_list(sd->types, sd->qualifiers);
    for (;;) {
      StructDeclarator member;
      // An unnamed bit field such as "int : 3;" has no name and uses the shared name node as its
      // declarator. A member with neither a declarator nor a width is a syntax error.
      if (at(TK::Colon)) {
        shift();
        member.declarator = name_;
        member.width = conditional_expression();
      } else {
        auto [n, d] = declarator(Naming::Named);
        member.name = n;
        member.declarator = d;
        if (at(TK::Colon)) {
          shift();
          member.width = conditional_expression();
        }
      }
      sd->declarators.push_back(member);
      if (!at(TK::Comma)) break;
      shift();
    }
    expect(TK::Semicolon);
    return sd;
  }

  bool starts_declarator(Naming naming) {
    TK k = kind();
    // "[" can open a declarator just where the name may be absent, and an identifier just where a
    // name is allowed.
    switch (naming) {
      case Naming::Named: return k == TK::Identifier || k == TK::Star || k == TK::LPar;
      case Naming::Abstract: return k == TK::Star || k == TK::LPar || k == TK::LSquare;
      default: return k == TK::Identifier || k == TK::Star || k == TK::LPar || k == TK::LSquare;
    }
  }

  const Declarator* make_declarator(Declarator::Kind k, const Declarator* inner) {
    Declarator* d = arena_->make<Declarator>();
    d->kind = k;
    d->inner = inner;
    return d;
  }

  // A declarator and the name it declares (none for an abstract one).
  std::pair<std::optional<Symbol>, const Declarator*> declarator(Naming naming) {
    // The node nearest the name is the innermost one. "*a[3]" becomes a pointer node around an
    // array node around the name, since the recursion after "*" takes the suffix first; "(*p)[3]"
    // becomes an array node around a pointer node, since the parentheses end the inner call before
    // the suffix is seen.
    DepthGuard guard;
    if (at(TK::Star)) {
      shift();
      std::vector<TypeQualifier> quals;
      // Qualifiers after a "*" belong to that pointer: in "* const p" the pointer is const, not
      // what it points to.
      while (is_type_qualifier(kind())) {
        quals.push_back(qualifier(kind()));
        shift();
      }
      std::optional<Symbol> name;
      const Declarator* inner = name_;
      // A nameless pointer may end right here, as in the type name "int *", and then wraps the
      // shared name node. Where a name is required, something has to follow.
      if (starts_declarator(naming)) {
        std::tie(name, inner) = declarator(naming);
      } else if (naming == Naming::Named) {
        error();
      }
      Declarator* d = arena_->make<Declarator>();
      d->kind = Declarator::Kind::DeclPointer;
      d->qualifiers = std::move(quals);
      d->inner = inner;
      return {name, d};
    }
    std::optional<Symbol> name;
    const Declarator* d = nullptr;
    if (at(TK::Identifier) && naming != Naming::Abstract) {
      name = identifier();
      d = name_;
    } else if (at(TK::LPar)) {
      shift();
      // Where the name may be missing, "(" can open a parameter list or a group. "()" or a word
      // that starts a declaration means parameters, so the type name "int (int)" is a function;
      // "(*)" is a group.
      if (naming != Naming::Named && (at(TK::RPar) || starts_declaration())) {
        d = function_suffix(name_);
      } else {
        std::tie(name, d) = declarator(naming);
        expect(TK::RPar);
      }
    } else if (at(TK::LSquare) && naming != Naming::Named) {
      d = array_suffix(name_);
    } else {
      error();
    }
    // Suffixes wrap from left to right: "a[2][3]" gives the array of size 3 around the array of
    // size 2 around the name.
    for (;;) {
      if (at(TK::LSquare)) {
        d = array_suffix(d);
      } else if (at(TK::LPar)) {
        shift();
        d = function_suffix(d);
      } else {
        return {name, d};
      }
    }
  }

  // "[" [size] "]" around `inner`, from the "[".
  const Declarator* array_suffix(const Declarator* inner) {
    shift();
    Declarator* d = arena_->make<Declarator>();
    d->kind = Declarator::Kind::DeclArray;
    d->inner = inner;
    // For "[]" the size is left as the new node has it.
    if (!at(TK::RSquare)) d->size = conditional_expression();
    expect(TK::RSquare);
    return d;
  }

  // [parameters] ")" around `inner`, just after the "(".
  const Declarator* function_suffix(const Declarator* inner) {
    Declarator* d = arena_->make<Declarator>();
    d->kind = Declarator::Kind::DeclFunction;
    d->inner = inner;
    // "()" leaves the parameters unset, whereas "(void)" stores one parameter with the specifier
    // void, so the two remain distinguishable.
    if (!at(TK::RPar)) d->parameters = parameter_type_list();
    expect(TK::RPar);
    return d;
  }

  std::vector<FunctionParameter> parameter_type_list() {
    std::vector<FunctionParameter> params;
    params.push_back(parameter_declaration());
    while (at(TK::Comma)) {
      shift();
      // An ellipsis is accepted after a comma and must come last, because the caller expects ")"
      // next. "(...)" on its own fails in parameter_declaration.
      if (at(TK::Ellipsis)) {
        shift();
        FunctionParameter p;
        p.ellipsis = true;
        params.push_back(std::move(p));
        break;
      }
      params.push_back(parameter_declaration());
    }
    return params;
  }

  FunctionParameter parameter_declaration() {
    if (!starts_declaration()) error();
    FunctionParameter p;
    p.parameter.specifiers = declaration_specifiers();
    // A parameter without a declarator, as in "f(int)", keeps the shared name node and no name.
    p.parameter.declarator = name_;
    if (starts_declarator(Naming::Either)) {
      std::tie(p.parameter.name, p.parameter.declarator) = declarator(Naming::Either);
    }
    return p;
  }

  const TypeName* type_name() {
    TypeName* t = arena_->make<TypeName>();
    specifier_qualifier_list(t->types, t->qualifiers);
    t->declarator = name_;
    // An abstract declarator declares nothing, so the name half of the pair is dropped.
    if (starts_declarator(Naming::Abstract)) t->declarator = declarator(Naming::Abstract).second;
    return t;
  }

  const Init* initializer() {
    DepthGuard guard;
    Init* init = arena_->make<Init>();
    if (!at(TK::LBrace)) {
      // An assignment expression stops at a comma, so in "{1, 2}" the comma separates items and
      // does not become a Sequence.
      init->expression = assignment_expression();
      return init;
    }
    shift();
    init->is_list = true;
    init->items.push_back(initializer());
    while (at(TK::Comma)) {
      shift();
      // One trailing comma is allowed, as in "{1, 2,}". "{}" is refused because the first item is
      // read unconditionally.
      if (at(TK::RBrace)) break;
      init->items.push_back(initializer());
    }
    expect(TK::RBrace);
    return init;
  }

  // ---- statements --------------------------------------------------------

  // A declaration may start here: in a statement position a typedef name
  // followed by ":" is a label, not a declaration.
  bool declaration_here() { return starts_declaration() && !(is_typedef_name() && la(1).kind == TK::Colon); }

  // With `marked`, the block records where each of its statements starts
  // among the nodes and where the last one ends (Block::marks).
  const Stmt* compound_statement(bool marked = false) {
    std::int64_t at_line = line();
    expect(TK::LBrace);
    Stmt* s = arena_->make<Stmt>();
    s->kind = StmtKind::CompoundStatement;
    s->line = at_line;
    Stmt* block = s;
    Block* contents = nullptr;
    // The contents of `block`, made when it gets its first item.
    auto items = [&]() -> Block& {
      // An empty block never gets a Block. The lambda captures by reference, so once the loop
      // below changes `block` and `contents`, later items go to the new block.
      if (!contents) {
        contents = arena_->make<Block>();
        block->block = contents;
      }
      return *contents;
    };
    while (declaration_here()) items().declarations.push_back(declaration());
    while (!at(TK::RBrace)) {
      // In the strict dialect a declaration after a statement is passed to statement(), which
      // rejects it as an expression.
      if (published_ && declaration_here()) {
        // The rest of the block is a block of its own that starts with the
        // declaration.
        Stmt* rest = arena_->make<Stmt>();
        // Nesting keeps declarations ahead of statements within each block: "{ a; int x; b; int y;
        // c; }" is stored as { a; { int x; b; { int y; c; } } }. The single "}" of the source
        // closes the whole chain.
        rest->kind = StmtKind::CompoundStatement;
        rest->line = line();
        items().statements.push_back(rest);
        block = rest;
        contents = nullptr;
        while (declaration_here()) items().declarations.push_back(declaration());
        continue;
      }
      // The Block is made before the position is read, so the first mark lies after it. With the
      // closing mark added below, three statements give four marks, and statement i lies between
      // marks i and i + 1.
      if (marked) items().marks.push_back(arena_->position());
      items().statements.push_back(statement());
    }
    if (marked && contents) contents->marks.push_back(arena_->position());
    std::int64_t end = line();
    // Walks from the outermost block through the last statements to the innermost one, giving them
    // the line of the shared "}". Nothing is appended to a block once its rest has been split off,
    // so back() is the next block of the chain.
    for (Stmt* b = s;; b = const_cast<Stmt*>(b->statements().back())) {
      b->end_line = end;
      if (b == block) break;
    }
    shift();
    return s;
  }

  void parenthesised(Stmt* s) {
    expect(TK::LPar);
    // The condition goes to e1, for if, switch, while, do and assume alike.
    s->e1 = expression();
    expect(TK::RPar);
  }

  // ";" (none) or an expression and ";".
  const Expr* optional_expression_statement() {
    if (at(TK::Semicolon)) {
      shift();
      // A null result records the absence, as for "return;" or the empty parts of "for (;;)".
      return nullptr;
    }
    const Expr* e = expression();
    expect(TK::Semicolon);
    return e;
  }

  const Stmt* statement() {
    DepthGuard guard;
    std::int64_t at_line = line();
    std::int64_t at_column = current().start.column();
    const Stmt* s = unplaced_statement();
    // Blocks and for statements have set their own line and are left as they are; the others get
    // the position of their first token, saved before it was consumed.
    if (s->line == 0) {
      const_cast<Stmt*>(s)->line = at_line;
      const_cast<Stmt*>(s)->column = at_column;
    }
    return s;
  }

  const Stmt* unplaced_statement() {
    switch (kind()) {
      case TK::Identifier:
        // A second token is needed to tell the label "x:" from an expression such as "x = 1". A
        // statement must follow the label, so "end: }" is a syntax error.
        if (la(1).kind == TK::Colon) {
          Stmt* s = arena_->make<Stmt>();
          s->kind = StmtKind::LabeledStatement;
          s->label.kind = Label::Kind::NamedLabel;
          s->label.name = identifier();
          shift();
          s->s1 = statement();
          return s;
        }
        break;
      case TK::Case: {
        shift();
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::LabeledStatement;
        s->label.kind = Label::Kind::CaseLabel;
        // A conditional expression takes the ":" that belongs to its own "?", so the next one ends
        // the label.
        s->label.value = conditional_expression();
        expect(TK::Colon);
        s->s1 = statement();
        return s;
      }
      case TK::Default: {
        shift();
        expect(TK::Colon);
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::LabeledStatement;
        s->label.kind = Label::Kind::DefaultLabel;
        s->s1 = statement();
        return s;
      }
      case TK::LBrace:
        return compound_statement();
      case TK::Semicolon:
        shift();
        return statement_node(StmtKind::EmptyStatement);
      case TK::If: {
        shift();
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::IfStatement;
        parenthesised(s);
        s->s1 = statement();
        // The inner statement() call has already taken an "else" it could use, so an "else" goes
        // to the nearest "if".
        if (at(TK::Else)) {
          shift();
          s->s2 = statement();
        } else {
          // s2 is filled even without an "else", so an if statement has two branches. This node
          // does not pass through statement() and gets no position.
          s->s2 = statement_node(StmtKind::EmptyStatement);
        }
        return s;
      }
      case TK::Switch: case TK::While: {
        Stmt* s = arena_->make<Stmt>();
        // The kind is chosen before the shift, while the keyword is still the current token.
        s->kind = at(TK::Switch) ? StmtKind::SwitchStatement : StmtKind::WhileStatement;
        shift();
        parenthesised(s);
        s->s1 = statement();
        return s;
      }
      case TK::Do: {
        shift();
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::DoWhileStatement;
        s->s1 = statement();
        expect(TK::While);
        parenthesised(s);
        expect(TK::Semicolon);
        return s;
      }
      case TK::For: {
        std::int64_t at_line = line();
        shift();
        expect(TK::LPar);
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::ForStatement;
        // Set here because in the published form below the loop is put into a block without
        // passing through statement().
        s->line = at_line;
        if (published_ && declaration_here()) {
          // for (int i = 0; ...) body: { int i = 0; for (; ...) body }
          Stmt* block = arena_->make<Stmt>();
          block->kind = StmtKind::CompoundStatement;
          block->line = at_line;
          Block* contents = arena_->make<Block>();
          block->block = contents;
          // declaration() consumes the first ";" too, so reading goes on with the condition, and
          // e1 of the loop stays unset. The surrounding block holds the loop variable.
          contents->declarations.push_back(declaration());
          s->e2 = at(TK::Semicolon) ? nullptr : expression();
          expect(TK::Semicolon);
          if (!at(TK::RPar)) s->e3 = expression();
          expect(TK::RPar);
          s->s1 = statement();
          contents->statements.push_back(s);
          block->end_line = at_line;
          return block;
        }
        // The first two parts end with ";" and can share the helper; the third ends at ")" and is
        // read separately.
        s->e1 = optional_expression_statement();
        s->e2 = optional_expression_statement();
        if (!at(TK::RPar)) s->e3 = expression();
        expect(TK::RPar);
        s->s1 = statement();
        return s;
      }
      case TK::Goto: {
        shift();
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::GotoStatement;
        s->name = identifier();
        expect(TK::Semicolon);
        return s;
      }
      case TK::Continue: case TK::Break: {
        StmtKind k = at(TK::Continue) ? StmtKind::ContinueStatement : StmtKind::BreakStatement;
        shift();
        expect(TK::Semicolon);
        return statement_node(k);
      }
      case TK::Return: {
        shift();
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::ReturnStatement;
        s->e1 = optional_expression_statement();
        return s;
      }
      case TK::Assume: {
        shift();
        Stmt* s = arena_->make<Stmt>();
        s->kind = StmtKind::AssumeStatement;
        parenthesised(s);
        expect(TK::Semicolon);
        return s;
      }
      default:
        break;
    }
    // Reached by tokens without a case above and by an identifier not followed by ":". A token
    // that cannot start an expression is rejected in primary.
    Stmt* s = arena_->make<Stmt>();
    s->kind = StmtKind::ExpressionStatement;
    s->e1 = expression();
    expect(TK::Semicolon);
    return s;
  }

  // ---- expressions -------------------------------------------------------

  const Expr* expression() {
    const Expr* e = assignment_expression();
    // Groups to the left: "a, b, c" is Sequence(Sequence(a, b), c).
    while (at(TK::Comma)) {
      shift();
      const Expr* r = assignment_expression();
      e = node(ExprKind::Sequence, e, r);
    }
    return e;
  }

  const Expr* assignment_expression() {
    DepthGuard guard;
    // The left side is read as a conditional before it is known whether an assignment follows,
    // which avoids backtracking. For "a + b = c" the flag is false, and the error is placed at the
    // "=". The right side recurses, so "a = b = c" is Assign(a, Assign(b, c)).
    Parsed left = conditional();
    std::optional<ExprKind> op = assignment_kind(kind());
    if (!op) return left.e;
    if (!left.unary) error();
    shift();
    const Expr* right = assignment_expression();
    return node(*op, left.e, right);
  }

  // Used where a comma or an assignment must not be swallowed: array sizes, bit-field widths,
  // enumerator values and case labels.
  const Expr* conditional_expression() {
    DepthGuard guard;
    return conditional().e;
  }

  Parsed conditional() {
    Parsed cond = binary(1);
    if (!at(TK::Question)) return cond;
    shift();
    // The middle part stands between "?" and ":" and may hold commas and assignments. The last
    // part recurses, so "a ? b : c ? d : e" groups to the right.
    const Expr* then = expression();
    expect(TK::Colon);
    const Expr* otherwise = conditional_expression();
    return {node(ExprKind::Conditional, cond.e, then, otherwise), false};
  }

  // Operators binding at least as tightly as `min`, grouping to the left.
  Parsed binary(int min) {
    Parsed left = cast();
    for (;;) {
      int p = binary_precedence(kind());
      if (p == 0 || p < min) return left;
      ExprKind k = binary_kind(kind());
      shift();
      // Asking for p + 1 makes equal operators group to the left: in "a - b - c" the right side is
      // read with minimum 10, stops at the second minus (9), and the loop then builds (a - b) - c.
      // In "a + b * c" the star (10) is strong enough and joins the right side. The rising minimum
      // also bounds this recursion.
      const Expr* right = binary(p + 1).e;
      left = {node(k, left.e, right), false};
    }
  }

  Parsed cast() {
    // The token after "(" separates a cast from a parenthesised expression. A cast is not marked
    // unary, so "(int)x = 1" is refused.
    if (at(TK::LPar) && starts_type_name(1)) {
      shift();
      const TypeName* t = type_name();
      expect(TK::RPar);
      DepthGuard guard;
      Expr* e = arena_->make<Expr>();
      e->kind = ExprKind::Cast;
      e->type = t;
      e->a = cast().e;
      return {e, false};
    }
    return unary();
  }

  Parsed unary() {
    ExprKind k;
    switch (kind()) {
      case TK::IncOp: case TK::DecOp: {
        k = at(TK::IncOp) ? ExprKind::PreIncrement : ExprKind::PreDecrement;
        shift();
        DepthGuard guard;
        // The operand of "++" and "--" is a unary expression, not a cast, so "++(int)x" is a
        // syntax error; the operators that reach the end of this method do accept a cast.
        return {node(k, unary().e), true};
      }
      case TK::Amp: k = ExprKind::AddressOf; break;
      case TK::Star: k = ExprKind::Dereference; break;
      case TK::Minus: k = ExprKind::UnaryMinus; break;
      case TK::Tilde: k = ExprKind::BitwiseNot; break;
      case TK::Exclamation: k = ExprKind::LogicalNot; break;
      case TK::Plus: {
        // A unary plus builds nothing.
        shift();
        DepthGuard guard;
        return {cast().e, true};
      }
      case TK::Sizeof: {
        shift();
        // Returns right after the ")", so in "sizeof(int) * p" the star is left for binary and
        // means multiplication.
        if (at(TK::LPar) && starts_type_name(1)) {
          shift();
          Expr* e = arena_->make<Expr>();
          e->kind = ExprKind::SizeofType;
          e->type = type_name();
          expect(TK::RPar);
          return {e, true};
        }
        DepthGuard guard;
        return {node(ExprKind::SizeofExpression, unary().e), true};
      }
      default:
        return {postfix(), true};
    }
    shift();
    DepthGuard guard;
    return {node(k, cast().e), true};
  }

  const Expr* postfix() {
    // Suffixes are applied in a loop, each wrapping what was read before: "a[i].f" is
    // Member(Subscript(a, i), f).
    const Expr* e = primary();
    for (;;) {
      switch (kind()) {
        case TK::LSquare: {
          shift();
          const Expr* index = expression();
          expect(TK::RSquare);
          e = node(ExprKind::Subscript, e, index);
          break;
        }
        case TK::LPar: {
          Expr* call = arena_->make<Expr>();
          CallParts* parts = arena_->make<CallParts>();
          // Together with text_end this marks the source text between the parentheses, taken from
          // the end of "(" and the start of ")". Both must be read before the shift that drops the
          // token in question.
          parts->text_begin = current().end.cnum;
          shift();
          call->kind = ExprKind::Call;
          call->a = e;
          call->call = parts;
          if (!at(TK::RPar)) {
            parts->arguments.push_back(assignment_expression());
            while (at(TK::Comma)) {
              shift();
              parts->arguments.push_back(assignment_expression());
            }
          }
          // Tested by hand instead of with expect, which would consume the ")" before its position
          // could be saved.
          if (!at(TK::RPar)) error();
          parts->text_end = current().start.cnum;
          shift();
          e = call;
          break;
        }
        case TK::Dot: case TK::PtrOp: {
          ExprKind k = at(TK::Dot) ? ExprKind::Member : ExprKind::PointerMember;
          shift();
          Expr* m = arena_->make<Expr>();
          m->kind = k;
          m->a = e;
          m->symbol = identifier();
          e = m;
          break;
        }
        case TK::IncOp:
          shift();
          e = node(ExprKind::PostIncrement, e);
          break;
        case TK::DecOp:
          shift();
          e = node(ExprKind::PostDecrement, e);
          break;
        default:
          return e;
      }
    }
  }

  const Expr* primary() {
    switch (kind()) {
      case TK::Identifier: {
        Expr* e = arena_->make<Expr>();
        e->kind = ExprKind::Identifier;
        e->symbol = identifier();
        return e;
      }
      case TK::Constant: {
        Expr* e = arena_->make<Expr>();
        e->kind = ExprKind::Constant;
        // The type of the constant is not decided here; the value and the suffix flag are passed
        // on. Both are copied before the shift.
        e->value = la().value;
        e->unsigned_constant = la().unsigned_suffix;
        shift();
        return e;
      }
      case TK::LPar: {
        shift();
        if (published_ && at(TK::LBrace)) {
          // A statement expression of GNU C: read, and rejected if used.
          compound_statement();
          expect(TK::RPar);
          Expr* e = arena_->make<Expr>();
          e->kind = ExprKind::Constant;
          e->value = 0;
          // The flag is what separates this node from a genuine constant 0, since the statements
          // read are not attached to the tree.
          e->statement_expression = true;
          return e;
        }
        // Parentheses leave no node of their own; the grouping survives in the shape of the tree.
        // The result counts as a unary expression, so "(a) = 1" is accepted.
        const Expr* e = expression();
        expect(TK::RPar);
        return e;
      }
      case TK::StringLiteral: {
        while (at(TK::StringLiteral)) shift();
        // Adjacent literals such as "a" "b" are joined into one node. Their text is not kept, just
        // the flag that tells the node from a real 0.
        Expr* e = arena_->make<Expr>();
        e->kind = ExprKind::Constant;
        e->value = 0;
        e->string_literal = true;
        return e;
      }
      default:
        error();
    }
  }
};

}  // namespace

Program parse_program(Token (*lexer)(LexerState&), LexerState& state, Dialect dialect) {
  // The parser lives for this one call, while the returned Program carries the arena with its
  // nodes. Exceptions from the lexer or the parser pass straight through to the caller.
  return Parser(lexer, state, dialect).file();
}

}  // namespace tally::c
