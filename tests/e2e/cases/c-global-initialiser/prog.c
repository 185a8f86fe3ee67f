/* Globals with and without initialisers; main sets y to 3. */
int x = 1;
int y, z = 2;
int main() { y = x + z; }
