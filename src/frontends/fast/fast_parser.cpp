/*
 * Builds a Program from the tokens of a LexerState by recursive descent, with one method for each
 * grammar rule and operator level. Each method looks at the current token through la(), drops it
 * with shift() and returns the finished sub-tree to its caller, so the tree grows from the leaves
 * up. The only state shared between the methods is the lexer state and one buffered token with its
 * flag. Guards need extra care: an opening parenthesis may hold a guard or an arithmetic
 * expression, and this is settled without backtracking by handing a finished piece back into the
 * rule that continues it. The first syntax error leaves by exception, so no partial Program is
 * returned.
 */
#include "frontends/fast/fast_parser.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "support/depth_guard.hpp"

namespace tally::fast {

namespace {

// Tree construction, in one place.
namespace mk {
Expression value(Value v) { return Expression::value(std::move(v)); }
Expression constant(Const c) { return value(Value::constant(std::move(c))); }
Expression variable(Symbol s) { return value(Value::var(s)); }
Expression neg(Expression e) { return Expression::neg(std::move(e)); }
// The operands are taken by value, so a caller can write e = plus(std::move(e), term()): whichever
// argument is evaluated first, term() never touches e.
Expression plus(Expression a, Expression b) { return Expression::plus(std::move(a), std::move(b)); }
Expression minus(Expression a, Expression b) { return Expression::minus(std::move(a), std::move(b)); }
Expression mul(Expression a, Expression b) { return Expression::mul(std::move(a), std::move(b)); }
Guard comparison(Comparison c) { return Formula::comparison(std::move(c)); }
}  // namespace mk

using TK = TokenKind;

// The contents of a parenthesis in a guard: a guard, or an expression that
// the enclosing comparison goes on with.
using Parenthesised = std::variant<Guard, Expression>;

// The dialect is a template parameter, so its tests are compile-time constants. A rule method
// starts with the look-ahead on the first token of its construct and ends just past its last one;
// the next token may then still be unread. Methods ending in _rest instead take a left operand
// that is already parsed.
template <Dialect D>
class Parser {
 public:
  // Only a reference is kept, so the lexer state must outlive the parser, and it moves forward as
  // tokens are read.
  explicit Parser(LexerState& state) : state_(state) {}

  Program program() {
    Program p;
    // The two calls consume the same stream, so their order is the order of the sections in the
    // source.
    p.model = model();
    p.strategy = strategy();
    return p;
  }

 private:
  static constexpr bool published_ = D == Dialect::Published;
  LexerState& state_;
  // The lexer writes only the field that belongs to the token's kind. The others keep values of
  // earlier tokens, so check the kind before reading num, rat, id or text.
  Token tok_;  // the lexer writes each token here
  // True while tok_ holds a token that has not been consumed yet.
  bool have_ = false;

  // The look-ahead token, read on first use.
  const Token& la() {
    if (!have_) {
      lex_token<D>(state_, tok_);
      have_ = true;
    }
    return tok_;
  }
  TK kind() { return la().kind; }
  // Where the look-ahead token starts.
  Place place() {
    // Forces the token to be read first; otherwise the start position would still be that of the
    // token before it.
    la();
    return Place{state_.start.line, state_.start.column()};
  }
  bool at(TK k) { return kind() == k; }
  // Only marks the token as consumed. Nothing is read until the next la(), so tok_ keeps its old
  // value until then, and a shift after the last token does not touch the input behind it.
  void shift() { have_ = false; }
  [[noreturn]] void error() {
    // Makes sure the offending token has been read, so that the lexer state stands at it when the
    // exception leaves. If that token is itself malformed, the lexer's error comes out instead.
    la();
    throw SyntaxError();
  }
  void expect(TK k) {
    if (!at(k)) error();
    shift();
  }
  Symbol ident() {
    if (!at(TK::Id)) error();
    Symbol s = tok_.id;
    shift();
    return s;
  }
  std::int64_t integer() {
    if (!at(TK::Num)) error();
    std::int64_t n = tok_.num;
    shift();
    return n;
  }

