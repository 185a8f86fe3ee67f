/* Clamps an unknown int to 0..10 through a helper with early returns, then asserts both bounds and
   that values already inside stay unchanged. */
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
int clamp(int x, int lo, int hi) {
  /* With lo <= hi at most one test holds: -5 gives 0, 50 gives 10, 7 falls through. */
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}
int main() {
  int x = __VERIFIER_nondet_int();
  int y = clamp(x, 0, 10);
  __VERIFIER_assert(y >= 0);
  __VERIFIER_assert(y <= 10);
  if (x >= 0 && x <= 10) __VERIFIER_assert(y == x);
  return 0;
}
