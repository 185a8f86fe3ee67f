/* A program that defines a function f but no main. */
int f() { }
