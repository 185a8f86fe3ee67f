// The parser reports a syntax error at the first token that cannot continue a
// valid prefix of the language. An Earley recognizer over the grammar (with
// its precedence levels written out) gives the same place independently, and
// the two are compared on many mutated models.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "frontends/fast/fast_parser.hpp"
#include "support/format.hpp"

namespace tally::fast {
namespace {

using K = TokenKind;

// Translates the words of the grammar below into token kinds. Each terminal used there needs an
// entry, or building the recognizer throws. INT, RAT and ID stand for whole classes of tokens and
// not for a spelling.
const std::map<std::string, K>& terminals() {
  static const std::map<std::string, K> t = {
      {",", K::Comma}, {";", K::Semi}, {"'", K::Prime}, {"(", K::LParen}, {")", K::RParen},
      {"{", K::LBrace}, {"}", K::RBrace}, {"[", K::LBracket}, {"]", K::RBracket}, {"\"", K::DoubleQuote},
      {"+", K::Plus}, {"-", K::Minus}, {"*", K::Mul}, {">", K::Greater}, {"<", K::Less},
      {">=", K::GreaterEqual}, {"<=", K::LessEqual}, {"=", K::Equal}, {"<>", K::Disequal}, {":=", K::Assign},
      {"&&", K::AndAnd}, {"||", K::OrOr}, {"!", K::Excla}, {"=>", K::Imply}, {"<=>", K::Equiv},
      {"?", K::Undeterministic}, {"model", K::Model}, {"var", K::Var}, {"array", K::Array},
      {"states", K::States}, {"transition", K::Trans}, {"from", K::From}, {"to", K::To}, {"guard", K::Guard},
      {"action", K::Action}, {"pre", K::Pre}, {"post", K::Post}, {"false", K::False}, {"true", K::True},
      {"strategy", K::Strategy}, {"Region", K::Region}, {"Transitions", K::StratTrans},
      {"eqSet", K::StratSubSet}, {"subSet", K::StratEqSet}, {"isEmpty", K::StratIsEmpty},
      {"setMaxState", K::SetMaxState}, {"setMaxAcc", K::SetMaxAcc}, {"print", K::Print}, {"if", K::If},
      {"endif", K::Endif}, {"then", K::Then}, {"else", K::Else}, {"and", K::And}, {"or", K::Or},
      {"INT", K::Num}, {"RAT", K::Rat}, {"ID", K::Id},
  };
  return t;
}

// Nonterminals are written <name>; an empty right side is written "".
const char* const kGrammar[] = {
    "<program> -> <model> <strategy>",
    "<model> -> model ID { var <ids> ; <arrays> states <ids> ; <transitions> }",
    "<arrays> -> ",
    "<arrays> -> array <ids> ;",
    "<ids> -> ID",
    "<ids> -> <ids> , ID",
    "<transitions> -> <transition>",
    "<transitions> -> <transitions> <transition>",
    "<transition> -> transition ID := { from := ID ; to := ID ; guard := <guard> ; <action> } ;",
    "<action> -> ",
    "<action> -> action := <commands> ;",
    "<commands> -> <command>",
    "<commands> -> <commands> , <command>",
    "<command> -> <lvalue> ' = <expr>",
    "<lvalue> -> ID",
    "<lvalue> -> ID [ <iexpr> ]",
    "<guard> -> <gimp>",
    "<guard> -> <gimp> <=> <gimp>",
    "<gimp> -> <gor>",
    "<gimp> -> <gor> => <gimp>",
    "<gor> -> <gand>",
    "<gor> -> <gor> || <gand>",
    "<gand> -> <gatom>",
    "<gand> -> <gand> && <gatom>",
    "<gatom> -> true",
    "<gatom> -> false",
    "<gatom> -> ( <guard> )",
    "<gatom> -> ! ( <guard> )",
    "<gatom> -> <expr> <relop> <expr>",
    "<relop> -> >=", "<relop> -> >", "<relop> -> <=", "<relop> -> <", "<relop> -> =", "<relop> -> <>",
    "<expr> -> <term>",
    "<expr> -> <expr> + <term>",
    "<expr> -> <expr> - <term>",
    "<term> -> <factor>",
    "<term> -> <term> * <factor>",
    "<factor> -> <number>",
    "<factor> -> <lvalue>",
    "<factor> -> <number> ID",
    "<factor> -> ( <expr> )",
    "<factor> -> - <factor>",
    "<factor> -> ?",
    "<number> -> INT",
    "<number> -> RAT",
    "<iexpr> -> <iterm>",
    "<iexpr> -> <iexpr> + <iterm>",
    "<iexpr> -> <iexpr> - <iterm>",
    "<iterm> -> <number>",
    "<iterm> -> ID",
    "<iterm> -> <number> ID",
    "<iterm> -> ( <iexpr> )",
    "<iterm> -> - <iterm>",
    "<strategy> -> strategy ID { <instructions> }",
    "<instructions> -> <instruction>",
    "<instructions> -> <instructions> <instruction>",
    "<instruction> -> Region ID := <region> ;",
    "<instruction> -> Transitions ID := ID ;",
    "<instruction> -> Transitions ID := { <ids> } ;",
    "<instruction> -> setMaxState ( INT ) ;",
    "<instruction> -> setMaxAcc ( INT ) ;",
    "<instruction> -> print ( ID ) ;",
    "<instruction> -> print ( \" <names> \" ) ;",
    "<instruction> -> if <cond> then <instructions> endif",
    "<instruction> -> if <cond> then <instructions> else <instructions> endif",
    "<names> -> ID",
    "<names> -> <names> ID",
    "<region> -> <rand>",
    "<region> -> <region> || <rand>",
    "<rand> -> <rnot>",
    "<rand> -> <rand> && <rnot>",
    "<rnot> -> ! <rnot>",
    "<rnot> -> <ratom>",
    "<ratom> -> ID",
    "<ratom> -> { <guard> }",
    "<ratom> -> ( <region> )",
    "<ratom> -> pre * ( <region> , <ids> <bound> )",
    "<ratom> -> post * ( <region> , <ids> <bound> )",
    "<bound> -> ",
    "<bound> -> , INT",
    "<cond> -> <cand>",
    "<cond> -> <cond> or <cand>",
    "<cand> -> <ceq>",
    "<cand> -> <cand> and <ceq>",
    "<ceq> -> <catom>",
    "<ceq> -> <ceq> = <catom>",
    "<catom> -> ID",
    "<catom> -> true",
    "<catom> -> false",
    "<catom> -> subSet ( <region> , <region> )",
    "<catom> -> eqSet ( <region> , <region> )",
    "<catom> -> isEmpty ( <region> )",
    "<catom> -> ! ( <cond> )",
    "<catom> -> ( <cond> )",
};

// Symbols: terminals are token kinds (0 .. kNonterminal-1), nonterminals from kNonterminal on.
constexpr int kNonterminal = 1000;

// An Earley recognizer for kGrammar. The constructor turns the text rules into numbers and finds
// the nonterminals that can be empty; after that the object does not change, and viable_prefix may
// be called for many inputs. For a position k, the set holds every partly read rule that fits the
// first k tokens, so a token that no item waits for is the first one that no valid program allows.
class Earley {
 public:
  Earley() {
    std::map<std::string, int> nts;
    // The first mention of a name gives it the next number: <program> is 1000, <model> 1001,
    // <strategy> 1002. A later mention finds the entry and keeps its number.
    auto nt = [&](const std::string& name) {
      auto it = nts.emplace(name, kNonterminal + static_cast<int>(nts.size())).first;
      return it->second;
    };
    for (const char* line : kGrammar) {
      std::istringstream in(line);
      std::string lhs, arrow, sym;
      in >> lhs >> arrow;
      Rule r{nt(lhs), {}};
      while (in >> sym) {
        // "<=>" looks like a nonterminal with its angle brackets and is excluded by name; "<>" is
        // excluded by the length.
        if (sym.size() > 2 && sym.front() == '<' && sym.back() == '>' && sym != "<=>") {
          r.rhs.push_back(nt(sym));
        } else {
          // at throws on a word without an entry, so a typing error in the grammar does not pass
          // unnoticed.
          r.rhs.push_back(static_cast<int>(terminals().at(sym)));
        }
      }
      rules_.push_back(r);
    }
    start_ = nts.at("<program>");
    for (std::size_t r = 0; r < rules_.size(); ++r) by_lhs_[rules_[r].lhs].push_back(r);
    // Nullable nonterminals, to a fixed point.
    for (bool changed = true; changed;) {
      changed = false;
      for (const Rule& r : rules_) {
        if (nullable_.count(r.lhs)) continue;
        // An empty right side leaves this true, which brings <arrays>, <action> and <bound> into
        // the set.
        bool all = true;
        for (int s : r.rhs) all = all && nullable_.count(s);
        // The insertion stands first in the condition, so it is carried out even when an earlier
        // rule has already set the flag.
        if (all) changed = nullable_.insert(r.lhs).second || changed;
      }
    }
  }

