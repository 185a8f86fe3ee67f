/* A loop built from a backward goto, left when i reaches 5. */
int main() {
  int i;
  i = 0;
loop:
  i++;
  if (i < 5) goto loop;
done:
  ;
}
