int n = 1;
int main() {
  int n = 2;          /* shadows the global n: renamed n#1 */
  int k = 0;
  { int a = 1; k = a; }
  { int a = 5; int a; k = k + a; }   /* siblings and a redeclaration: a */
  {
    n = n + 1;
    { int n = 10; l: n = n + k; }     /* n#2 in the inner block */
    k = n;                            /* n#1 again */
  }
}
int a = 7;            /* a later global does not shadow */
