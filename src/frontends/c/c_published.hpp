// The C front end of the checker: programs written as verification tasks.
//
// The program is read in the published dialect (c_lexer.hpp, c_parser.hpp)
// and compiled into a program graph whose runs are those of the C program
// on a platform with 32-bit int and 64-bit long:
//
//   - Integer types are kept per variable. Signed arithmetic is that of
//     mathematical integers: C leaves signed overflow undefined, so a program
//     is taken to be free of it. Unsigned arithmetic wraps, and a value
//     converted to a narrower type or to another signedness wraps as the
//     platform does (char, short, unsigned kinds): the graph computes the
//     exact value with a fresh integer k, v := e - 2^n * k, and the range of
//     v, on the path where e is out of range (the path where it is in range
//     assigns e itself). A _Bool becomes 1 or 0. The wrap of 64-bit unsigned
//     values cannot be written with 64-bit constants: those transitions go
//     to a fresh value within the range and are marked approximate.
//   - `__VERIFIER_nondet_T()` is a fresh value of T's range at each call.
//     `__VERIFIER_assume(e)` and `assume_abort_if_not(e)` are `assume (e)`;
//     `abort()` and `exit(...)` end a path.
//   - `assert(e)` and `__VERIFIER_assert(e)` are properties: a transition
//     guarded by !e leads to an error state of their own, the run goes on
//     under e. `reach_error()`, `__VERIFIER_error()` and `__assert_fail(...)`
//     are properties that the call is unreachable: the call leads to an
//     error state and its path ends. So every property is "no run reaches
//     its error state". The definitions that a task gives these functions
//     are not compiled.
//   - a % c with a constant c is exact (a fresh quotient q, a - c * q and
//     the remainder's range, by the sign of a); conditions used as values
//     and ?: become two paths. Other expressions outside the analysis's
//     language (bitwise operators, % by a variable) give a fresh value, on a
//     transition marked approximate.
//   - global variables and static locals start at 0 (or their
//     initializers, once); the arrays among them, which hold zeros, are
//     listed so that a run can be checked against it. Each time a local
//     declaration without an initializer runs again (in a loop, or where a
//     goto may lead back to it), its object gets a fresh value of its type;
//     an array any cells.
//   - main is compiled, and a call of another function of the file is
//     inlined: a copy of its body with its own states and variables, named
//     after the copy ("f.x", "f@2.x" for the second copy), the arguments
//     assigned to the parameters on the way in, "f.return" holding the
//     result. An assertion in the body is one property for every copy.
//     Recursion, a call of a function the file does not define, pointer
//     parameters and results are errors.
// Every state carries the line of the statement it stands for. Temporaries
// have a '#' in their names, which no C name has.
//
// Every failure is a SourceError with the place of the construct.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundations/program_graph.hpp"
#include "support/errors.hpp"

namespace tally::c {

// An integer type: its width in bits and signedness; _Bool is its own.
struct IntType {
  int bits = 32;
  bool is_signed = true;
  bool is_bool = false;
  friend bool operator==(const IntType&, const IntType&) = default;
};

// The smallest and largest values of a type; the largest of a 64-bit
// unsigned type does not fit and is given as the largest 64-bit integer,
// `has_upper` false.
struct IntRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  bool has_upper = true;
};
IntRange range_of(const IntType& t);
// "int", "unsigned int", "_Bool", "long", "char", ...
std::string type_name(const IntType& t);

// A property of the program: no run reaches `error_state`.
struct CProperty {
  std::string name;  // "line N"
  std::int64_t line = 0;
  std::string text;  // the asserted expression as written, or the call
  Symbol error_state;
};

struct VariableInfo {
  IntType type;
  bool is_array = false;
  bool is_global = false;
};

struct PublishedProgram {
  ProgramGraph graph;
  std::map<Symbol, std::int64_t> lines;  // state -> source line
  std::vector<CProperty> properties;     // in source order
  std::set<Symbol> approximate;          // transitions that over-approximate their statement
  std::map<Symbol, VariableInfo> variables;  // the program's integer variables and arrays
};

// A failure at a place of the program (line from 1, column from 1; 0 when
// there is no place).
class SourceError : public Error {
 public:
  SourceError(std::int64_t line, std::int64_t column, std::string message)
      : Error("SourceError", {quoted(message)}), line_(line), column_(column), message_(std::move(message)) {}
  std::int64_t line() const noexcept { return line_; }
  std::int64_t column() const noexcept { return column_; }
  const std::string& message() const noexcept { return message_; }

 private:
  std::int64_t line_, column_;
  std::string message_;
};

PublishedProgram compile_published(std::string text, const std::string& file_name);
PublishedProgram compile_published_file(const std::string& path);

}  // namespace tally::c
