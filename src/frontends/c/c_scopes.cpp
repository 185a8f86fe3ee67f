/*
 * Renames declarations that shadow a live outer one, together with their uses, so that nested
 * variables of one name get different symbols. A single walk in source order declares names as it
 * meets them and resolves each identifier against the bindings open at that point. Tree nodes are
 * not edited in place: each visitor returns the same pointer when nothing below changed and a copy
 * from the arena otherwise, and callers compare pointers to decide whether they must copy too.
 * Only the program's top-level list is updated directly.
 */
#include "frontends/c/c_scopes.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/depth_guard.hpp"

namespace tally::c {

namespace {

class Scopes {
 public:
  // Opens level 0, which is never left, so level() always has an element to count.
  explicit Scopes(Arena& arena) : arena_(arena) { declared_.emplace_back(); }

  void run(Program& p) {
    for (ExternalDeclaration& ext : p.declarations) {
      if (ext.function) {
        auto [declarator, body] = function_body(*ext.function);
        // A changed pointer is the only sign of a renaming, so an untouched function keeps its
        // original definition node.
        if (body != ext.function->body || declarator != ext.function->declarator) {
          FunctionDefinition* f = arena_.make<FunctionDefinition>(*ext.function);
          f->declarator = declarator;
          f->body = body;
          ext.function = f;
        }
      } else {
        ext.declaration = declaration(ext.declaration);
      }
    }
  }

 private:
  // One live declaration of a name: the level it was made at and the symbol that its uses become.
  struct Binding {
    std::size_t level;
    Symbol to;
  };

  Arena& arena_;
  // The innermost binding is last. A vector stays in the map after its last binding is popped,
  // which is why lookup also tests for empty.
  std::unordered_map<Symbol, std::vector<Binding>> bindings_;
  // The names declared at each open level; level 0 is the file scope.
  std::vector<std::vector<Symbol>> declared_;

  std::size_t level() const { return declared_.size() - 1; }

  void enter() { declared_.emplace_back(); }
  void leave() {
    // Removes one binding for each name recorded at this level. This balances because declare
    // pushes to both structures together, and to neither for a redeclaration.
    for (Symbol s : declared_.back()) bindings_[s].pop_back();
    declared_.pop_back();
  }

  // Declares `name` in the innermost scope; returns the variable it names.
  Symbol declare(Symbol name) {
    std::vector<Binding>& live = bindings_[name];
    // A repeated declaration at the same level names the same variable, as with two file-scope
    // lines "int x;" or a body local spelled like a parameter.
    if (!live.empty() && live.back().level == level()) return live.back().to;
    Symbol to = name;
    // The suffix is the number of bindings already live: with a global x, a parameter x becomes
    // "x#1" and an x in a nested block "x#2". A sibling block opened later gets "x#2" again, so
    // names are distinct among live bindings, not across the whole function.
    if (!live.empty()) to = Symbol::add(Symbol::to_string(name) + "#" + std::to_string(live.size()));
    live.push_back(Binding{level(), to});
    declared_.back().push_back(name);
    return to;
  }

  Symbol lookup(Symbol name) const {
    auto it = bindings_.find(name);
    // A name with no live binding is left as written; function definitions, for instance, are not
    // declared by this pass.
    if (it == bindings_.end() || it->second.empty()) return name;
    return it->second.back().to;
  }

  const Declaration* declaration(const Declaration* d) {
    Declaration* copy = nullptr;
    for (std::size_t i = 0; i < d->declarators.size(); ++i) {
      const InitDeclarator& id = d->declarators[i];
      // The name is declared before its initializer is visited because C starts its scope there:
      // in "int x = x;" both become the inner x. Going left to right likewise lets a later
      // declarator use an earlier one.
      Symbol to = declare(id.name);
      const Init* init = id.init ? initializer(id.init) : nullptr;
      if (to != id.name || init != id.init) {
        if (!copy) copy = arena_.make<Declaration>(*d);
        copy->declarators[i].name = to;
        copy->declarators[i].init = init;
      }
    }
    return copy ? copy : d;
  }

  const Init* initializer(const Init* init) {
    DepthGuard guard;
    if (!init->is_list) {
      const Expr* e = expression(init->expression);
      if (e == init->expression) return init;
      Init* copy = arena_.make<Init>(*init);
      copy->expression = e;
      return copy;
    }
    Init* copy = nullptr;
    for (std::size_t i = 0; i < init->items.size(); ++i) {
      const Init* item = initializer(init->items[i]);
      if (item != init->items[i]) {
        if (!copy) copy = arena_.make<Init>(*init);
        copy->items[i] = item;
      }
    }
    return copy ? copy : init;
  }

  const Expr* maybe(const Expr* e) { return e ? expression(e) : nullptr; }

  const Expr* expression(const Expr* e) {
    DepthGuard guard;
    if (e->kind == ExprKind::Identifier) {
      Symbol to = lookup(e->symbol);
      if (to == e->symbol) return e;
      Expr* copy = arena_.make<Expr>(*e);
      copy->symbol = to;
      return copy;
    }
    const Expr* a = maybe(e->a);
    const Expr* b = maybe(e->b);
    const Expr* c = maybe(e->c);
    Expr* copy = nullptr;
    if (a != e->a || b != e->b || c != e->c) {
      copy = arena_.make<Expr>(*e);
      copy->a = a;
      copy->b = b;
      copy->c = c;
    }
    CallParts* call = nullptr;
    for (std::size_t i = 0; i < e->arguments().size(); ++i) {
      const Expr* arg = expression(e->arguments()[i]);
      if (arg != e->arguments()[i]) {
        if (!copy) copy = arena_.make<Expr>(*e);
        // The copied expression still shares its CallParts with the original, so these are copied
        // as well before an argument is replaced. In f(x, y) with only y renamed, both nodes are
        // copied once and the argument x is shared.
        if (!call) {
          call = arena_.make<CallParts>(*e->call);
          copy->call = call;
        }
        call->arguments[i] = arg;
      }
    }
    return copy ? copy : e;
  }

