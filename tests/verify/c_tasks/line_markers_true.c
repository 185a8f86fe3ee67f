/*
 * Mixes preprocessor line markers and written-out assertion expressions with a loop that moves x
 * up and y down.
 */
# 1 "line_markers_true.c"
# 1 "<built-in>"
# 1 "<command-line>"
# 1 "/usr/include/stdc-predef.h" 1 3 4
# 1 "<command-line>" 2
# 1 "line_markers_true.c"
#line 8 "line_markers_true.c"
extern void abort(void);
extern void __assert_fail (const char *__assertion, const char *__file,
      unsigned int __line, const char *__function)
     __attribute__ ((__nothrow__ , __leaf__)) __attribute__ ((__noreturn__));
void reach_error() { ((void) sizeof ((0) ? 1 : 0), __extension__ ({ if (0) ; else __assert_fail ("0", "t.c", 3, __extension__ __PRETTY_FUNCTION__); })); }
extern int __VERIFIER_nondet_int(void);
int main() {
  int x = 0, y = 10;
  /* Each pass keeps x + y at 10, so the loop ends with x = 10 and y = 0. */
  while (x < 10) {
    x++;
    y--;
  }
  ((x + y == 10) ? (void) (0) : __assert_fail ("x + y == 10", "t.c", 20, __extension__ __PRETTY_FUNCTION__));
  return 0;
}
