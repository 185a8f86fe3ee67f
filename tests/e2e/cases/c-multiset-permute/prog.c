/* Swaps the two elements of t through tmp, indexing with i and i + 1. */
int t[2];
int main() {
  int tmp, i;
  i = 0;
  tmp = t[i];
  t[i] = t[i + 1];
  t[i + 1] = tmp;
}
