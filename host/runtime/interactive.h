// The full-screen program's host, one per platform (host/terminal/ or
// host/windows/, whichever CMake builds): runs a program on the user's
// terminal or console, shows the last frame it drew and gives the screen
// back on every way out. `charset` is the locale's, as TakeLocaleCharset
// decided it. Returns how the program ended.
#pragma once
#include <functional>
#include <string>

#include "host/native/native.h"
#include "pc/host.h"

struct Pc;

// How the program meets its caller, as the command line asks.
struct CallerOptions {
  bool pc_terminal = false;  // --ansi-bbs: the boards' PC terminal, whatever TERM says
  std::string door32_file;   // --door32: a board's DOOR32.SYS drop file
  bool raw = false;          // --raw: the caller's socket carries plain bytes, no telnet
  bool sco_keys = false;     // --sco-keys: the callers' function keys in the SCO forms
};

ProgramEnd RunInteractive(const TextCharset& charset, const CallerOptions& caller,
                          const std::function<ProgramEnd(Pc&)>& program);
