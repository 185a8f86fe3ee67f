/* A second function beside main, and a return in main that leaves x at 1. */
int f(int a) {
  b = 1;
  return a;
}
int main() {
  int x;
  x = 1;
  return;
  x = 2;
}
