#include "foundations/priority.hpp"

namespace tally {

void print_priority(Formatter& f, Thunk body, int outer, int inner) {
  if (inner < outer) fprintf(f, "(%t)", body);
  else fprintf(f, "%t", body);
}

}  // namespace tally
