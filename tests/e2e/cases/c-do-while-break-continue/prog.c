/* A do-while loop with continue and break: n grows for i from 5 to 20, ending at 16. */
int main() {
  int i, n;
  i = 0;
  n = 0;
  do {
    i++;
    if (i < 5) continue;
    if (i > 20) break;
    n = n + 1;
  } while (n < 100);
}