  // The number of tokens before the first one that no valid prefix allows;
  // `accepted` tells whether a whole program ends at that point instead.
  std::size_t viable_prefix(const std::vector<K>& tokens, bool& accepted) const {
    // One set more than there are tokens: set k describes the state after k tokens, from 0 up to
    // the whole input.
    std::vector<Set> sets(tokens.size() + 1);
    // The start rules enter set 0 with nothing read yet.
    for (std::size_t r : by_lhs_.at(start_)) add(sets[0], {r, 0, 0});
    accepted = false;
    for (std::size_t k = 0;; ++k) {
      // The set must be complete before it is used, because the waiting lists read below are
      // filled by this call as well.
      close(sets, k);
      for (const Item& it : sets[k].items) {
        const Rule& r = rules_[it.rule];
        if (r.lhs == start_ && it.origin == 0 && it.dot == r.rhs.size() && k > 0) accepted = true;
      }
      // Acceptance stops the run at once, so tokens after the program play no part, just as the
      // parser does not read past the strategy. Running out of tokens returns their full number.
      if (accepted || k == tokens.size()) return k;
      const std::vector<Item>& w = sets[k].waiting[slot(static_cast<int>(tokens[k]))];
      // No item of this set can take the token, so the first k tokens are the longest valid
      // beginning.
      if (w.empty()) return k;
      // Items that wait for the token move past it and keep the position where their rule began.
      for (const Item& it : w) add(sets[k + 1], {it.rule, it.dot + 1, it.origin});
    }
  }