  std::vector<Symbol> ident_list() {
    // A list has at least one name, and a comma must be followed by another. Order and duplicates
    // are kept as written.
    std::vector<Symbol> ids{ident()};
    while (at(TK::Comma)) {
      shift();
      ids.push_back(ident());
    }
    return ids;
  }

  // ---- model ----

  Model model() {
    Model m;
    expect(TK::Model);
    m.name = ident();
    expect(TK::LBrace);
    expect(TK::Var);
    m.variables = ident_list();
    expect(TK::Semi);
    if (at(TK::Array)) {
      shift();
      m.arrays = ident_list();
      expect(TK::Semi);
    }
    // Taken before expect(), which consumes the keyword; afterwards place() would give the
    // position of the first state name.
    m.states_place = place();
    expect(TK::States);
    m.states = ident_list();
    expect(TK::Semi);
    // The body runs before the test, so a model without a transition is a syntax error raised
    // inside transition().
    do {
      m.transitions.push_back(transition());
    } while (at(TK::Trans));
    expect(TK::RBrace);
    return m;
  }

  Transition transition() {
    Place where = place();
    expect(TK::Trans);
    Symbol name = ident();
    expect(TK::Assign);
    expect(TK::LBrace);
    expect(TK::From);
    expect(TK::Assign);
    Symbol from = ident();
    expect(TK::Semi);
    expect(TK::To);
    expect(TK::Assign);
    Symbol to = ident();
    expect(TK::Semi);
    expect(TK::Guard);
    expect(TK::Assign);
    Guard g = guard();
    expect(TK::Semi);
    std::vector<Command> action;
    if (at(TK::Action)) {
      shift();
      expect(TK::Assign);
      // For "action := ;" the result is the same empty vector as for a transition with no action
      // part. In the strict dialect this test is constant false, and command() then rejects the
      // semicolon because it needs a name.
      if (published_ && at(TK::Semi)) {
        shift();
        expect(TK::RBrace);
        expect(TK::Semi);
        return Transition{name, from, to, std::move(g), {}, where};
      }
      action.push_back(command());
      while (at(TK::Comma)) {
        shift();
        action.push_back(command());
      }
      // The action is kept with the graph for the whole run: no spare room.
      action.shrink_to_fit();
      expect(TK::Semi);
    }
    expect(TK::RBrace);
    expect(TK::Semi);
    return Transition{name, from, to, std::move(g), std::move(action), where};
  }

  Command command() {
    Value lhs = lvalue();
    // The prime follows the whole left side, index included: x' = x + 1 or a[i]' = 0.
    expect(TK::Prime);
    expect(TK::Equal);
    return Command::numerical(std::move(lhs), expr());
  }

  Value lvalue() {
    Symbol id = ident();
    // Without a bracket the name is a plain variable, and the token just looked at stays buffered
    // for the caller.
    if (!at(TK::LBracket)) return Value::var(id);
    shift();
    Expression index = index_expr();
    expect(TK::RBracket);
    return Value::array(id, std::move(index));
  }

  // ---- expressions ----

  bool starts_expr() {
    switch (kind()) {
      case TK::Num: case TK::Rat: case TK::Id: case TK::LParen: case TK::Minus:
      case TK::Undeterministic:
        return true;
      default:
        return false;
    }
  }

  // A number, and the variable it multiplies when a name follows it.
  Expression number_term() {
    // The look-ahead must be Num or Rat here. A name directly after the number multiplies it, so
    // 2x gives 2 * x and binds tighter than a written "*". Only a plain variable can follow: in
    // 2a[1] the bracket is left over and no caller accepts it.
    Const c = at(TK::Num) ? Const::integer(tok_.num) : Const::rational(tok_.rat);
    shift();
    if (!at(TK::Id)) return mk::constant(std::move(c));
    Symbol id = tok_.id;
    shift();
    return mk::mul(mk::constant(std::move(c)), mk::variable(id));
  }

