// Compilation of a parsed C program into a program graph.
//
// Every function body becomes a sub-graph between an entry state "f:" and
// an exit state "f.end"; the global initialisations form a chain from the
// single initial state "init" that ends at "main:". Statements become small
// patterns of fresh states ("state1", "then2", "else3", ...) and transitions
// ("t1", "t2", ...), named in the order in which they are created, which
// fixes the symbol numbers and so the printing order of the results:
//
//   - a function's entry and exit states, then its label states "f.L:";
//   - in a block, the state after a statement is created before the
//     statement is compiled; an if compiles its then-branch before it
//     creates the else-state, and its condition last;
//   - a for loop creates its step state and edge before its body;
//   - a switch creates the case state "f.switchK.caseV" when it compiles the
//     label, and its default edge after the body;
//   - the edge from the end of the initialisation chain to "main:" comes
//     last.
//
// The graph is created with the size hint 100. There are no calls: a
// function other than main is compiled but nothing enters it, and a return
// ends its path. Types are ignored; every declared name is a variable.
#pragma once

#include <cstddef>

#include "foundations/program_graph.hpp"
#include "frontends/c/c_syntax.hpp"

namespace tally::c {

// The numbers of states and transitions that `create_graph` creates for a
// program when it succeeds; it reserves that room in the graph's tables
// (and one more entry each, for the iteration strategy's temporary vertex
// and hyperedge), so that they are filled without moving.
struct GraphSize {
  std::size_t states = 0;
  std::size_t transitions = 0;
};
GraphSize graph_size(const Program& program);

// Builds the graph of a parsed program; shadowing declarations are renamed
// first (c_scopes.hpp). SemanticError "No main function", "Continue outside
// a loop", "Break outside a loop/switch", "Case outside switch instruction",
// "No label named: L", "Duplicate label: L"; NotImplemented "Array init" for
// a brace-enclosed initializer; the translation errors of c_translate.hpp;
// the graph's add-vertex failure for two cases of one value or two defaults
// in a switch, or two functions of one name.
ProgramGraph create_graph(Program program, ProgramData data);

}  // namespace tally::c
