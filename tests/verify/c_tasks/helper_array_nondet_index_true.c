/* Writes 3 through one helper into an unknown slot of a global array and asserts that another
   helper reads it back. */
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
int a[8];
void set(int i, int v) { a[i] = v; }
int get(int i) { return a[i]; }
int main() {
  int k = __VERIFIER_nondet_int();
  /* Neither helper checks its index, so k must be limited to 0..7 before the first call. */
  assume_abort_if_not(k >= 0 && k < 8);
  set(k, 3);
  __VERIFIER_assert(get(k) == 3);
  return 0;
}