  // Split into a first operand and a rest, so that a guard which has already read "(x + 1)" as an
  // expression can go on with "* 2" or "- y" through the _rest methods.
  Expression expr() { return expr_rest(term()); }
  Expression expr_rest(Expression e) {
    for (;;) {
      if (at(TK::Plus)) {
        shift();
        // The tree so far becomes the left operand, which groups to the left: a - b - c is (a - b)
        // - c. The loop also keeps a long sum from deepening the call stack.
        e = mk::plus(std::move(e), term());
      } else if (at(TK::Minus)) {
        shift();
        e = mk::minus(std::move(e), term());
      } else {
        return e;
      }
    }
  }
  Expression term() { return term_rest(factor()); }
  Expression term_rest(Expression e) {
    while (at(TK::Mul)) {
      shift();
      e = mk::mul(std::move(e), factor());
    }
    return e;
  }
  Expression factor() {
    // Nested parentheses and runs of minus signs come back to this method, one call for each
    // level.
    DepthGuard depth;
    switch (kind()) {
      case TK::Num:
      case TK::Rat:
        return number_term();
      case TK::Id:
        return mk::value(lvalue());
      case TK::LParen: {
        shift();
        Expression e = expr();
        expect(TK::RParen);
        return e;
      }
      case TK::Minus:
        shift();
        // The minus takes just the next factor, so -a * b is (-a) * b, while -2x is -(2 * x)
        // because number_term() takes the name too.
        return mk::neg(factor());
      case TK::Undeterministic:
        shift();
        return mk::value(Value::unknown());
      default:
        error();
    }
  }

  // Indices have a smaller grammar than expressions: sums and differences of numbers, plain
  // variables and parentheses, with no "*" and no "?". A multiple can still be written as 2i,
  // through number_term().
  Expression index_expr() {
    Expression e = index_term();
    for (;;) {
      if (at(TK::Plus)) {
        shift();
        e = mk::plus(std::move(e), index_term());
      } else if (at(TK::Minus)) {
        shift();
        e = mk::minus(std::move(e), index_term());
      } else {
        return e;
      }
    }
  }
  Expression index_term() {
    DepthGuard depth;
    switch (kind()) {
      case TK::Num:
      case TK::Rat:
        return number_term();
      case TK::Id:
        // Takes a bare name, not an lvalue, so an array cell cannot be used as an index: in
        // a[b[1]] the second "[" is a syntax error.
        return mk::variable(ident());
      case TK::LParen: {
        shift();
        Expression e = index_expr();
        expect(TK::RParen);
        return e;
      }
      case TK::Minus:
        shift();
        // A leading minus is built as a subtraction from 0 instead of a negation node: -i + 1
        // becomes (0 - i) + 1.
        return mk::minus(mk::constant(Const::integer(0)), index_term());
      default:
        error();
    }
  }

  // ---- guards ----

