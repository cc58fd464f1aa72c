// A probe for the end-to-end tests: runs on the terminal host like QUORVEX
// and shows the keystroke word of every key it reads ("KEY 1: 4800" for Up),
// so a test can check which PC key a terminal key became. 'q' ends it.
#include <unistd.h>

#include <cstdio>

#include "host/runtime/interactive.h"
#include "host/terminal/host.h"
#include "pc/keyboard.h"
#include "screen/console.h"

namespace {

ProgramEnd ShowKeys(Pc& pc) {
  return RunConsoleProgram(pc, "KEYPROBE", [](Console& c) {
    SetColor(c, 7, 0);
    Locate(c, 1, 1);
    PrintLine(c, "Key probe ready; q ends");
    for (int count = 1;; ++count) {
      uint16_t word = keyboard_read(c.pc);
      char text[32];
      std::snprintf(text, sizeof text, "KEY %d: %04X   ", count, word);
      Locate(c, 3, 1);
      PrintText(c, text);
      if (word == 0x1071) EndProgram(c);
    }
  });
}

}  // namespace

int main() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 1;
  return RunInteractive(TakeLocaleCharset(), CallerOptions{}, ShowKeys).status;
}
