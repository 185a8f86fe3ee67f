#include "frontends/c/c_published.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "frontends/c/c_parser.hpp"
#include "frontends/c/c_scopes.hpp"
#include "frontends/c/c_translate.hpp"
#include "support/depth_guard.hpp"
#include "support/read_file.hpp"

namespace tally::c {

IntRange range_of(const IntType& t) {
  if (t.is_bool) return IntRange{0, 1, true};
  if (t.bits >= 64) {
    if (t.is_signed) return IntRange{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    return IntRange{0, std::numeric_limits<std::int64_t>::max(), false};
  }
  std::int64_t m = std::int64_t{1} << t.bits;
  if (t.is_signed) return IntRange{-(m / 2), m / 2 - 1, true};
  return IntRange{0, m - 1, true};
}

std::string type_name(const IntType& t) {
  if (t.is_bool) return "_Bool";
  std::string base = t.bits == 8 ? "char" : t.bits == 16 ? "short" : t.bits == 32 ? "int" : "long";
  return t.is_signed ? base : "unsigned " + base;
}

namespace {

using K = ExprKind;

constexpr IntType kInt{32, true, false};
constexpr IntType kLong{64, true, false};
constexpr IntType kUInt{32, false, false};
constexpr IntType kULong{64, false, false};
constexpr IntType kBool{1, false, true};

// Whether every value of `a` is a value of `b`.
bool fits(const IntType& a, const IntType& b) {
  IntRange x = range_of(a), y = range_of(b);
  if (x.lower < y.lower) return false;
  if (!y.has_upper) return true;
  return x.has_upper && x.upper <= y.upper;
}

// The type of an expression after the integer promotions.
IntType promoted(const IntType& t) { return t.bits < 32 || t.is_bool ? kInt : t; }

// The common type of two promoted operands (the usual arithmetic
// conversions).
IntType common(IntType a, IntType b) {
  a = promoted(a);
  b = promoted(b);
  if (a == b) return a;
  if (a.is_signed == b.is_signed) return a.bits >= b.bits ? a : b;
  const IntType& u = a.is_signed ? b : a;
  const IntType& s = a.is_signed ? a : b;
  if (u.bits >= s.bits) return u;
  return s;  // a 64-bit signed type holds every 32-bit unsigned value
}

// An expression of the analysis's language with its C type. `exact`: the
// expression's value is the C value (in the type's range); otherwise it is
// only congruent to it modulo 2^bits (unsigned arithmetic not yet wrapped).
struct Lowered {
  Expression e;
  IntType type = kInt;
  bool exact = true;
  std::optional<std::int64_t> value;  // a constant
};

struct ScalarType {
  IntType type;
  std::string unsupported;  // the type's name when it is not an integer type
};

ScalarType type_of(const std::vector<TypeSpecifier>& types) {
  int longs = 0;
  bool is_unsigned = false, is_char = false, is_short = false, is_bool = false;
  for (const TypeSpecifier& t : types) {
    using TK = TypeSpecifier::Kind;
    switch (t.kind) {
      case TK::Void: return ScalarType{kInt, "void"};
      case TK::Float: return ScalarType{kInt, "float"};
      case TK::Double: return ScalarType{kInt, "double"};
      case TK::StructSpecifier: return ScalarType{kInt, "struct"};
      case TK::UnionSpecifier: return ScalarType{kInt, "union"};
      case TK::Char: is_char = true; break;
      case TK::Short: is_short = true; break;
      case TK::Long: ++longs; break;
      case TK::Unsigned: is_unsigned = true; break;
      case TK::Bool: is_bool = true; break;
      case TK::Int: case TK::Signed: case TK::EnumSpecifier: break;
    }
  }
  if (is_bool) return ScalarType{kBool, ""};
  int bits = is_char ? 8 : is_short ? 16 : longs > 0 ? 64 : 32;
  return ScalarType{IntType{bits, !is_unsigned, false}, ""};
}

// The kinds of __VERIFIER_nondet_KIND.
std::optional<ScalarType> nondet_type(std::string_view kind) {
  static const std::pair<std::string_view, IntType> kinds[] = {
      {"int", kInt},        {"uint", kUInt},       {"unsigned", kUInt},  {"unsigned_int", kUInt},
      {"long", kLong},      {"ulong", kULong},     {"longlong", kLong},  {"ulonglong", kULong},
      {"unsigned_long", kULong}, {"char", {8, true, false}}, {"uchar", {8, false, false}},
      {"unsigned_char", {8, false, false}}, {"short", {16, true, false}}, {"ushort", {16, false, false}},
      {"unsigned_short", {16, false, false}}, {"bool", kBool}, {"_Bool", kBool}, {"size_t", kULong},
      {"u8", {8, false, false}}, {"u16", {16, false, false}}, {"u32", kUInt}, {"u64", kULong},
      {"s8", {8, true, false}}, {"s16", {16, true, false}}, {"s32", kInt}, {"s64", kLong},
      {"int8_t", {8, true, false}}, {"int16_t", {16, true, false}}, {"int32_t", kInt}, {"int64_t", kLong},
      {"uint8_t", {8, false, false}}, {"uint16_t", {16, false, false}}, {"uint32_t", kUInt},
      {"uint64_t", kULong},
  };
  for (const auto& [k, t] : kinds) {
    if (k == kind) return ScalarType{t, ""};
  }
  for (std::string_view k : {"float", "double", "pointer", "charp", "pchar", "loff_t"}) {
    if (k == kind) return ScalarType{kInt, std::string(kind)};
  }
  return std::nullopt;
}

// The functions of the conventions: their definitions are not compiled.
bool is_convention_function(std::string_view f) {
  for (std::string_view c : {"reach_error", "__VERIFIER_assert", "__VERIFIER_error", "__VERIFIER_assume",
                             "assume_abort_if_not", "assert", "abort", "exit", "__assert_fail"}) {
    if (c == f) return true;
  }
  return f.rfind("__VERIFIER_nondet_", 0) == 0;
}

std::string squeeze_blanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

struct SwitchContext {
  Symbol state;
  Expression expression;
  std::string prefix;
};

struct Environment {
  std::optional<Symbol> continue_target;
  std::optional<Symbol> break_target;
  const SwitchContext* switch_context = nullptr;
};

class Builder {
 public:
  Builder(std::string_view text, ProgramData data)
      : text_(text), g_{ProgramGraph::Graph(100, std::move(data)), SymbolSet()} {}

  PublishedProgram build(const Program& program) {
    for (const ExternalDeclaration& ext : program.declarations) {
      if (!ext.function) continue;
      const FunctionDefinition* f = ext.function;
      if (!definitions_.emplace(f->name, f).second)
        fail_at(f->line, 0, Symbol::to_string(f->name) + " is defined twice");
    }
    collect_types(program);
    g_.graph.add_vertex(init_symbol(), SymbolText(init_symbol()));
    Frame main_frame;
    frames_.push_back(&main_frame);
    Symbol chain = init_symbol();
    const FunctionDefinition* main = nullptr;
    for (const ExternalDeclaration& ext : program.declarations) {
      if (ext.function) {
        if (Symbol::to_string(ext.function->name) == "main") main = ext.function;
      } else {
        line_ = ext.declaration->line;
        column_ = ext.declaration->column;
        chain = global_declaration(chain, *ext.declaration);
      }
    }
    if (!main) fail_at(0, 0, "no main function");
    // Static locals are initialised once, with the globals.
    for (const ExternalDeclaration& ext : program.declarations) {
      if (ext.function) chain = static_declarations(chain, *ext.function);
    }
    main_frame.function = main->name;
    Symbol entry = function(*main);
    connect(chain, entry, Guard::make_true(), {});
    g_.init_states = SymbolSet::singleton(init_symbol());
    PublishedProgram out{std::move(g_), {}, {}, {}, {}};
    out.lines = std::move(lines_);
    // In source order: the properties of a function are met when its first
    // call is compiled.
    std::stable_sort(properties_.begin(), properties_.end(),
                     [](const CProperty& a, const CProperty& b) { return a.line < b.line; });
    out.properties = std::move(properties_);
    out.approximate = std::move(approximate_);
    for (const auto& [name, v] : variables_) {
      if (v.unsupported.empty()) out.variables.emplace(name, v.info);
    }
    return out;
  }

 private:
  struct Variable {
    VariableInfo info;
    std::string unsupported;  // the type's name when it is not an integer type
  };

  std::string_view text_;
  ProgramGraph g_;
  std::map<Symbol, std::int64_t> lines_;
  std::vector<CProperty> properties_;
  std::set<Symbol> approximate_;
  std::map<Symbol, Variable> variables_;
  std::map<Symbol, std::int64_t> enumerators_;
  int states_ = 0;
  int transitions_ = 0;
  int errors_ = 0;
  int temps_ = 0;
  std::int64_t line_ = 0;    // of the statement being compiled
  std::int64_t column_ = 0;  // from 0
  Symbol cursor_{};
  std::vector<Guard> pending_;
  int short_circuit_ = 0;  // inside an operand that C may not evaluate
  std::string function_;    // the prefix of the names of the function's states
  int switches_ = 0;
  std::unordered_map<Symbol, Symbol> labels_;
  int loop_depth_ = 0;      // inside a loop's condition, step or body

  // A function being compiled: main, or a call of another function inlined.
  struct Frame {
    Symbol function{};
    bool is_main = true;
    // Its variables in this instance, by the name the body uses (locals and
    // parameters; every other name is a global).
    std::unordered_map<Symbol, Symbol> names;
    Symbol exit{};                  // where a return goes (not in main)
    std::optional<Symbol> result;   // the returned value, unless void
    Symbol no_value{};              // where a path without a returned value ends, unless void
    IntType result_type = kInt;
    bool has_labels = false;        // a goto may run a statement again
  };
  std::vector<Frame*> frames_;  // the calls being compiled, main first
  std::unordered_map<Symbol, const FunctionDefinition*> definitions_;
  std::unordered_map<Symbol, int> instances_;  // inlined calls, per function
  int inlined_ = 0;
  // The error state of each assertion or error call, shared by the inlined
  // copies of its function.
  std::unordered_map<const Expr*, Symbol> error_states_;

  // At most this many calls are inlined: a program whose calls nest too
  // widely is rejected rather than blown up.
  static constexpr int kMaxInlined = 2000;

  // ---- failures -----------------------------------------------------------

  [[noreturn]] void fail_at(std::int64_t line, std::int64_t column, const std::string& message) {
    throw SourceError(line, line > 0 ? column + 1 : 0, message);
  }
  [[noreturn]] void fail(const std::string& message) { fail_at(line_, column_, message); }

  // ---- types --------------------------------------------------------------

  void declare(Symbol name, const DeclarationSpecifiers& specs, const Declarator* d, bool global) {
    ScalarType st = type_of(specs.types);
    Variable v;
    v.info.type = st.type;
    v.info.is_global = global || has_storage(specs, StorageClass::Static);  // static storage either way
    v.unsupported = st.unsupported;
    if (d && d->kind == Declarator::Kind::DeclArray) {
      v.info.is_array = true;
      if (d->inner && d->inner->kind != Declarator::Kind::DeclName) v.unsupported = "array of arrays";
    } else if (d && d->kind == Declarator::Kind::DeclPointer) {
      v.unsupported = "pointer";
    } else if (d && d->kind == Declarator::Kind::DeclFunction) {
      return;  // a prototype
    }
    for (const TypeSpecifier& t : specs.types) {
      if (t.kind == TypeSpecifier::Kind::EnumSpecifier) enumerators(t);
    }
    if (has_storage(specs, StorageClass::Typedef)) return;
    // The global that a block-scope extern declaration names may be hidden
    // by then: it is not followed.
    if (!global && has_storage(specs, StorageClass::Extern)) v.unsupported = "a block-scope extern declaration";
    variables_[name] = std::move(v);
  }

  static bool has_storage(const DeclarationSpecifiers& specs, StorageClass c) {
    for (StorageClass s : specs.storage) {
      if (s == c) return true;
    }
    return false;
  }

  void enumerators(const TypeSpecifier& t) {
    std::int64_t next = 0;
    bool past_last = false;  // the value before was the largest integer
    for (const Enumerator* e : t.enumerators) {
      if (e->value)
        next = constant_value(*e->value);
      else if (past_last)
        fail("enumeration constant out of range");
      enumerators_[e->name] = next;
      past_last = next == std::numeric_limits<std::int64_t>::max();
      if (!past_last) ++next;
    }
  }

  std::int64_t constant_value(const Expr& e) {
    try {
      return constant_expression(e);
    } catch (const Error&) {
      fail("not a constant integer");
    }
  }

  void declaration_types(const Declaration& d, bool global) {
    line_ = d.line;
    column_ = d.column;
    for (const InitDeclarator& id : d.declarators) declare(id.name, d.specifiers, id.declarator, global);
    if (d.declarators.empty()) {
      for (const TypeSpecifier& t : d.specifiers.types) {
        if (t.kind == TypeSpecifier::Kind::EnumSpecifier) enumerators(t);
      }
    }
  }

  void statement_types(const Stmt& s) {
    DepthGuard guard;
    for (const Declaration* d : s.declarations()) declaration_types(*d, false);
    for (const Stmt* t : s.statements()) statement_types(*t);
    if (s.s1) statement_types(*s.s1);
    if (s.s2) statement_types(*s.s2);
  }

  void collect_types(const Program& program) {
    for (const ExternalDeclaration& ext : program.declarations) {
      if (ext.declaration) declaration_types(*ext.declaration, true);
    }
    for (const ExternalDeclaration& ext : program.declarations) {
      if (!ext.function || Symbol::to_string(ext.function->name) != "main") continue;
      const Declarator* d = ext.function->declarator;
      while (d && d->kind != Declarator::Kind::DeclName) {
        if (d->kind == Declarator::Kind::DeclFunction) {
          for (const FunctionParameter& p : d->parameters) {
            if (!p.ellipsis && p.parameter.name)
              declare(*p.parameter.name, p.parameter.specifiers, p.parameter.declarator, false);
          }
          break;
        }
        d = d->inner;
      }
      statement_types(*ext.function->body);
    }
  }

  // The variable that a name of the function being compiled stands for.
  Symbol local(Symbol name) const {
    const auto& names = frames_.back()->names;
    auto it = names.find(name);
    return it == names.end() ? name : it->second;
  }

  const Variable& variable(Symbol name) {
    auto it = variables_.find(name);
    if (it == variables_.end()) fail("'" + Symbol::to_string(name) + "' is not declared");
    if (!it->second.unsupported.empty())
      fail("'" + Symbol::to_string(name) + "' has a type that is not supported (" + it->second.unsupported + ")");
    return it->second;
  }

  // ---- graph building -----------------------------------------------------

  Symbol create_state(std::string name, std::int64_t line) {
    Symbol s = Symbol::add(name);
    g_.graph.add_vertex(s, SymbolText(s));
    if (line > 0) lines_[s] = line;
    return s;
  }
  Symbol new_state() { return create_state("state" + std::to_string(++states_), line_); }
  // A state where a statement will start: it gets that statement's line.
  Symbol new_anchor() { return create_state("state" + std::to_string(++states_), 0); }

  void connect(Symbol from, Symbol to, Guard guard, std::vector<Command> commands, bool approximate = false) {
    Symbol h = Symbol::add("t" + std::to_string(++transitions_));
    g_.graph.add_hedge(h, Transition{SymbolText(), std::move(guard), std::move(commands)}, {from}, {to});
    if (approximate) approximate_.insert(h);
  }

  static Guard conjoin(Guard a, Guard b) {
    if (a.is<Guard::True>()) return b;
    if (b.is<Guard::True>()) return a;
    return Guard::make_and(std::move(a), std::move(b));
  }

  // The guards that the values chosen so far must meet, taken.
  Guard take_pending() {
    Guard g = Guard::make_true();
    for (Guard& p : pending_) g = conjoin(std::move(g), std::move(p));
    pending_.clear();
    return g;
  }

  // A transition from the cursor to a fresh state, which becomes the cursor.
  void step(Guard guard, std::vector<Command> commands, bool approximate = false) {
    Symbol next = new_state();
    connect(cursor_, next, conjoin(take_pending(), std::move(guard)), std::move(commands), approximate);
    cursor_ = next;
  }

  // A temporary of the statement being compiled; those of an inlined call
  // are apart from its caller's, which may still be live.
  Symbol temp(const char* what) {
    std::string prefix = frames_.back()->is_main ? "" : function_ + ".";
    return Symbol::add(prefix + what + "#" + std::to_string(++temps_));
  }

  static Guard compare(Comparison c) { return Guard::comparison(std::move(c)); }

  // lower <= e <= upper, for the bounds of `t` that `source` may pass.
  static Guard in_range(const Expression& e, const IntType& t, const IntType& source) {
    IntRange r = range_of(t), s = range_of(source);
    Guard g = Guard::make_true();
    if (s.lower < r.lower) g = compare(Comparison::greater_eq(e, Expression::integer(r.lower)));
    if (r.has_upper && (!s.has_upper || s.upper > r.upper))
      g = conjoin(std::move(g), compare(Comparison::greater_eq(Expression::integer(r.upper), e)));
    return g;
  }
  static Guard full_range(const Expression& e, const IntType& t) {
    IntRange r = range_of(t);
    Guard g = compare(Comparison::greater_eq(e, Expression::integer(r.lower)));
    if (r.has_upper) g = conjoin(std::move(g), compare(Comparison::greater_eq(Expression::integer(r.upper), e)));
    return g;
  }

  // Whether storing `x` into a `to` changes nothing.
  static bool keeps_value(const Lowered& x, const IntType& to) {
    if (to.is_bool) return x.value ? (*x.value == 0 || *x.value == 1) : x.exact && x.type.is_bool;
    if (x.value) {
      IntRange r = range_of(to);
      return *x.value >= r.lower && (!r.has_upper || *x.value <= r.upper);
    }
    if (x.exact && fits(x.type, to)) return true;
    // Signed overflow is undefined: a signed result stored into a signed type
    // at least as wide is taken as it is.
    return to.is_signed && to.bits >= 32 && x.type.is_signed && x.type.bits <= to.bits;
  }

  // Transitions from the cursor to `target` that store `x`, converted to
  // `to`, into `dest`, with the `extra` commands after it.
  void store(const Value& dest, const IntType& to, Lowered x, Symbol target, std::vector<Command> extra = {}) {
    if (to.is_bool && !x.exact && !x.value) x = normalize(std::move(x));
    auto with = [&](Command c) {
      std::vector<Command> cs{std::move(c)};
      cs.insert(cs.end(), extra.begin(), extra.end());
      return cs;
    };
    Guard p = take_pending();
    if (keeps_value(x, to)) {
      Expression e = x.value ? Expression::integer(*x.value) : x.e;
      connect(cursor_, target, std::move(p), with(Command::numerical(dest, e)));
      return;
    }
    if (x.value) {  // a constant: its converted value
      connect(cursor_, target, std::move(p), with(Command::numerical(dest, Expression::integer(wrapped(*x.value, to)))));
      return;
    }
    if (to.is_bool) {
      Guard nonzero = compare(Comparison::neq(x.e, Expression::integer(0)));
      connect(cursor_, target, conjoin(p, nonzero), with(Command::numerical(dest, Expression::integer(1))));
      connect(cursor_, target, conjoin(p, Guard::make_not(nonzero)), with(Command::numerical(dest, Expression::integer(0))));
      return;
    }
    Guard ok = in_range(x.e, to, x.exact ? x.type : IntType{64, true, false});
    if (ok.is<Guard::True>()) ok = full_range(x.e, to);
    connect(cursor_, target, conjoin(p, ok), with(Command::numerical(dest, x.e)));
    Symbol mid = new_state();
    Expression dv = Expression::value(dest);
    if (to.bits >= 64) {
      // 2^64 is no 64-bit constant: a fresh value within the range.
      connect(cursor_, mid, conjoin(p, Guard::make_not(ok)), {Command::numerical(dest, Expression::unknown())}, true);
    } else {
      Symbol k = temp("k");
      Expression m = Expression::integer(std::int64_t{1} << to.bits);
      connect(cursor_, mid, conjoin(p, Guard::make_not(ok)),
              {Command::numerical(Value::var(k), Expression::unknown()),
               Command::numerical(dest, Expression::minus(x.e, Expression::mul(m, Expression::var(k))))});
    }
    connect(mid, target, full_range(dv, to), std::move(extra));
  }

  static std::int64_t wrapped(std::int64_t v, const IntType& to) {
    if (to.is_bool) return v != 0;
    if (to.bits >= 64) return v;  // only the unsigned type differs, and its values above 2^63 do not fit
    std::int64_t m = std::int64_t{1} << to.bits;
    IntRange r = range_of(to);
    std::int64_t w = ((v - r.lower) % m + m) % m + r.lower;
    return w;
  }

  // `x` as an exact value of `to`, in a temporary when it has to be wrapped.
  Lowered convert(Lowered x, const IntType& to) {
    if (!x.exact && !x.value) x = normalize(std::move(x));
    if (x.value) {
      std::int64_t v = wrapped(*x.value, to);
      return Lowered{Expression::integer(v), to, true, v};
    }
    if (keeps_value(x, to)) {
      x.type = to;
      return x;
    }
    Symbol t = temp("tmp");
    Symbol next = new_state();
    store(Value::var(t), to, x, next);
    cursor_ = next;
    return Lowered{Expression::var(t), to, true, std::nullopt};
  }

  // `x` wrapped into the range of its own type.
  Lowered normalize(Lowered x) {
    if (x.exact || x.value) return x;
    Symbol t = temp("tmp");
    Symbol next = new_state();
    IntType type = x.type;
    x.type = IntType{64, true, false};  // any value
    x.exact = true;
    store(Value::var(t), type, x, next);
    cursor_ = next;
    return Lowered{Expression::var(t), type, true, std::nullopt};
  }

  // ---- expressions ----------------------------------------------------------

  [[noreturn]] void unsupported(const std::string& what) { fail("not supported: " + what); }

  std::string callee(const Expr& e) {
    if (e.a->kind != K::Identifier) unsupported("a call through an expression");
    return Symbol::to_string(e.a->symbol);
  }

  void side_effect(const char* what) {
    if (short_circuit_ > 0) unsupported(std::string(what) + " in an operand that may not be evaluated");
  }

  Lowered constant(std::int64_t v, bool is_unsigned) {
    IntType t = kInt;
    if (is_unsigned) t = v <= 4294967295 ? kUInt : kULong;
    else if (v > 2147483647 || v < -2147483647 - 1) t = kLong;
    return Lowered{Expression::integer(v), t, true, v};
  }

  Lowered nondet(const Expr& call, std::string_view kind) {
    std::optional<ScalarType> t = nondet_type(kind);
    if (!t) unsupported("__VERIFIER_nondet_" + std::string(kind));
    if (!t->unsupported.empty()) unsupported("a nondeterministic " + t->unsupported);
    if (!call.arguments().empty()) unsupported("a nondeterministic value with arguments");
    Symbol v = temp("nondet");
    step(Guard::make_true(), {Command::numerical(Value::var(v), Expression::unknown())});
    pending_.push_back(full_range(Expression::var(v), t->type));
    return Lowered{Expression::var(v), t->type, true, std::nullopt};
  }

  // The value of `x` as it is now, before a call that may change the
  // variables it reads: operands are evaluated left to right.
  Lowered snapshot(Lowered x) {
    if (x.value) return x;
    Symbol t = temp("tmp");
    step(Guard::make_true(), {Command::numerical(Value::var(t), x.e)});
    x.e = Expression::var(t);
    return x;
  }

  // An array element or a variable as the target of a store, with its type;
  // when `call_follows`, the index as it is before the stored value is
  // computed.
  std::pair<Value, IntType> lvalue(const Expr& e, bool call_follows = false) {
    DepthGuard guard;
    if (e.kind == K::Identifier) {
      if (enumerators_.count(e.symbol)) fail("an enumeration constant is not assignable");
      Symbol x = local(e.symbol);
      const Variable& v = variable(x);
      if (v.info.is_array) unsupported("assigning a whole array");
      return {Value::var(x), v.info.type};
    }
    if (e.kind == K::Subscript && e.a->kind == K::Identifier) {
      Symbol a = local(e.a->symbol);
      const Variable& v = variable(a);
      if (!v.info.is_array) fail("'" + Symbol::to_string(e.a->symbol) + "' is not an array");
      Lowered i = index(*e.b);
      if (call_follows) i = snapshot(std::move(i));
      return {Value::array(a, i.e), v.info.type};
    }
    if (e.kind == K::Subscript) unsupported("this array access");
    if (e.kind == K::Dereference || e.kind == K::Member || e.kind == K::PointerMember) unsupported("pointers and structures");
    unsupported("this assignment target");
  }

  Lowered index(const Expr& e) {
    Lowered i = value(e);
    if (!i.exact) i = normalize(std::move(i));
    return i;
  }

  // An assignment inside an expression: its value is the stored one.
  Lowered assignment(const Expr& e) {
    side_effect("an assignment");
    auto [dest, type] = lvalue(*e.a, e.b && calls_function(*e.b));
    Lowered r = compound_value(e, dest, type);
    Symbol next = new_state();
    store(dest, type, r, next);
    cursor_ = next;
    return Lowered{Expression::value(dest), type, true, std::nullopt};
  }

  // The value that an assignment (simple or compound) stores.
  Lowered compound_value(const Expr& e, const Value& dest, const IntType& type) {
    Lowered old{Expression::value(dest), type, true, std::nullopt};
    if (e.kind != K::Assign && e.b && calls_function(*e.b)) old = snapshot(std::move(old));
    switch (e.kind) {
      case K::Assign: return value(*e.b);
      case K::SumAssign: return arithmetic(K::Sum, old, value(*e.b));
      case K::DifferenceAssign: return arithmetic(K::Difference, old, value(*e.b));
      case K::TimesAssign: return arithmetic(K::Times, old, value(*e.b));
      case K::QuotientAssign: return arithmetic(K::Quotient, old, value(*e.b));
      case K::RemainderAssign: return arithmetic(K::Remainder, old, value(*e.b));
      case K::PreIncrement: case K::PostIncrement: return arithmetic(K::Sum, old, constant(1, false));
      case K::PreDecrement: case K::PostDecrement: return arithmetic(K::Difference, old, constant(1, false));
      default: return approximate_value(old.type, "a bitwise assignment");
    }
  }

  // An operation the graph cannot express: a fresh value of the type, on
  // a transition marked approximate.
  Lowered approximate_value(const IntType& t, const char*) {
    Symbol v = temp("any");
    Symbol next = new_state();
    connect(cursor_, next, take_pending(), {Command::numerical(Value::var(v), Expression::unknown())}, true);
    cursor_ = next;
    pending_.push_back(full_range(Expression::var(v), t));
    return Lowered{Expression::var(v), t, true, std::nullopt};
  }

  Lowered arithmetic(K kind, Lowered a, Lowered b) {
    IntType t = common(a.type, b.type);
    if (kind == K::Quotient || kind == K::Remainder) {
      a = convert(std::move(a), t);
      b = convert(std::move(b), t);
      if (kind == K::Quotient) {
        if (a.value && b.value && *b.value != 0 && !(*b.value == -1 && *a.value == std::numeric_limits<std::int64_t>::min()))
          return Lowered{Expression::integer(*a.value / *b.value), t, true, *a.value / *b.value};
        return Lowered{Expression::div(a.e, b.e), t, true, std::nullopt};
      }
      return remainder(a, b, t);
    }
    // +, -, *: a value congruent to the C value is enough until it is used
    // by an operation that is not.
    for (Lowered* x : {&a, &b}) {
      if (!x->exact && !x->value && t.bits > x->type.bits) *x = normalize(std::move(*x));
      if (x->value) *x = convert(std::move(*x), t);
    }
    bool exact = t.is_signed;
    if (a.value && b.value) {
      std::int64_t v = 0;
      bool overflow = kind == K::Sum ? __builtin_add_overflow(*a.value, *b.value, &v)
                      : kind == K::Difference ? __builtin_sub_overflow(*a.value, *b.value, &v)
                                              : __builtin_mul_overflow(*a.value, *b.value, &v);
      if (!overflow && !t.is_signed && t.bits < 64) v = wrapped(v, t);
      if (!overflow && (t.is_signed || v >= 0)) return Lowered{Expression::integer(v), t, true, v};
    }
    Expression e = kind == K::Sum ? Expression::plus(a.e, b.e)
                   : kind == K::Difference ? Expression::minus(a.e, b.e)
                                           : Expression::mul(a.e, b.e);
    return Lowered{std::move(e), t, exact, std::nullopt};
  }

  // a % b, both exact values of t. By a constant c: a - c * q for a fresh q,
  // with the remainder's range by the sign of a (C's remainder has the sign
  // of the dividend).
  Lowered remainder(const Lowered& a, const Lowered& b, const IntType& t) {
    if (!b.value) return approximate_value(t, "a remainder by a variable");
    std::int64_t c = *b.value;
    if (c == 0) fail("a remainder by zero");
    if (c == std::numeric_limits<std::int64_t>::min()) unsupported("this divisor");
    if (c < 0) c = -c;
    if (a.value) {
      std::int64_t v = c == 1 ? 0 : *a.value % c;
      return Lowered{Expression::integer(v), t, true, v};
    }
    Symbol q = temp("q");
    Symbol r = temp("rem");
    Guard p = take_pending();
    Symbol join = new_state();
    Expression re = Expression::var(r);
    std::vector<Command> define{Command::numerical(Value::var(q), Expression::unknown()),
                                Command::numerical(Value::var(r), Expression::minus(a.e, Expression::mul(Expression::integer(c), Expression::var(q))))};
    Guard nonneg = compare(Comparison::greater_eq(a.e, Expression::integer(0)));
    Guard upper = conjoin(compare(Comparison::greater_eq(re, Expression::integer(0))),
                          compare(Comparison::greater_eq(Expression::integer(c - 1), re)));
    Guard lower = conjoin(compare(Comparison::greater_eq(Expression::integer(0), re)),
                          compare(Comparison::greater_eq(re, Expression::integer(1 - c))));
    Symbol pos = new_state();
    connect(cursor_, pos, t.is_signed ? conjoin(p, nonneg) : p, define);
    connect(pos, join, upper, {});
    if (t.is_signed) {
      Symbol neg = new_state();
      connect(cursor_, neg, conjoin(p, Guard::make_not(nonneg)), define);
      connect(neg, join, lower, {});
    }
    cursor_ = join;
    return Lowered{re, t, true, std::nullopt};
  }

  // A condition used as a value: 1 or 0 on two paths.
  Lowered truth_value(const Expr& e) {
    if (calls_conditionally(e)) {
      if (!pending_.empty()) step(Guard::make_true(), {});
      Symbol yes = new_state(), no = new_state();
      decide(cursor_, yes, no, e);
      Symbol v = temp("tmp");
      Symbol next = new_state();
      connect(yes, next, Guard::make_true(), {Command::numerical(Value::var(v), Expression::integer(1))});
      connect(no, next, Guard::make_true(), {Command::numerical(Value::var(v), Expression::integer(0))});
      cursor_ = next;
      return Lowered{Expression::var(v), kInt, true, std::nullopt};
    }
    Guard g = condition(e);
    Guard p = take_pending();
    Symbol v = temp("tmp");
    Symbol next = new_state();
    connect(cursor_, next, conjoin(p, g), {Command::numerical(Value::var(v), Expression::integer(1))});
    connect(cursor_, next, conjoin(p, Guard::make_not(g)), {Command::numerical(Value::var(v), Expression::integer(0))});
    cursor_ = next;
    return Lowered{Expression::var(v), kInt, true, std::nullopt};
  }

  // c ? a : b as a value: each operand computed on its own path.
  Lowered conditional_value(const Expr& e) {
    if (calls_conditionally(*e.a)) {
      // The condition's tests first, then c ? a : b on their outcome.
      if (!pending_.empty()) step(Guard::make_true(), {});
      Symbol yes = new_state(), no = new_state(), from = new_state();
      decide(cursor_, yes, no, *e.a);
      Symbol c = temp("tmp");
      connect(yes, from, Guard::make_true(), {Command::numerical(Value::var(c), Expression::integer(1))});
      connect(no, from, Guard::make_true(), {Command::numerical(Value::var(c), Expression::integer(0))});
      cursor_ = from;
      return conditional_arms(compare(Comparison::neq(Expression::var(c), Expression::integer(0))), e);
    }
    return conditional_arms(condition(*e.a), e);
  }

  Lowered conditional_arms(Guard g, const Expr& e) {
    Guard p = take_pending();
    Symbol from = cursor_;
    Symbol v = temp("tmp");
    Symbol join = new_state();
    struct Arm {
      Lowered value;
      Symbol end;
      std::vector<Guard> pending;
    };
    auto arm = [&](Guard guard, const Expr& operand) {
      Symbol entry = new_state();
      connect(from, entry, conjoin(p, std::move(guard)), {});
      cursor_ = entry;
      Lowered x = value(operand);
      Arm a{std::move(x), cursor_, std::move(pending_)};
      pending_.clear();
      return a;
    };
    Arm a = arm(g, *e.b);
    Arm b = arm(Guard::make_not(g), *e.c);
    IntType t = common(a.value.type, b.value.type);
    for (Arm* x : {&a, &b}) {
      cursor_ = x->end;
      pending_ = std::move(x->pending);
      store(Value::var(v), t, x->value, join);
    }
    cursor_ = join;
    return Lowered{Expression::var(v), t, true, std::nullopt};
  }

  Lowered value(const Expr& e) {
    DepthGuard guard;
    switch (e.kind) {
      case K::Identifier: {
        auto en = enumerators_.find(e.symbol);
        if (en != enumerators_.end()) return constant(en->second, false);
        Symbol x = local(e.symbol);
        const Variable& v = variable(x);
        if (v.info.is_array) unsupported("an array used as a value");
        return Lowered{Expression::var(x), v.info.type, true, std::nullopt};
      }
      case K::Constant:
        if (e.string_literal) unsupported("a string literal used as a value");
        if (e.statement_expression) unsupported("a statement expression");
        return constant(e.value, e.unsigned_constant);
      case K::Subscript: {
        if (e.a->kind != K::Identifier) unsupported("this array access");
        Symbol a = local(e.a->symbol);
        const Variable& v = variable(a);
        if (!v.info.is_array) fail("'" + Symbol::to_string(e.a->symbol) + "' is not an array");
        Lowered i = index(*e.b);
        return Lowered{Expression::array(a, i.e), v.info.type, true, std::nullopt};
      }
      case K::Call: {
        std::string f = callee(e);
        if (f.rfind("__VERIFIER_nondet_", 0) == 0) return nondet(e, std::string_view(f).substr(18));
        if (definitions_.count(e.a->symbol)) return inline_call(e, true);
        if (is_convention_function(f)) unsupported("a call of '" + f + "' inside an expression");
        unsupported("a call of '" + f + "', which is not defined in the file");
      }
      case K::UnaryMinus: return arithmetic(K::Difference, constant(0, false), value(*e.a));
      case K::Times: case K::Quotient: case K::Remainder: case K::Sum: case K::Difference: {
        Lowered a = value(*e.a);
        if (calls_function(*e.b)) a = snapshot(std::move(a));
        return arithmetic(e.kind, std::move(a), value(*e.b));
      }
      case K::LessThan: case K::GreaterThan: case K::LessOrEqual: case K::GreaterOrEqual: case K::Equals:
      case K::NotEquals: case K::LogicalAnd: case K::LogicalOr: case K::LogicalNot:
        return truth_value(e);
      case K::Conditional: return conditional_value(e);
      case K::Cast: {
        ScalarType t = type_of(e.type->types);
        if (e.type->declarator && e.type->declarator->kind != Declarator::Kind::DeclName) unsupported("a cast to a pointer");
        if (!t.unsupported.empty()) unsupported("a cast to " + t.unsupported);
        return convert(value(*e.a), t.type);
      }
      case K::Assign: case K::SumAssign: case K::DifferenceAssign: case K::TimesAssign:
      case K::QuotientAssign: case K::RemainderAssign:
      case K::PreIncrement: case K::PreDecrement:
        return assignment(e);
      case K::PostIncrement: case K::PostDecrement: {
        side_effect("an increment");
        auto [dest, type] = lvalue(*e.a);
        Symbol old = temp("tmp");
        Lowered r = compound_value(e, dest, type);
        Symbol next = new_state();
        Lowered before{Expression::var(old), type, true, std::nullopt};
        // old := x first, then x := x +/- 1 from the value before
        Guard p = take_pending();
        Symbol mid = new_state();
        connect(cursor_, mid, std::move(p), {Command::numerical(Value::var(old), Expression::value(dest))});
        cursor_ = mid;
        store(dest, type, r, next);
        cursor_ = next;
        return before;
      }
      case K::Sequence: {
        value_for_effect(*e.a);
        return value(*e.b);
      }
      case K::BitwiseAnd: case K::BitwiseOr: case K::BitwiseXor: case K::ShiftLeft: case K::ShiftRight: {
        Lowered a = value(*e.a);
        Lowered b = value(*e.b);
        IntType t = e.kind == K::ShiftLeft || e.kind == K::ShiftRight ? promoted(a.type) : common(a.type, b.type);
        return approximate_value(t, "a bitwise operation");
      }
      case K::BitwiseNot: {
        Lowered a = value(*e.a);
        return approximate_value(promoted(a.type), "a bitwise operation");
      }
      case K::SizeofExpression: case K::SizeofType: unsupported("sizeof");
      case K::AddressOf: case K::Dereference: case K::Member: case K::PointerMember: unsupported("pointers and structures");
      default: unsupported("this operator");
    }
  }

  // An expression evaluated for its side effects.
  void value_for_effect(const Expr& e) {
    if (e.kind == K::Call && e.a->kind == K::Identifier && definitions_.count(e.a->symbol)) {
      inline_call(e, false);
      return;
    }
    if (e.kind == K::Cast && e.type->types.size() == 1 && e.type->types[0].kind == TypeSpecifier::Kind::Void &&
        (!e.type->declarator || e.type->declarator->kind == Declarator::Kind::DeclName)) {
      value_for_effect(*e.a);  // (void) e
      return;
    }
    (void)value(e);
  }

  Guard comparison(K kind, Lowered a, Lowered b) {
    IntType t = common(a.type, b.type);
    a = convert(std::move(a), t);
    b = convert(std::move(b), t);
    switch (kind) {
      case K::LessThan: return compare(Comparison::greater(b.e, a.e));
      case K::GreaterThan: return compare(Comparison::greater(a.e, b.e));
      case K::LessOrEqual: return compare(Comparison::greater_eq(b.e, a.e));
      case K::GreaterOrEqual: return compare(Comparison::greater_eq(a.e, b.e));
      case K::Equals: return compare(Comparison::eq(b.e, a.e));
      default: return compare(Comparison::neq(b.e, a.e));
    }
  }

  Guard condition(const Expr& e) {
    DepthGuard guard;
    switch (e.kind) {
      case K::LessThan: case K::GreaterThan: case K::LessOrEqual: case K::GreaterOrEqual: case K::Equals:
      case K::NotEquals: {
        Lowered a = value(*e.a);
        if (calls_function(*e.b)) a = snapshot(std::move(a));
        return comparison(e.kind, std::move(a), value(*e.b));
      }
      case K::LogicalAnd: case K::LogicalOr: {
        Guard a = condition(*e.a);
        ++short_circuit_;
        Guard b = condition(*e.b);
        --short_circuit_;
        return e.kind == K::LogicalAnd ? Guard::make_and(std::move(a), std::move(b)) : Guard::make_or(std::move(a), std::move(b));
      }
      case K::LogicalNot: return Guard::make_not(condition(*e.a));
      case K::Cast: {
        ScalarType t = type_of(e.type->types);
        if (t.type.is_bool || !t.unsupported.empty() || !fits(kInt, t.type)) break;
        return condition(*e.a);  // a conversion to a type as wide as int keeps zero and non-zero apart
      }
      default: break;
    }
    Lowered v = value(e);
    if (!v.exact) v = normalize(std::move(v));
    if (v.value) return *v.value != 0 ? Guard::make_true() : Guard::make_false();
    return compare(Comparison::neq(v.e, Expression::integer(0)));
  }

  // ---- declarations -------------------------------------------------------

  Symbol global_declaration(Symbol chain, const Declaration& d) {
    for (const InitDeclarator& id : d.declarators) {
      if (!variables_.count(id.name)) continue;  // a prototype or a typedef
      if (!id.init && has_storage(d.specifiers, StorageClass::Extern)) continue;  // defined elsewhere, with a value unknown here
      chain = static_initialisation(chain, id, id.name);
    }
    return chain;
  }

  // The initialisation of a variable of static storage, `name`, from
  // `chain`: its initializer or 0 (an array holds zeros, which the runs are
  // checked against).
  Symbol static_initialisation(Symbol chain, const InitDeclarator& id, Symbol name) {
    const Variable& v = variables_.at(name);
    if (v.info.is_array) {
      if (id.init) unsupported("an array initializer");
      return chain;
    }
    if (!v.unsupported.empty()) return chain;  // any use fails
    cursor_ = chain;
    if (!id.init) {
      Symbol next = new_state();
      connect(cursor_, next, take_pending(), {Command::numerical(Value::var(name), Expression::integer(0))});
      return next;
    }
    return initialise(id, name, v);
  }

  // The name of a static local of `function`: its own in main, which is
  // compiled once; in another function one name that every inlined copy
  // shares.
  static Symbol static_name(Symbol function, Symbol name) {
    if (Symbol::to_string(function) == "main") return name;
    return Symbol::add(Symbol::to_string(function) + ".static." + Symbol::to_string(name));
  }

  // Calls `visit` on every declaration of a function's body.
  template <class F>
  void for_each_declaration(const Stmt& s, const F& visit) {
    DepthGuard guard;
    for (const Declaration* d : s.declarations()) visit(*d);
    for (const Stmt* t : s.statements()) for_each_declaration(*t, visit);
    if (s.s1) for_each_declaration(*s.s1, visit);
    if (s.s2) for_each_declaration(*s.s2, visit);
  }

  // The static locals of `f`, declared (those of main already are) and
  // initialised from `chain`.
  Symbol static_declarations(Symbol chain, const FunctionDefinition& f) {
    bool is_main = Symbol::to_string(f.name) == "main";
    for_each_declaration(*f.body, [&](const Declaration& d) {
      if (!has_storage(d.specifiers, StorageClass::Static)) {
        // Enumeration constants that an initializer below may use.
        for (const TypeSpecifier& t : d.specifiers.types) {
          if (t.kind == TypeSpecifier::Kind::EnumSpecifier) enumerators(t);
        }
        return;
      }
      line_ = d.line;
      column_ = d.column;
      for (const InitDeclarator& id : d.declarators) {
        Symbol name = static_name(f.name, id.name);
        if (!is_main) declare(name, d.specifiers, id.declarator, true);
        if (!variables_.count(name)) continue;  // a prototype or a typedef
        chain = static_initialisation(chain, id, name);
      }
    });
    return chain;
  }

  // A declarator's initialisation of `name` from the cursor; returns the
  // state after it.
  Symbol initialise(const InitDeclarator& id, Symbol name, const Variable& v) {
    if (id.init->is_list) unsupported("an initializer list");
    temps_ = 0;
    Lowered r = value(*id.init->expression);
    Symbol next = new_anchor();
    store(Value::var(name), v.info.type, r, next);
    return next;
  }

  // Whether the statement being compiled may run more than once: it is in
  // a loop (the loop of a call inlined included), or in a function where a
  // goto may jump back to it.
  bool may_run_again() const {
    if (loop_depth_ > 0) return true;
    for (const Frame* f : frames_) {
      if (f->has_labels) return true;
    }
    return false;
  }

  // Each time a declaration without an initializer runs, its object is a
  // new one whose value is indeterminate: a fresh value of its type. (The
  // first time, the initial state gives it one already.)
  Symbol fresh_value(Symbol s, Symbol name, const Variable& v) {
    cursor_ = s;
    temps_ = 0;
    Guard p = take_pending();
    if (v.info.is_array) {
      // Any cells, any number of times, from a loop at `s`.
      Symbol k = temp("k");
      Expression cell = Expression::array(name, Expression::var(k));
      Symbol mid = new_state();
      connect(s, mid, std::move(p),
              {Command::numerical(Value::var(k), Expression::unknown()),
               Command::numerical(Value::array(name, Expression::var(k)), Expression::unknown())});
      connect(mid, s, full_range(cell, v.info.type), {});
      Symbol next = new_anchor();
      connect(s, next, Guard::make_true(), {});
      return next;
    }
    Symbol mid = new_state();
    connect(s, mid, std::move(p), {Command::numerical(Value::var(name), Expression::unknown())});
    Symbol next = new_anchor();
    connect(mid, next, full_range(Expression::var(name), v.info.type), {});
    return next;
  }

  Symbol local_declaration(Symbol s, const Declaration& d) {
    line_ = d.line;
    column_ = d.column;
    // Static locals are initialised once, with the globals; extern ones
    // name a global.
    if (has_storage(d.specifiers, StorageClass::Static) || has_storage(d.specifiers, StorageClass::Extern)) return s;
    for (const InitDeclarator& id : d.declarators) {
      auto it = variables_.find(local(id.name));
      if (it == variables_.end() || !it->second.unsupported.empty()) continue;  // any use fails
      if (!id.init) {
        if (!may_run_again()) continue;
        place(s);
        s = fresh_value(s, it->first, it->second);
        continue;
      }
      if (it->second.info.is_array) unsupported("an array initializer");
      place(s);
      cursor_ = s;
      s = initialise(id, it->first, it->second);
    }
    return s;
  }

  // ---- functions and statements --------------------------------------------

  Symbol function(const FunctionDefinition& f) {
    function_ = Symbol::to_string(f.name);
    line_ = f.line;
    column_ = 0;
    Symbol entry = create_state(function_ + ":", f.line);
    Symbol exit = create_state(function_ + ".end", f.body->end_line);
    find_labels(*f.body);
    frames_.back()->has_labels = !labels_.empty();
    statement(entry, exit, Environment{}, *f.body);
    return entry;
  }

  // The parameters of a function definition: those of the function
  // declarator applied to its name; none for "(void)".
  static std::vector<const Parameter*> parameters(const FunctionDefinition& f) {
    std::vector<const Parameter*> out;
    const Declarator* d = f.declarator;
    while (d && d->kind != Declarator::Kind::DeclName) {
      if (d->kind == Declarator::Kind::DeclFunction && d->inner && d->inner->kind == Declarator::Kind::DeclName) {
        for (const FunctionParameter& p : d->parameters) out.push_back(p.ellipsis ? nullptr : &p.parameter);
        break;
      }
      d = d->inner;
    }
    if (out.size() == 1 && out[0] && !out[0]->name && out[0]->specifiers.types.size() == 1 &&
        out[0]->specifiers.types[0].kind == TypeSpecifier::Kind::Void &&
        (!out[0]->declarator || out[0]->declarator->kind == Declarator::Kind::DeclName))
      out.clear();
    return out;
  }

  // Whether the expression calls a function of the program.
  bool calls_function(const Expr& e) {
    if (definitions_.size() < 2) return false;  // main alone: nothing to inline
    DepthGuard guard;
    if (e.kind == K::Call && e.a->kind == K::Identifier && definitions_.count(e.a->symbol)) return true;
    for (const Expr* x : {e.a, e.b, e.c}) {
      if (x && calls_function(*x)) return true;
    }
    for (const Expr* x : e.arguments()) {
      if (calls_function(*x)) return true;
    }
    return false;
  }

  // A call of a function of the program, inlined: the arguments are
  // converted to the parameters' types and assigned, on the transition into
  // the function's entry state, to variables of this copy of the function
  // ("f.x", or "f@2.x" for the second copy); its locals are renamed the same
  // way, its states named after the copy ("f:", "f.end", "f.L:"), and a
  // return assigns "f.return" and goes to "f.end", where the caller goes on.
  // The value of the call when `want_value`.
  Lowered inline_call(const Expr& call, bool want_value) {
    const std::string name = callee(call);
    const FunctionDefinition& f = *definitions_.at(call.a->symbol);
    for (const Frame* active : frames_) {
      if (active->function == f.name) unsupported("a recursive call of '" + name + "'");
    }
    side_effect("a call");
    if (++inlined_ > kMaxInlined) unsupported("more than " + std::to_string(kMaxInlined) + " calls to inline");
    std::vector<const Parameter*> params = parameters(f);
    for (const Parameter* p : params) {
      if (!p) unsupported("a call of '" + name + "', which takes a variable number of arguments");
    }
    if (params.size() != call.arguments().size())
      fail("'" + name + "' takes " + std::to_string(params.size()) + " argument" + (params.size() == 1 ? "" : "s"));
    // The result's type.
    bool returns_void = false;
    const Declarator* d = f.declarator;
    while (d && d->kind == Declarator::Kind::DeclFunction) d = d->inner;
    ScalarType rt = type_of(f.specifiers.types);
    if (d && d->kind != Declarator::Kind::DeclName) {
      rt.unsupported = "pointer";
    } else if (rt.unsupported == "void") {
      returns_void = true;
    }
    if (!rt.unsupported.empty() && !returns_void) unsupported("a function returning " + rt.unsupported);
    if (returns_void && want_value) fail("the value of '" + name + "', which returns void, is used");

    Frame frame;
    frame.function = f.name;
    frame.is_main = false;
    int copy = ++instances_[f.name];
    const std::string prefix = copy == 1 ? name : name + "@" + std::to_string(copy);
    auto local_name = [&](Symbol x) { return Symbol::add(prefix + "." + Symbol::to_string(x)); };

    // The arguments, left to right, as values of the parameters' types.
    std::vector<Command> assign;
    std::vector<std::pair<Symbol, const Parameter*>> declared;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Parameter& p = *params[i];
      ScalarType pt = type_of(p.specifiers.types);
      if (p.declarator && p.declarator->kind != Declarator::Kind::DeclName)
        unsupported("a pointer or array parameter of '" + name + "'");
      if (!pt.unsupported.empty()) unsupported("a parameter of type " + pt.unsupported + " of '" + name + "'");
      Lowered x = convert(value(*call.arguments()[i]), pt.type);
      for (std::size_t j = i + 1; j < params.size(); ++j) {
        if (calls_function(*call.arguments()[j])) {
          x = snapshot(std::move(x));
          break;
        }
      }
      if (!p.name) continue;
      Symbol v = local_name(*p.name);
      frame.names[*p.name] = v;
      declared.emplace_back(v, &p);
      assign.push_back(Command::numerical(Value::var(v), x.value ? Expression::integer(*x.value) : x.e));
    }
    for (const auto& [v, p] : declared) declare(v, p->specifiers, p->declarator, false);
    for_each_declaration(*f.body, [&](const Declaration& decl) {
      bool is_static = has_storage(decl.specifiers, StorageClass::Static);
      for (const InitDeclarator& id : decl.declarators) {
        if (is_static) {
          frame.names[id.name] = static_name(f.name, id.name);
          continue;
        }
        Symbol v = local_name(id.name);
        frame.names[id.name] = v;
        declare(v, decl.specifiers, id.declarator, false);
      }
      if (decl.declarators.empty()) declaration_types(decl, false);
    });
    if (!returns_void) {
      frame.result = Symbol::add(prefix + ".return");
      frame.result_type = rt.type;
      Variable r;
      r.info.type = rt.type;
      variables_[*frame.result] = r;
    }

    // The caller's context, put back after the body.
    std::string caller = function_;
    std::unordered_map<Symbol, Symbol> caller_labels;
    caller_labels.swap(labels_);
    int caller_temps = temps_;
    int caller_short_circuit = short_circuit_;
    std::int64_t caller_line = line_, caller_column = column_;

    function_ = prefix;
    short_circuit_ = 0;
    Symbol entry = create_state(prefix + ":", f.line);
    frame.exit = create_state(prefix + ".end", f.body->end_line);
    connect(cursor_, entry, take_pending(), std::move(assign));
    frames_.push_back(&frame);
    find_labels(*f.body);
    frame.has_labels = !labels_.empty();
    Symbol end = frame.exit;
    if (frame.result) end = frame.no_value = create_state("state" + std::to_string(++states_), f.body->end_line);
    statement(entry, end, Environment{}, *f.body);
    if (frame.result) {
      // The end of the body or a return without a value: the result is
      // indeterminate, and using it undefined.
      connect(end, frame.exit, Guard::make_true(), {Command::numerical(Value::var(*frame.result), Expression::unknown())}, true);
    }
    frames_.pop_back();

    function_ = caller;
    labels_.swap(caller_labels);
    temps_ = caller_temps;
    short_circuit_ = caller_short_circuit;
    line_ = caller_line;
    column_ = caller_column;
    cursor_ = frame.exit;
    if (!frame.result) return Lowered{Expression::integer(0), kInt, true, 0};
    return Lowered{Expression::var(*frame.result), frame.result_type, true, std::nullopt};
  }

  void find_labels(const Stmt& s) {
    DepthGuard guard;
    if (s.kind == StmtKind::LabeledStatement && s.label.kind == Label::Kind::NamedLabel) {
      const std::string& name = Symbol::to_string(s.label.name);
      if (labels_.count(s.label.name)) fail_at(s.line, s.column, "duplicate label " + name);
      labels_.emplace(s.label.name, create_state(function_ + "." + name + ":", s.line));
    }
    for (const Stmt* t : s.statements()) find_labels(*t);
    if (s.s1) find_labels(*s.s1);
    if (s.s2) find_labels(*s.s2);
  }

  Symbol label_state(Symbol label) {
    auto it = labels_.find(label);
    if (it == labels_.end()) fail("no label named " + Symbol::to_string(label));
    return it->second;
  }

  void place(Symbol s) {
    if (line_ > 0) lines_.emplace(s, line_);
  }

  // The transitions of a condition from `start`: to `then_target` where it
  // holds, to `else_target` where it does not.
  void branch(Symbol start, std::optional<Symbol> then_target, std::optional<Symbol> else_target, const Expr& c) {
    temps_ = 0;
    decide(start, then_target, else_target, c);
  }

  // Whether a && or || in `c` has a call of a function of the program in an
  // operand that C may not evaluate.
  bool calls_conditionally(const Expr& c) {
    DepthGuard guard;
    if (c.kind == K::LogicalAnd || c.kind == K::LogicalOr) return calls_function(*c.b) || calls_conditionally(*c.a);
    if (c.kind == K::LogicalNot) return calls_conditionally(*c.a);
    return false;
  }

  // `branch` without a new statement's temporaries. A && or || whose second
  // operand calls a function is taken apart into two tests, so that the
  // call is made only where C makes it.
  void decide(Symbol start, std::optional<Symbol> then_target, std::optional<Symbol> else_target, const Expr& c) {
    DepthGuard guard;
    if ((c.kind == K::LogicalAnd || c.kind == K::LogicalOr || c.kind == K::LogicalNot) && calls_conditionally(c)) {
      if (c.kind == K::LogicalNot) {
        decide(start, else_target, then_target, *c.a);
        return;
      }
      Symbol second = new_state();
      if (c.kind == K::LogicalAnd)
        decide(start, second, else_target, *c.a);
      else
        decide(start, then_target, second, *c.a);
      decide(second, then_target, else_target, *c.b);
      return;
    }
    cursor_ = start;
    Guard g = condition(c);
    Guard p = take_pending();
    if (then_target) connect(cursor_, *then_target, conjoin(p, g), {});
    if (else_target) connect(cursor_, *else_target, conjoin(p, Guard::make_not(g)), {});
  }

  Symbol error_state() { return create_state("error" + std::to_string(++errors_), line_); }

  // The error state of the property of an assertion or error call: one for
  // every copy of the call that inlining makes.
  Symbol property(const Expr& call, const std::string& text) {
    auto it = error_states_.find(&call);
    if (it != error_states_.end()) return it->second;
    Symbol error = error_state();
    properties_.push_back(CProperty{"line " + std::to_string(line_), line_, text, error});
    error_states_.emplace(&call, error);
    return error;
  }

  std::string call_text(const Expr& call) {
    auto b = static_cast<std::size_t>(call.call->text_begin), e = static_cast<std::size_t>(call.call->text_end);
    if (b > e || e > text_.size()) return "";
    return squeeze_blanks(text_.substr(b, e - b));
  }

  // A call statement of the conventions; false for any other call.
  bool convention_call(Symbol start, Symbol end, const Expr& call) {
    std::string f = callee(call);
    const auto& args = call.arguments();
    if (f == "assert" || f == "__VERIFIER_assert") {
      if (args.size() != 1) fail(f + " takes one argument");
      Symbol error = property(call, call_text(call));
      branch(start, end, error, *args[0]);
      return true;
    }
    if (f == "reach_error" || f == "__VERIFIER_error" || f == "__assert_fail") {
      Symbol error = property(call, f + "()");
      connect(start, error, Guard::make_true(), {});
      return true;
    }
    if (f == "__VERIFIER_assume" || f == "assume_abort_if_not") {
      if (args.size() != 1) fail(f + " takes one argument");
      branch(start, end, std::nullopt, *args[0]);
      return true;
    }
    if (f == "abort" || f == "exit" || f == "_exit" || f == "__VERIFIER_abort") return true;  // the path ends
    if (f.rfind("__VERIFIER_nondet_", 0) == 0) return false;
    return false;
  }

  void expression_statement(Symbol start, Symbol end, const Environment& env, const Stmt& s, const Expr& e) {
    DepthGuard guard;
    if (e.kind == K::Call && convention_call(start, end, e)) return;
    if (e.kind == K::Cast && e.type->types.size() == 1 && e.type->types[0].kind == TypeSpecifier::Kind::Void &&
        e.type->declarator->kind == Declarator::Kind::DeclName) {
      expression_statement(start, end, env, s, *e.a);  // (void) e
      return;
    }
    if (e.kind == K::Conditional) {
      // c ? a : b as a statement: if (c) a; else b;
      Symbol then_entry = new_state();
      expression_statement(then_entry, end, env, s, *e.b);
      Symbol else_entry = new_state();
      expression_statement(else_entry, end, env, s, *e.c);
      branch(start, then_entry, else_entry, *e.a);
      return;
    }
    if (e.kind == K::Sequence) {
      Symbol mid = new_state();
      expression_statement(start, mid, env, s, *e.a);
      expression_statement(mid, end, env, s, *e.b);
      return;
    }
    cursor_ = start;
    temps_ = 0;
    switch (e.kind) {
      case K::Assign: case K::SumAssign: case K::DifferenceAssign: case K::TimesAssign: case K::QuotientAssign:
      case K::RemainderAssign: case K::PreIncrement: case K::PreDecrement: case K::PostIncrement:
      case K::PostDecrement: case K::ShiftLeftAssign: case K::ShiftRightAssign: case K::BitwiseAndAssign:
      case K::BitwiseOrAssign: case K::BitwiseXorAssign: {
        auto [dest, type] = lvalue(*e.a, e.b && calls_function(*e.b));
        Lowered r = compound_value(e, dest, type);
        store(dest, type, r, end);
        return;
      }
      default: {
        value_for_effect(e);
        connect(cursor_, end, take_pending(), {});
        return;
      }
    }
  }

  void statement(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    DepthGuard guard;
    line_ = s.line;
    column_ = s.column;
    place(start);
    switch (s.kind) {
      case StmtKind::EmptyStatement:
        connect(start, end, Guard::make_true(), {});
        return;
      case StmtKind::ContinueStatement:
        if (!env.continue_target) fail("continue outside a loop");
        connect(start, *env.continue_target, Guard::make_true(), {});
        return;
      case StmtKind::BreakStatement:
        if (!env.break_target) fail("break outside a loop or switch");
        connect(start, *env.break_target, Guard::make_true(), {});
        return;
      case StmtKind::AssumeStatement:
        branch(start, end, std::nullopt, *s.e1);
        return;
      case StmtKind::ExpressionStatement:
        expression_statement(start, end, env, s, *s.e1);
        return;
      case StmtKind::LabeledStatement:
        labeled(start, end, env, s);
        return;
      case StmtKind::CompoundStatement:
        compound(start, end, env, s);
        return;
      case StmtKind::IfStatement: {
        Symbol then_entry = end;
        if (s.s1->kind != StmtKind::EmptyStatement) {
          then_entry = new_anchor();
          statement(then_entry, end, env, *s.s1);
        }
        line_ = s.line;
        column_ = s.column;
        Symbol else_entry = end;
        if (s.s2->kind != StmtKind::EmptyStatement) {
          else_entry = new_anchor();
          statement(else_entry, end, env, *s.s2);
        }
        line_ = s.line;
        column_ = s.column;
        branch(start, then_entry, else_entry, *s.e1);
        return;
      }
      case StmtKind::WhileStatement: {
        ++loop_depth_;
        Symbol body = new_anchor();
        branch(start, body, end, *s.e1);
        statement(body, start, Environment{start, end, env.switch_context}, *s.s1);
        --loop_depth_;
        return;
      }
      case StmtKind::DoWhileStatement: {
        ++loop_depth_;
        Symbol test = new_state();  // the condition's line is not kept: the loop's
        branch(test, start, end, *s.e1);
        statement(start, test, Environment{test, end, env.switch_context}, *s.s1);
        --loop_depth_;
        return;
      }
      case StmtKind::ForStatement: {
        Symbol test = start;
        if (s.e1) {
          test = new_state();
          cursor_ = start;
          temps_ = 0;
          value_for_effect_to(*s.e1, test);
        }
        ++loop_depth_;
        Symbol body = test;
        if (s.e2) {
          body = new_anchor();
          branch(test, body, end, *s.e2);
        }
        Symbol step_state = test;
        if (s.e3) {
          step_state = new_state();
          cursor_ = step_state;
          temps_ = 0;
          value_for_effect_to(*s.e3, test);
        }
        statement(body, step_state, Environment{step_state, end, env.switch_context}, *s.s1);
        --loop_depth_;
        return;
      }
      case StmtKind::SwitchStatement:
        switch_statement(start, end, env, s);
        return;
      case StmtKind::GotoStatement:
        connect(start, label_state(s.name), Guard::make_true(), {});
        return;
      case StmtKind::ReturnStatement:
        return_statement(start, s);
        return;
    }
  }

  // In main the path ends (main's value plays no part, but a call in it
  // runs); in an inlined call, the value is assigned to the call's result
  // and the path goes to the call's end.
  void return_statement(Symbol start, const Stmt& s) {
    const Frame& frame = *frames_.back();
    cursor_ = start;
    temps_ = 0;
    if (frame.is_main) {
      if (s.e1 && calls_function(*s.e1)) value_for_effect(*s.e1);
      return;
    }
    if (!s.e1) {
      connect(start, frame.result ? frame.no_value : frame.exit, Guard::make_true(), {});
      return;
    }
    if (!frame.result) {
      value_for_effect(*s.e1);
      connect(cursor_, frame.exit, take_pending(), {});
      return;
    }
    store(Value::var(*frame.result), frame.result_type, value(*s.e1), frame.exit);
  }

  // The header of a for loop: an expression statement from the cursor to
  // `target`.
  void value_for_effect_to(const Expr& e, Symbol target) {
    Stmt s;
    s.line = line_;
    s.column = column_;
    expression_statement(cursor_, target, Environment{}, s, e);
  }

  void labeled(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    switch (s.label.kind) {
      case Label::Kind::NamedLabel: {
        Symbol target = label_state(s.label.name);
        connect(start, target, Guard::make_true(), {});
        statement(target, end, env, *s.s1);
        return;
      }
      case Label::Kind::CaseLabel: {
        if (!env.switch_context) fail("case outside a switch");
        const SwitchContext& sw = *env.switch_context;
        std::int64_t v = constant_value(*s.label.value);
        std::string name = sw.prefix + "case" + std::to_string(v);
        if (Symbol::exists(name) && g_.graph.is_vertex(Symbol::of_string(name))) fail("duplicate case " + std::to_string(v));
        Symbol target = create_state(name, s.line);
        connect(sw.state, target, compare(Comparison::eq(sw.expression, Expression::integer(v))), {});
        connect(start, target, Guard::make_true(), {});
        statement(target, end, env, *s.s1);
        return;
      }
      case Label::Kind::DefaultLabel: {
        if (!env.switch_context) fail("default outside a switch");
        std::string name = env.switch_context->prefix + "default";
        if (Symbol::exists(name) && g_.graph.is_vertex(Symbol::of_string(name))) fail("duplicate default");
        Symbol target = create_state(name, s.line);
        connect(start, target, Guard::make_true(), {});
        statement(target, end, env, *s.s1);
        return;
      }
    }
  }

  void compound(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    line_ = s.line;
    Symbol current = start;
    for (const Declaration* d : s.declarations()) current = local_declaration(current, *d);
    const std::vector<const Stmt*>& list = s.statements();
    if (list.empty()) {
      line_ = s.end_line;
      place(current);
      connect(current, end, Guard::make_true(), {});
      return;
    }
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
      Symbol next = new_anchor();
      statement(current, next, env, *list[i]);
      current = next;
    }
    statement(current, end, env, *list.back());
  }

  // The values of the cases of this switch (not of the switches inside it).
  void case_values(const Stmt& s, std::vector<std::int64_t>& out) {
    DepthGuard guard;
    if (s.kind == StmtKind::SwitchStatement) return;
    if (s.kind == StmtKind::LabeledStatement && s.label.kind == Label::Kind::CaseLabel)
      out.push_back(constant_value(*s.label.value));
    for (const Stmt* t : s.statements()) case_values(*t, out);
    if (s.s1) case_values(*s.s1, out);
    if (s.s2) case_values(*s.s2, out);
  }

  void switch_statement(Symbol start, Symbol end, const Environment& env, const Stmt& s) {
    cursor_ = start;
    temps_ = 0;
    Lowered x = value(*s.e1);
    x = convert(std::move(x), promoted(x.type));
    Symbol test = cursor_;
    if (!pending_.empty()) {
      test = new_state();
      connect(cursor_, test, take_pending(), {});
    }
    if (!x.value && !x.e.is<Expression::Value>()) {
      // The cases compare a variable, not an expression computed again.
      Symbol t = temp("switch");
      Symbol next = new_state();
      connect(test, next, Guard::make_true(), {Command::numerical(Value::var(t), x.e)});
      test = next;
      x.e = Expression::var(t);
    }
    SwitchContext sw{test, x.e, function_ + ".switch" + std::to_string(++switches_) + "."};
    std::vector<std::int64_t> values;
    case_values(*s.s1, values);
    Symbol body = new_state();
    statement(body, end, Environment{env.continue_target, end, &sw}, *s.s1);
    Guard d = Guard::make_true();
    for (std::int64_t v : values) d = conjoin(std::move(d), compare(Comparison::neq(sw.expression, Expression::integer(v))));
    std::string default_name = sw.prefix + "default";
    if (Symbol::exists(default_name) && g_.graph.is_vertex(Symbol::of_string(default_name)))
      connect(test, Symbol::of_string(default_name), std::move(d), {});
    else
      connect(test, end, std::move(d), {});
  }
};

// Whether the function defined by `f` is one of the conventions'.
bool skipped(const FunctionDefinition& f) { return is_convention_function(Symbol::to_string(f.name)); }

Program parse(LexerState& state) {
  auto here = [&state] { return std::pair{state.start.line, state.start.column() + 1}; };
  try {
    return PublishedCParsing::the_parser(&PublishedCParsing::the_lexer, state);
  } catch (const SyntaxError&) {
    auto [l, c] = here();
    if (state.lexeme().empty()) throw SourceError(l, c, "syntax error at the end of the input");
    throw SourceError(l, c, "syntax error at '" + std::string(state.lexeme()) + "'");
  } catch (const LexError& e) {
    std::string reason = e.reason();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    throw SourceError(e.start().line, e.start().column() + 1, reason + " '" + e.lexeme() + "'");
  } catch (const IntConversionFailure&) {
    auto [l, c] = here();
    throw SourceError(l, c, "number out of range '" + std::string(state.lexeme()) + "'");
  } catch (const StackOverflow&) {
    auto [l, c] = here();
    throw SourceError(l, c, "input nested too deeply");
  }
}

}  // namespace

PublishedProgram compile_published(std::string text, const std::string& file_name) {
  LexerState state(std::string_view(text), file_name);
  Program program = parse(state);
  // The conventions' own definitions are not compiled.
  std::vector<ExternalDeclaration> kept;
  for (const ExternalDeclaration& ext : program.declarations) {
    if (ext.function && skipped(*ext.function)) continue;
    kept.push_back(ext);
  }
  program.declarations = std::move(kept);
  try {
    rename_shadowed_declarations(program);
    return Builder(text, file_name.empty() ? ProgramData(Nothing{}) : ProgramData(ProgramFile{file_name}))
        .build(program);
  } catch (const StackOverflow&) {
    throw SourceError(0, 0, "input nested too deeply");
  }
}

PublishedProgram compile_published_file(const std::string& path) { return compile_published(read_file(path), path); }

}  // namespace tally::c