  Guard guard(std::optional<Guard> first = std::nullopt) {
    // When given, `first` is an operand that the caller has already parsed; it is passed down
    // unchanged through each level to conjunction(), which uses it in place of its first atom.
    Guard a = implication(std::move(first));
    // At most one "<=>" is read at this level. In a <=> b <=> c the second one stays as
    // look-ahead, and the caller, which expects a closing token, rejects it.
    if (!at(TK::Equiv)) return a;
    shift();
    Guard b = implication();
    // The equivalence is stored as (a => b) && (b => a). Both sides are used twice, so they are
    // passed as copies and not moved.
    return Formula::make_and(Formula::make_imply(a, b), Formula::make_imply(b, a));
  }
  // "=>" groups to the right: a => b => c is a => (b => c).
  Guard implication(std::optional<Guard> first = std::nullopt) {
    Guard head = disjunction(std::move(first));
    if (!at(TK::Imply)) return head;
    // The operands are collected first and then folded from the back, which gives right grouping
    // without recursion. For a => b => c, g starts as c, then i = 1 gives b => c, i = 0 gives a =>
    // (b => c), and the loop stops.
    std::vector<Guard> operands{std::move(head)};
    while (at(TK::Imply)) {
      shift();
      operands.push_back(disjunction());
    }
    Guard g = std::move(operands.back());
    for (std::size_t i = operands.size() - 1; i-- > 0;) g = Formula::make_imply(std::move(operands[i]), std::move(g));
    return g;
  }
  Guard disjunction(std::optional<Guard> first = std::nullopt) {
    Guard g = conjunction(std::move(first));
    while (at(TK::OrOr)) {
      shift();
      g = Formula::make_or(std::move(g), conjunction());
    }
    return g;
  }
  Guard conjunction(std::optional<Guard> first = std::nullopt) {
    // The one place where `first` is consumed. With it the look-ahead is already past that
    // operand, so calling guard_atom() would wrongly ask for another.
    Guard g = first ? std::move(*first) : guard_atom();
    while (at(TK::AndAnd)) {
      shift();
      g = Formula::make_and(std::move(g), guard_atom());
    }
    return g;
  }
  Guard guard_atom() {
    DepthGuard depth;
    switch (kind()) {
      case TK::True:
        shift();
        return Formula::make_true();
      case TK::False:
        shift();
        return Formula::make_false();
      case TK::Excla: {
        shift();
        // In a guard the negation needs parentheses, so !(x > 0) is read and !x > 0 is refused.
        expect(TK::LParen);
        Guard g = guard();
        expect(TK::RParen);
        return Formula::make_not(std::move(g));
      }
      case TK::LParen: {
        shift();
        Parenthesised p = parenthesised();
        if (auto* g = std::get_if<Guard>(&p)) return std::move(*g);
        // The parenthesis was only the start of a left side. For (x + 1) * 2 > y, the part x + 1
        // comes back, term_rest() multiplies it by 2, expr_rest() would add further terms, and
        // comparison() reads "> y". The order matters: "*" has to be taken before "+" and "-".
        return comparison(expr_rest(term_rest(std::get<Expression>(std::move(p)))));
      }
      default:
        if (!starts_expr()) error();
        return comparison(expr());
    }
  }

  // After "(" in a guard: either a parenthesised guard or the start of an
  // expression. Reads up to the closing ")".
  Parenthesised parenthesised() {
    // The opening parenthesis has already been consumed. The closing one is consumed on each path
    // that returns, so the caller continues right behind it.
    DepthGuard depth;
    switch (kind()) {
      case TK::True:
      case TK::False:
      case TK::Excla: {
        // No expression starts with these tokens, so the content must be a guard.
        Guard g = guard();
        expect(TK::RParen);
        return g;
      }
      case TK::LParen: {
        shift();
        Parenthesised inner = parenthesised();
        if (auto* g = std::get_if<Guard>(&inner)) {
          // The inner guard is the first operand of what follows inside the outer parenthesis, as
          // in ((x > 0) && y > 0).
          Guard outer = guard(std::move(*g));
          expect(TK::RParen);
          return outer;
        }
        // The inner parenthesis held an expression, which may continue before the outer one
        // closes. In ((x + 1) * 2 > y), x + 1 is extended to (x + 1) * 2, and after_expression()
        // then finds ">" and turns the whole into a guard.
        return after_expression(expr_rest(term_rest(std::get<Expression>(std::move(inner)))));
      }
      default:
        if (!starts_expr()) error();
        return after_expression(expr());
    }
  }
  Parenthesised after_expression(Expression e) {
    // A closing parenthesis right after the expression leaves the question open for the caller.
    // With another token a relation must follow, and the content is a guard whose first operand is
    // that comparison.
    if (at(TK::RParen)) {
      shift();
      return e;
    }
    Guard g = guard(comparison(std::move(e)));
    expect(TK::RParen);
    return g;
  }