 private:
  struct Rule {
    int lhs;
    std::vector<int> rhs;
  };
  // Rule number, count of right-side symbols already matched, and the position where the match
  // began.
  struct Item {
    std::size_t rule, dot, origin;
  };
  // The items of one position, and those of them waiting for each symbol.
  struct Set {
    // Items stay in order of insertion, and the list doubles as the work queue of close. The set
    // of keys keeps an item from entering twice, without which left-recursive rules such as <ids>
    // would add items forever.
    std::vector<Item> items;
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::vector<Item>> waiting = std::vector<std::vector<Item>>(kSymbols);
  };
  static constexpr std::size_t kSymbols = 200;
  // Maps symbols to indices of the waiting lists: a token kind is its own index, and nonterminal
  // 1000 becomes 100, 1001 becomes 101. Both groups must stay below 100 members, or they would
  // overlap or leave the table.
  static std::size_t slot(int symbol) {
    return symbol >= kNonterminal ? 100 + static_cast<std::size_t>(symbol - kNonterminal) : static_cast<std::size_t>(symbol);
  }

  bool add(Set& s, Item it) const {
    // The three numbers are packed into one key: rule 2, dot 3, origin 5 gives (2 * 64 + 3) *
    // 100000 + 5 = 13100005. Keys are unique as long as dot stays below 64 and origin below
    // 100000; beyond that an item could be dropped as a duplicate.
    if (!s.seen.insert((it.rule * 64 + it.dot) * 100000 + it.origin).second) return false;
    s.items.push_back(it);
    const Rule& r = rules_[it.rule];
    // A finished rule waits for nothing and gets no entry here.
    if (it.dot < r.rhs.size()) s.waiting[slot(r.rhs[it.dot])].push_back(it);
    return true;
  }

  // Completes set k by adding what follows from its items without reading a token. The bound is
  // read anew in each step because the items added here must be worked through too.
  void close(std::vector<Set>& sets, std::size_t k) const {
    for (std::size_t i = 0; i < sets[k].items.size(); ++i) {
      // A copy, since add may move the list in memory and leave a reference into it dangling.
      Item it = sets[k].items[i];
      const Rule& r = rules_[it.rule];
      if (it.dot == r.rhs.size()) {
        // Adding to set k may grow the list being read when origin is k.
        const std::vector<Item>& parents = sets[it.origin].waiting[slot(r.lhs)];
        for (std::size_t p = 0; p < parents.size(); ++p) {
          // Copied for the same reason: with origin k the parents are in the set that add is
          // extending.
          Item parent = parents[p];
          add(sets[k], {parent.rule, parent.dot + 1, parent.origin});
        }
      } else if (int s = r.rhs[it.dot]; s >= kNonterminal) {
        // Prediction: each rule of the awaited nonterminal may begin at this position, so its
        // origin is k.
        for (std::size_t q : by_lhs_.at(s)) add(sets[k], {q, 0, k});
        // A nonterminal that can be empty is also skipped right away. Its empty rule completes
        // within the same set, and that completion would miss parents added later. In "pre*(r, t)"
        // this is how the item before <bound> gets to the ")".
        if (nullable_.count(s)) add(sets[k], {it.rule, it.dot + 1, it.origin});
      }
    }
  }

