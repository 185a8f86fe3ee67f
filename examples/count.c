/* A counting loop: i runs from 0 to 10 while s grows by two each time. */
int main() {
  int i, s;
  i = 0;
  s = 0;
  while (i < 10) {
    s = s + 2;
    i++;
  }
}