  // The relation and right side of a comparison whose left side is `a`.
  Guard comparison(Expression a) {
    // Saved now because parsing the right side overwrites the token. The first switch rejects a
    // token that is not a relation before it is consumed, so the error is reported there.
    TK op = kind();
    switch (op) {
      case TK::GreaterEqual: case TK::Greater: case TK::LessEqual: case TK::Less:
      case TK::Equal: case TK::Disequal:
        break;
      default:
        error();
    }
    shift();
    Expression b = expr();
    switch (op) {
      case TK::GreaterEqual: return mk::comparison(Comparison::greater_eq(std::move(a), std::move(b)));
      case TK::Greater: return mk::comparison(Comparison::greater(std::move(a), std::move(b)));
      // "<=" and "<" have no form of their own: the sides are swapped, so x <= 5 is stored as 5 >=
      // x and x < 5 as 5 > x.
      case TK::LessEqual: return mk::comparison(Comparison::greater_eq(std::move(b), std::move(a)));
      case TK::Less: return mk::comparison(Comparison::greater(std::move(b), std::move(a)));
      case TK::Equal: return mk::comparison(Comparison::eq(std::move(a), std::move(b)));
      // Only Disequal can reach this default, since the first switch let six relations through and
      // five are handled above.
      default: return mk::comparison(Comparison::neq(std::move(a), std::move(b)));
    }
  }

  // ---- strategy ----

  Strategy strategy() {
    Strategy s;
    expect(TK::Strategy);
    s.name = ident();
    expect(TK::LBrace);
    s.instructions = instructions();
    // The closing brace ends the input: nothing after it is read.
    if (!at(TK::RBrace)) error();
    shift();
    return s;
  }

  // Decides whether a list of instructions goes on. In the strict dialect "boolean" ends the list,
  // and the caller then reports it as an unexpected token. A new kind of instruction must be added
  // both here and in instruction().
  bool starts_instruction() {
    switch (kind()) {
      case TK::Region: case TK::StratTrans: case TK::SetMaxState: case TK::SetMaxAcc:
      case TK::Print: case TK::If:
        return true;
      case TK::Boolean:
        return published_;
      default:
        return false;
    }
  }

  std::vector<Instruction> instructions() {
    std::vector<Instruction> list;
    // At least one instruction is required, so an empty strategy or an empty branch is a syntax
    // error. An empty else_branch therefore means that no "else" was written.
    do {
      list.push_back(instruction());
    } while (starts_instruction());
    return list;
  }

