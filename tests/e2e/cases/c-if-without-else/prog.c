/* An if without else: y stays 0 unless x is positive. */
int main() {
  int x, y;
  y = 0;
  if (x > 0) y = 1;
}
