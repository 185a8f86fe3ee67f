/* Swapping neighbours of an array permutes its contents: the multiset of
   its values stays the initial one (a = a0). */
int a[10];
int main() {
  int i, tmp;
  for (i = 0; i < 9; i++) {
    tmp = a[i];
    a[i] = a[i + 1];
    a[i + 1] = tmp;
  }
}
