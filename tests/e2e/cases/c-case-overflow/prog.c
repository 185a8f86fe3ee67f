/* A case label whose constant sum passes the largest signed 64-bit integer. */
int main() { switch (x) { case 9223372036854775807 + 1: ; } }
