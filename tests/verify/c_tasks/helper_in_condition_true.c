/* Counts calls to a helper to check that && and || evaluate it only when the left operand leaves
   the result open. */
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
int calls = 0;
int positive(int x) {
  calls++;
  return x > 0;
}
int main() {
  int x = __VERIFIER_nondet_int();
  int y = __VERIFIER_nondet_int();
  if (x > 100 && positive(y)) {
    __VERIFIER_assert(calls == 1);
    __VERIFIER_assert(y > 0);
  }
  /* Has to precede the || below, which calls positive(x) for x <= 100 and so raises calls to 1. */
  if (x <= 100) __VERIFIER_assert(calls == 0);
  if (x > 100 || positive(x)) {
    __VERIFIER_assert(x > 0);
  }
  return 0;
}
