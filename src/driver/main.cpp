#include "support/format.hpp"

int main() {
  tally::fprintf(tally::std_formatter(), "%s@.", std::string("tally"));
  return 0;
}
