// QUORVEX on a real terminal.
#include <unistd.h>

#include <cstdio>

#include "app/workflow.h"
#include "host/terminal_host.h"

int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "QUORVEX needs an interactive terminal.\n");
    return 1;
  }
  ProgramEnd run = RunOnTerminal(RunQuorvex);
  // The screen is gone with the alternate screen: the error stays readable.
  if (run.error_line) std::fprintf(stderr, "%s\n", run.error_line->c_str());
  return run.status;
}
