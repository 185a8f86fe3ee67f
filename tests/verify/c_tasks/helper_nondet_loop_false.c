/* Spends from a global budget in a loop of unknown length and asserts a limit on the successful
   spends. */
extern void abort(void);
extern void __assert_fail(const char *, const char *, unsigned int, const char *) __attribute__ ((__nothrow__ , __leaf__)) __attribute__ ((__noreturn__));
void reach_error() { __assert_fail("0", __FILE__, 3, "reach_error"); }
extern int __VERIFIER_nondet_int(void);
extern unsigned int __VERIFIER_nondet_uint(void);
void assume_abort_if_not(int cond) {
  if(!cond) {abort();}
}
void __VERIFIER_assert(int cond) {
  if (!(cond)) {
    ERROR: {reach_error();abort();}
  }
  return;
}
int budget = 2;
int spend(int amount) {
  if (amount > budget) return 0;
  budget = budget - amount;
  return 1;
}
int main() {
  int spent = 0;
  /* Two nonzero inputs take budget from 2 to 0 and spent to 2; later calls return 0 and change
     nothing. */
  while (__VERIFIER_nondet_int()) {
    if (spend(1)) spent++;
  }
  __VERIFIER_assert(spent < 2);
  return 0;
}
