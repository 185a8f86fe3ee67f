// The canonical forms over plain symbols, which the multiset domain uses, are
// compiled once here.
#include "foundations/linear_expression.hpp"

namespace tally {

template class LinearExpression<StdIdentificator>;

}  // namespace tally
