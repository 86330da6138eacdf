#include <cstdio>

int main() {
  std::puts("quorlin-cli: not yet");
  return 0;
}
