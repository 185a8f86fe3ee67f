/* A switch with default first and computed labels; x = 7 falls through and gives y = 8. */
int main() {
  int x, y;
  y = 0;
  switch (x) {
  default: y = -1; break;
  case 2 * 3 + 1: y = 7;
  case -8 >> 1: y = y + 1;
  }
}
