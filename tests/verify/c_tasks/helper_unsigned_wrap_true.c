/* Checks through two helpers that unsigned arithmetic wraps in both directions and that adding 0
   changes nothing. */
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
unsigned int add_mod(unsigned int a, unsigned int b) {
  return a + b;
}
unsigned int dec(unsigned int a) { return a - 1; }
int main() {
  unsigned int z = dec(0);
  /* With 32 bits, 0 - 1 wraps to the largest value; adding 2 to it gives 4294967297, which wraps
     to 1. */
  __VERIFIER_assert(z == 4294967295U);
  __VERIFIER_assert(add_mod(z, 2) == 1);
  unsigned int n = __VERIFIER_nondet_uint();
  __VERIFIER_assert(add_mod(n, 0) == n);
  return 0;
}