  const Stmt* statement(const Stmt* s) {
    DepthGuard guard;
    // Only a compound statement opens a scope here; the other kinds just pass the current one on
    // to their parts.
    if (s->kind == StmtKind::CompoundStatement) return compound(s);
    const Expr* v = s->label.value ? expression(s->label.value) : nullptr;
    const Expr* e1 = maybe(s->e1);
    const Expr* e2 = maybe(s->e2);
    const Expr* e3 = maybe(s->e3);
    const Stmt* s1 = s->s1 ? statement(s->s1) : nullptr;
    const Stmt* s2 = s->s2 ? statement(s->s2) : nullptr;
    if (v == s->label.value && e1 == s->e1 && e2 == s->e2 && e3 == s->e3 && s1 == s->s1 && s2 == s->s2) return s;
    Stmt* copy = arena_.make<Stmt>(*s);
    copy->label.value = v;
    copy->e1 = e1;
    copy->e2 = e2;
    copy->e3 = e3;
    copy->s1 = s1;
    copy->s2 = s2;
    return copy;
  }

  // The parameters of the function being defined: those of the function
  // declarator applied directly to its name.
  static const std::vector<FunctionParameter>* parameters(const Declarator* d) {
    // Walks inward until a function declarator sits directly on the name. For "int (*f(int a))(int
    // b)" that gives the list holding a, not the one holding b, which belongs to the returned
    // function type. The result is null when there is no such declarator.
    while (d && d->kind != Declarator::Kind::DeclName) {
      if (d->kind == Declarator::Kind::DeclFunction && d->inner && d->inner->kind == Declarator::Kind::DeclName) {
        return &d->parameters;
      }
      d = d->inner;
    }
    return nullptr;
  }

  // The declarator `d` with the parameters of the function being defined
  // named `names` (in their order, the unnamed ones skipped).
  const Declarator* with_parameter_names(const Declarator* d, const std::vector<Symbol>& names) {
    if (!d || d->kind == Declarator::Kind::DeclName) return d;
    // Every declarator on the way to the parameter list is copied, since each must point to the
    // new inner one.
    Declarator* copy = arena_.make<Declarator>(*d);
    if (d->kind == Declarator::Kind::DeclFunction && d->inner && d->inner->kind == Declarator::Kind::DeclName) {
      std::size_t k = 0;
      for (FunctionParameter& p : copy->parameters) {
        // This test must skip the same parameters as the loop in function_body that filled names,
        // or k would drift and give a parameter its neighbour's name.
        if (!p.ellipsis && p.parameter.name) p.parameter.name = names[k++];
      }
      return copy;
    }
    copy->inner = with_parameter_names(d->inner, names);
    return copy;
  }

  // A function's parameters are declared in the scope of its body's block;
  // a parameter that shadows a file-scope name is renamed in the
  // declarator as in the body.
  std::pair<const Declarator*, const Stmt*> function_body(const FunctionDefinition& f) {
    enter();
    const Declarator* declarator = f.declarator;
    if (const std::vector<FunctionParameter>* params = parameters(f.declarator)) {
      std::vector<Symbol> names;
      bool renamed = false;
      for (const FunctionParameter& p : *params) {
        if (p.ellipsis || !p.parameter.name) continue;
        // Names that did not change are collected too, keeping the list aligned with the named
        // parameters.
        names.push_back(declare(*p.parameter.name));
        renamed = renamed || names.back() != *p.parameter.name;
      }
      if (renamed) declarator = with_parameter_names(f.declarator, names);
    }
    // Calls block rather than compound, which would open a second level and treat a body local
    // named like a parameter as shadowing it.
    const Stmt* body = f.body->kind == StmtKind::CompoundStatement ? block(f.body) : statement(f.body);
    leave();
    return {declarator, body};
  }

  const Stmt* compound(const Stmt* s) {
    enter();
    const Stmt* result = block(s);
    leave();
    return result;
  }

  // The declarations and statements of a block, in the innermost scope.
  const Stmt* block(const Stmt* s) {
    Block* copy = nullptr;
    // Copies the block on the first change only; later changes go into that same copy.
    auto contents = [&]() -> Block& {
      if (!copy) copy = arena_.make<Block>(*s->block);
      return *copy;
    };
    // All declarations of the block are entered before any of its statements is visited, so the
    // statements see every one of them.
    for (std::size_t i = 0; i < s->declarations().size(); ++i) {
      const Declaration* d = declaration(s->declarations()[i]);
      if (d != s->declarations()[i]) contents().declarations[i] = d;
    }
    for (std::size_t i = 0; i < s->statements().size(); ++i) {
      const Stmt* t = statement(s->statements()[i]);
      if (t != s->statements()[i]) contents().statements[i] = t;
    }
    if (!copy) return s;
    // The statement has to be copied as well, because the original still points to the old block.
    Stmt* renamed = arena_.make<Stmt>(*s);
    renamed->block = copy;
    return renamed;
  }
};

}  // namespace

// New nodes come from the program's own arena, which must be set, so they are held in the same
// place as the tree that points to them.
void rename_shadowed_declarations(Program& program) { Scopes(*program.arena).run(program); }

}  // namespace tally::c
