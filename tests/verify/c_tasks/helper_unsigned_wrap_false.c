/* Adds a constant to an unsigned value through a helper and compares the sum with the original. */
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
unsigned int step(unsigned int a) {
  return a + 1000000000U;
}
int main() {
  unsigned int x = 3500000000U;
  /* With a 32-bit unsigned int, 4500000000 wraps modulo 4294967296 to 205032704, which is below x. */
  unsigned int y = step(x);
  __VERIFIER_assert(y > x);
  return 0;
}
