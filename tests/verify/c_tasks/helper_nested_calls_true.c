/* Calls helpers inside larger expressions and from one another, and asserts both the results and a
   call count kept in a global. */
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
int g = 0;
int square(int x) { return x * x; }
int sum_squares(int a, int b) {
  g++;
  return square(a) + b * b;
}
void reset(void) {
  g = 0;
  return;
}
int main() {
  /* 2 * 2 + 3 * 3 + 1 = 14, with g raised once. */
  int r = sum_squares(2, 3) + 1;
  __VERIFIER_assert(r == 14);
  __VERIFIER_assert(g == 1);
  reset();
  /* square does not touch g, so the 0 from reset survives. */
  if (square(3) != 9) reach_error();
  __VERIFIER_assert(g == 0);
  return 0;
}
