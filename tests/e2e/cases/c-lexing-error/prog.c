int main() {
  x = 1; /* unterminated
}
