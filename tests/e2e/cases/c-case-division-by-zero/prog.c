/* A case label whose constant expression takes a remainder by zero. */
int main() { switch (x) { case 1 % 0: ; } }
