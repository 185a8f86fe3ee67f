/*
 * Compares an unknown int with a copy raised by one above 100.
 */
#include <assert.h>
#include <stdlib.h>
extern int __VERIFIER_nondet_int(void);
int main() {
  int x = __VERIFIER_nondet_int();
  int y = x;
  if (x > 100) {
    y = y + 1; // off by one
  }
  assert(y == x);
  return 0;
}
