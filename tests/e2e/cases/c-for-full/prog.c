/* A for loop with all its parts, leaving s at 15, and one with none, left by break. */
int main() {
  int i, s;
  s = 0;
  for (i = 0; i < 5; i++) s += 3;
  for (;;) break;
}