  Instruction instruction() {
    DepthGuard depth;
    Instruction ins;
    ins.place = place();
    switch (kind()) {
      case TK::Region: {
        shift();
        ins.kind = Instruction::Kind::Define;
        ins.definition.kind = Definition::Kind::DefRegion;
        ins.definition.name = ident();
        expect(TK::Assign);
        ins.definition.region = region();
        expect(TK::Semi);
        return ins;
      }
      case TK::Boolean: {
        if (!published_) error();
        shift();
        ins.kind = Instruction::Kind::Define;
        ins.definition.kind = Definition::Kind::DefCondition;
        ins.definition.name = ident();
        expect(TK::Assign);
        ins.definition.condition = condition();
        expect(TK::Semi);
        return ins;
      }
      case TK::StratTrans: {
        shift();
        ins.kind = Instruction::Kind::Define;
        ins.definition.kind = Definition::Kind::DefTransitions;
        ins.definition.name = ident();
        expect(TK::Assign);
        if (at(TK::LBrace)) {
          shift();
          ins.definition.transitions = ident_list();
          expect(TK::RBrace);
        } else {
          ins.definition.transitions = {ident()};
        }
        expect(TK::Semi);
        return ins;
      }
      case TK::SetMaxState:
      case TK::SetMaxAcc: {
        ins.kind = Instruction::Kind::SetLimit;
        // The keyword is still the look-ahead here; after the shift, at() would test the
        // parenthesis instead.
        ins.limit = at(TK::SetMaxState) ? LimitKind::MaxState : LimitKind::MaxAcc;
        shift();
        expect(TK::LParen);
        ins.limit_value = integer();
        expect(TK::RParen);
        expect(TK::Semi);
        return ins;
      }
      case TK::Print: {
        shift();
        ins.kind = Instruction::Kind::Print;
        expect(TK::LParen);
        if (at(TK::String)) {
          // The text is a view that lasts only until the next token is read, so it is copied
          // before going on.
          ins.text = std::string(tok_.text);
          shift();
        } else if (at(TK::DoubleQuote)) {
          shift();
          // Here the quoted text arrives as separate names, at least one. They are joined with
          // single spaces, so the original spacing is lost, and a number or keyword between the
          // quotes is a syntax error.
          ins.text = Symbol::to_string(ident());
          while (at(TK::Id)) {
            ins.text += ' ';
            ins.text += Symbol::to_string(tok_.id);
            shift();
          }
          expect(TK::DoubleQuote);
        } else {
          ins.print_region = true;
          ins.printed = ident();
        }
        expect(TK::RParen);
        expect(TK::Semi);
        return ins;
      }
      case TK::If: {
        shift();
        ins.kind = Instruction::Kind::If;
        ins.condition = condition();
        expect(TK::Then);
        ins.then_branch = instructions();
        if (at(TK::Else)) {
          shift();
          ins.else_branch = instructions();
        }
        // Each "if" has its own closing keyword, so an "else" belongs to the innermost "if" that
        // is still open.
        expect(TK::Endif);
        return ins;
      }
      default:
        error();
    }
  }

  // The node becomes const once it is shared, so its fields must be filled in before this call.
  static RegionPtr make_region(Region r) { return std::make_shared<const Region>(std::move(r)); }

  RegionPtr region() {
    RegionPtr r = region_inter();
    while (at(TK::OrOr)) {
      shift();
      Region u{Region::Kind::Union};
      // The region read so far becomes the left child: a || b || c is (a || b) || c. The "&&"
      // level below works the same way.
      u.left = std::move(r);
      u.right = region_inter();
      r = make_region(std::move(u));
    }
    return r;
  }
  RegionPtr region_inter() {
    RegionPtr r = region_atom();
    while (at(TK::AndAnd)) {
      shift();
      Region i{Region::Kind::Inter};
      i.left = std::move(r);
      i.right = region_atom();
      r = make_region(std::move(i));
    }
    return r;
  }
  RegionPtr region_atom() {
    DepthGuard depth;
    Place where = place();
    switch (kind()) {
      case TK::Id: {
        Region r{Region::Kind::Var};
        r.place = where;
        r.var = ident();
        return make_region(std::move(r));
      }
      case TK::LBrace: {
        shift();
        Region r{Region::Kind::Guard};
        r.place = where;
        r.guard = guard();
        expect(TK::RBrace);
        return make_region(std::move(r));
      }
      case TK::Excla: {
        shift();
        Region r{Region::Kind::Complement};
        r.place = where;
        // Negates only the next atom, so !a && b is (!a) && b. Unlike in guards, no parentheses
        // are needed.
        r.left = region_atom();
        return make_region(std::move(r));
      }
      case TK::LParen: {
        shift();
        RegionPtr r = region();
        expect(TK::RParen);
        return r;
      }
      case TK::Pre:
      case TK::Post: {
        // The kind is read from the keyword before shift() gives it up.
        Region r{at(TK::Pre) ? Region::Kind::Pre : Region::Kind::Post};
        r.place = where;
        shift();
        expect(TK::Mul);
        expect(TK::LParen);
        r.left = region();
        expect(TK::Comma);
        // At least one transition name is required. For pre*(r, t1, t2, 5), left is r, the
        // transitions are t1 and t2, and bound is 5. The number ends the list, so it can only come
        // last; without it bound stays 0, the same as a written 0.
        r.transitions.push_back(ident());
        while (at(TK::Comma)) {
          shift();
          if (at(TK::Num)) {
            r.bound = integer();
            break;
          }
          r.transitions.push_back(ident());
        }
        expect(TK::RParen);
        return make_region(std::move(r));
      }
      default:
        error();
    }
  }

