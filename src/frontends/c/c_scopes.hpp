// Block scoping of variable declarations.
//
// The analysis knows one variable per name, while in C a declaration in an
// inner block hides an outer one of the same name until the block ends. So
// that the two stay apart, a declaration that shadows a name already
// declared in an enclosing scope (a file-scope declaration before it, or an
// enclosing block) is renamed, with its uses in its scope: the k-th live
// declaration of x becomes "x#k" (k from 1), a name no C identifier can
// have. As in C, the scope of a name begins just after its declarator, so
// its own initializer already sees it. A function's parameters belong to the
// scope of its body's block: a block inside the body that declares a
// parameter's name shadows it, and a parameter shadows a file-scope name
// (then it is renamed in the function's declarator as in its uses).
// Member names and labels are not variables and are left alone.
//
// A program without shadowing is returned unchanged and no name is
// interned; otherwise the new names are interned in the order in which the
// renamed declarations appear.
#pragma once

#include "frontends/c/c_syntax.hpp"

namespace tally::c {

void rename_shadowed_declarations(Program& program);

}  // namespace tally::c
