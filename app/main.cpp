#include <cstdio>
#include <unistd.h>

int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "QUORVEX needs an interactive terminal.\n");
    return 1;
  }
  std::fprintf(stderr, "QUORVEX: the terminal host is not built yet.\n");
  return 1;
}