  static StratFormulaPtr make_formula(StratFormula f) {
    return std::make_shared<const StratFormula>(std::move(f));
  }
  StratFormulaPtr binary(StratFormula::Kind k, StratFormulaPtr a, StratFormulaPtr b) {
    StratFormula f{k};
    f.left = std::move(a);
    f.right = std::move(b);
    return make_formula(std::move(f));
  }

  StratFormulaPtr condition() {
    // Conditions use the words "or" and "and", and "=" binds tightest: a = b and c or d is ((a =
    // b) and c) or d. Each level groups to the left.
    StratFormulaPtr c = condition_and();
    while (at(TK::Or)) {
      shift();
      c = binary(StratFormula::Kind::Or, std::move(c), condition_and());
    }
    return c;
  }
  StratFormulaPtr condition_and() {
    StratFormulaPtr c = condition_equal();
    while (at(TK::And)) {
      shift();
      c = binary(StratFormula::Kind::And, std::move(c), condition_equal());
    }
    return c;
  }
  StratFormulaPtr condition_equal() {
    StratFormulaPtr c = condition_atom();
    while (at(TK::Equal)) {
      shift();
      c = binary(StratFormula::Kind::Equal, std::move(c), condition_atom());
    }
    return c;
  }
  StratFormulaPtr condition_atom() {
    DepthGuard depth;
    Place where = place();
    switch (kind()) {
      case TK::Id: {
        StratFormula f{StratFormula::Kind::Var};
        f.place = where;
        f.var = ident();
        return make_formula(std::move(f));
      }
      case TK::True:
        shift();
        return make_formula(StratFormula{StratFormula::Kind::True});
      case TK::False:
        shift();
        return make_formula(StratFormula{StratFormula::Kind::False});
      case TK::StratEqSet:  // the keyword "subSet"
      case TK::StratSubSet: {
        // The token names are crossed with the node kinds: StratEqSet makes a SubSet node and
        // StratSubSet an EqSet node. This follows the way the lexer assigns the keywords, so
        // straightening the names on one side only would exchange the two tests.
        StratFormula f{at(TK::StratEqSet) ? StratFormula::Kind::SubSet : StratFormula::Kind::EqSet};
        f.place = where;
        shift();
        expect(TK::LParen);
        f.region_left = region();
        expect(TK::Comma);
        f.region_right = region();
        expect(TK::RParen);
        return make_formula(std::move(f));
      }
      case TK::StratIsEmpty: {
        shift();
        StratFormula f{StratFormula::Kind::IsEmpty};
        f.place = where;
        expect(TK::LParen);
        f.region_left = region();
        expect(TK::RParen);
        return make_formula(std::move(f));
      }
      case TK::Excla: {
        shift();
        // As in guards, and unlike in regions, the negated condition must stand in parentheses.
        expect(TK::LParen);
        StratFormula f{StratFormula::Kind::Not};
        f.left = condition();
        expect(TK::RParen);
        return make_formula(std::move(f));
      }
      case TK::LParen: {
        shift();
        StratFormulaPtr c = condition();
        expect(TK::RParen);
        return c;
      }
      default:
        error();
    }
  }
};

}  // namespace

Program parse_program(LexerState& state, Dialect dialect) {
  // Turns the run-time dialect into the template argument. The look-ahead lives in the temporary
  // parser, while the position reached stays in `state` for the caller.
  if (dialect == Dialect::Published) return Parser<Dialect::Published>(state).program();
  return Parser<Dialect::Strict>(state).program();
}

}  // namespace tally::fast
