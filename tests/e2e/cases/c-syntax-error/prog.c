/* A declaration that follows a statement in the same block. */
int main() {
  int x;
  x = 1;
  int y;
}
