/* A while loop with a one-statement body, leaving i at 10. */
int main() {
  int i;
  i = 0;
  while (i < 10) i++;
}
