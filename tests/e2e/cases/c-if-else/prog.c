/* An assumed range for x, then an if-else with a block as its second branch. */
int main() {
  int x, y;
  assume(x >= 0 && x <= 10);
  if (x == 5) y = 0; else { y = x; x = 3; }
}