  std::vector<Rule> rules_;
  // Rule numbers by left side, used to start the parse and for each prediction.
  std::map<int, std::vector<std::size_t>> by_lhs_;
  std::set<int> nullable_;
  int start_ = 0;
};

// The two lists run in parallel: places[k] belongs to kinds[k].
struct Lexed {
  std::vector<K> kinds;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::string>> places;  // line, columns, text
};

// Splits the text as far as the lexer goes. A complete input ends with Eof; after a lexical error
// the tokens before it are kept and Eof is absent, which is how the caller tells the two apart.
Lexed lex(const std::string& text) {
  Lexed out;
  LexerState s(text);
  try {
    for (;;) {
      Token t = next_token(s);
      out.kinds.push_back(t.kind);
      // The state describes the token just returned, so its place and text are taken before the
      // next call.
      out.places.emplace_back(s.start.line, s.start.column(), s.end.column(), std::string(s.lexeme()));
      if (t.kind == K::Eof) return out;
    }
  } catch (const Error&) {
    // A lexical error follows the last token.
  }
  return out;
}

// Predicts the parser's result from the grammar alone. Eof occurs in no rule, so on a fully split
// text the recognizer stops there at the latest and a place is found. Only if every token fits and
// none is left does the lexical error that cut the list short decide.
std::string expected_outcome(const Earley& earley, const std::string& text) {
  Lexed l = lex(text);
  bool accepted = false;
  std::size_t k = earley.viable_prefix(l.kinds, accepted);
  if (accepted) return "ok";
  if (k < l.kinds.size()) {
    const auto& [line, from, to, lexeme] = l.places[k];
    return sprintf("line %d characters %d-%d : '%s'", line, from, to, lexeme);
  }
  return "lexing error";
}

// The parser's result in the same form. A syntax error is compared with its place and lexeme, a
// lexical one only by its kind, as the recognizer has no place for it.
std::string actual_outcome(const std::string& text) {
  try {
    FastRunner::parse_string(text);
    return "ok";
  } catch (const ParsingError& e) {
    return e.message();
  } catch (const LexingError&) {
    return "lexing error";
  }
}

const std::string kModels[] = {
    "model m { var x, y; array a; states init, s1;\n"
    "  transition t0 := { from := init; to := s1; guard := ((x) + 1 >= 0 && (y < 2 || a[x - 1] = 3)) => true;\n"
    "    action := x' = (y), y' = -x + 1/2 * 2 x, a[-x + (1)]' = ?; };\n"
    "  transition t1 := { from := s1; to := init; guard := !((x <> 0.5e1)) <=> (y) <= 2 x; };\n"
    "}\nstrategy s { Region r := { x >= 0 } && !post*((r), t0, t1, 2) || pre*(r, t0);\n"
    "  Transitions ts := { t0, t1 }; setMaxState(3); print(\"a b\");\n"
    "  if (isEmpty(r) and true = false) or !(subSet(r, r)) then print(r); else setMaxAcc(3); endif\n}\n",
    "model n { var i; states init; transition t := { from := init; to := init; guard := (((i))) = 1; }; }\n"
    "strategy s { if eqSet(r, { (i > 0) }) then Region q := r; endif }",
};

// Taking the lexemes drops the line ends of the model, so texts joined from these words lie on one
// line.
std::vector<std::string> words(const std::string& text) {
  // The model's tokens, written back as separate words.
  std::vector<std::string> out;
  LexerState s(text);
  for (;;) {
    Token t = next_token(s);
    if (t.kind == K::Eof) return out;
    out.emplace_back(s.lexeme());
  }
}

// The grammar is written by hand, so it is first checked to accept both models that the mutations
// start from.
TEST(FastPrefix, GrammarAcceptsTheModels) {
  Earley earley;
  for (const std::string& m : kModels) EXPECT_EQ(expected_outcome(earley, m), "ok");
}

#if TALLY_SANITIZED
constexpr int kRounds = 1000;
#else
constexpr int kRounds = 10000;
#endif

TEST(FastPrefix, ErrorsWhereNoValidPrefixGoesOn) {
  Earley earley;
  std::vector<std::string> vocabulary;
  // The three class names would be read as ordinary identifiers, so concrete words such as 7, 1/2
  // and x are added below in their place.
  for (const auto& [text, kind] : terminals())
    if (text != "INT" && text != "RAT" && text != "ID") vocabulary.push_back(text);
  for (const char* extra : {"7", "1/2", "x", "y", "r", "t0", "True", ":", "boolean", "<=> true", "=> (x = 1)",
                            "&& x > 0", "|| (", "( x", "x = 1", "- (", "2 x", ") )", "( (", "! (", "!", "[ x ]",
                            ", INT", "{ x > 0 }", "and true", "= false", "else print ( r ) ;"})
    vocabulary.push_back(extra);
  // The seed is fixed and the generator's sequence is laid down by the standard, so a failing
  // round comes back on the next run.
  std::mt19937 rng(2024);
  int errors = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> w = words(kModels[round % 2]);
    // One to three edits per round. The models have far more words than can be erased, so the word
    // list does not become empty.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
      std::size_t pos = rng() % w.size();
      // Erase, insert, replace or exchange. An exchange may hit equal words or the same position,
      // so a mutated text can still be valid and "ok" is then the right result.
      switch (rng() % 4) {
        case 0: w.erase(w.begin() + static_cast<std::ptrdiff_t>(pos)); break;
        case 1: w.insert(w.begin() + static_cast<std::ptrdiff_t>(pos), vocabulary[rng() % vocabulary.size()]); break;
        case 2: w[pos] = vocabulary[rng() % vocabulary.size()]; break;
        default: std::swap(w[pos], w[rng() % w.size()]); break;
      }
    }
    std::string text;
    for (const std::string& s : w) text += s + " ";
    std::string expected = expected_outcome(earley, text);
    errors += expected != "ok";
    EXPECT_EQ(actual_outcome(text), expected) << text;
  }
  // With 10000 rounds more than 7000 texts must be wrong; otherwise the comparison would say
  // little about error places.
  EXPECT_GT(errors, kRounds * 7 / 10);
}

