/*
 * Asserts x + 1 > x and a stored comparison; INT_MAX returns early, before x + 1 could overflow.
 */
#include <assert.h>
#include <limits.h>
#include <stdbool.h>
extern int __VERIFIER_nondet_int(void);
int main() {
  int x = __VERIFIER_nondet_int();
  bool big = x > 100;
  if (x >= INT_MAX) return 0;
  int y = x + 1;
  assert(y > x);
  assert(big == (x > 100));
  return 0;
}
