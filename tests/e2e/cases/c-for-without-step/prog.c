/* A for loop with an empty step, where the body advances i. */
int main() {
  int i, n;
  n = 10;
  for (i = 0; i < n; ) i = i + 2;
}
