/* A switch without default: x of 0, 3 or 4 leaves y at 0. */
int main() {
  int x, y;
  assume(x >= 0 && x <= 4);
  y = 0;
  switch (x) {
  case 1: y = 10; break;
  case 2: y = 20;
  }
}
