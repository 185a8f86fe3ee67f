/* Lowers a start above 10 by 2 while it exceeds 5: 12 ends at 4 and calls the error function, 11
   ends at 5. */
extern void __VERIFIER_error(void);
extern int __VERIFIER_nondet_int(void);
extern void __VERIFIER_assume(int);
int main(void) {
  int a = __VERIFIER_nondet_int();
  __VERIFIER_assume(a > 10);
  int b = a;
  while (b > 5) b = b - 2;
  if (b == 4) __VERIFIER_error();
  return 0;
}
