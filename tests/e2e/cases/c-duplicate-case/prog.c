/* A switch that lists the case value 1 twice. */
int main() { switch (x) { case 1: case 1: ; } }
