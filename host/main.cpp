#include <cstdio>
int main() {
  std::fprintf(stderr, "flipbook: the player is being built; nothing to run yet\n");
  return 1;
}
