/* Steps x by 4 from 0 and passes each value to a helper that jumps to its error call once x
   exceeds 10. */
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
void check(int x) {
  if (x > 10) goto ERROR;
  return;
ERROR:
  reach_error();
}
int main() {
  int x = 0;
  while (x < 20) {
    /* The values 0, 4 and 8 return normally; 12 takes the goto. */
    check(x);
    x = x + 4;
  }
  return 0;
}
