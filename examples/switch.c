/* A switch with a fall-through, a break and a default. */
int main() {
  int mode, x;
  x = 0;
  assume(mode >= 0 && mode <= 3);
  switch (mode) {
  case 0:
    x = 10;
    break;
  case 1:
    x = 20;
  case 2:
    x = x + 1;
    break;
  default:
    x = -1;
  }
}
