/* A loop left by break and shortened by continue: n counts the passes
   that reach the end of the body. */
int main() {
  int i = 0, n = 0;
  while (1) {
    i++;
    if (i > 100)
      break;
    if (i < 50)
      continue;
    n = n + 1;
  }
}