// Random token strings in the places where the grammar nests: guards,
// actions, regions and conditions.
TEST(FastPrefix, RandomPhrases) {
  Earley earley;
  // Some pieces are whole comparisons or opened calls, which gives a random string a better chance
  // of getting deep into a rule or of being valid.
  const std::vector<std::string> pieces = {"x", "1", "0.5", "(", ")", "!", "&&", "||", "=>", "<=>", "=", ">=", "<",
                                           "<>", "+", "-", "*", "?", "true", "false", "2 x", "a [", "]", ",",
                                           "'", "x '", "pre * (", "r", "and", "or", "{", "}", "isEmpty (",
                                           "subSet (", "t", "x = 1", "x > 0", "( x = 1 )", "r &&"};
  const std::string head = "model m { var x; array a; states init; transition t := { from := init; to := init; ";
  std::mt19937 rng(99);
  int valid = 0;
  for (int round = 0; round < 2 * kRounds; ++round) {
    std::string phrase;
    // One to ten pieces, each followed by a blank, so neighbours do not run together and the
    // "then" in the last form below stands apart.
    for (int k = 1 + static_cast<int>(rng() % 10); k > 0; --k) phrase += pieces[rng() % pieces.size()] + " ";
    std::string text;
    // The rounds take turns between guard, action, region and condition, a quarter each. The text
    // around the phrase is valid, so the first error lies in the phrase or where the fixed text
    // takes over after it.
    switch (round % 4) {
      case 0: text = head + "guard := " + phrase + "; }; } strategy s { print ( r ) ; }"; break;
      case 1: text = head + "guard := true; action := " + phrase + "; }; } strategy s { print ( r ) ; }"; break;
      case 2: text = head + "guard := true; }; } strategy s { Region r := " + phrase + "; }"; break;
      default: text = head + "guard := true; }; } strategy s { if " + phrase + "then print ( r ) ; endif }"; break;
    }
    std::string expected = expected_outcome(earley, text);
    valid += expected == "ok";
    EXPECT_EQ(actual_outcome(text), expected) << text;
  }
  // At least some phrases must be valid, here more than 100 of 20000, so that acceptance is
  // compared as well as rejection.
  EXPECT_GT(valid, kRounds / 100);
}

}  // namespace
}  // namespace tally::fast
