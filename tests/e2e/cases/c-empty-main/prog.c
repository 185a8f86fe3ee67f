/* The smallest program, a main with no statements. */
int main() { }
