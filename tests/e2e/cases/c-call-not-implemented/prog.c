/* Input whose only statement is a call, f(1). */
int main() { f(1); }
