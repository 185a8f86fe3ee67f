/* Assigns an integer constant that carries an unsigned suffix. */
int main() { x = 10u; }
