/* An array permuted by swaps: its contents stay the same multiset. */
int a[3];
int main() {
  int i, tmp;
  a[0] = 1;
  a[1] = 2;
  a[2] = 3;
  for (i = 0; i < 2; i++) {
    tmp = a[i];
    a[i] = a[i + 1];
    a[i + 1] = tmp;
  }
}
