/* A block-local x hides the global one, so y receives 1. */
int x = 1, y;
int main() {
  { int x = 2; x = x + 1; }
  y = x;
}
