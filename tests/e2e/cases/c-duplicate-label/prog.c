/* A main that defines the label l twice. */
int main() { l: ; l: ; }
