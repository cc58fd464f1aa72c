// The full-screen program's host, one per platform (host/terminal/ or
// host/windows/, whichever CMake builds): runs a program on the user's
// terminal or console, shows the last frame it drew and gives the screen
// back on every way out. `charset` is the locale's, as TakeLocaleCharset
// decided it. Returns how the program ended.
#pragma once
#include <functional>

#include "host/native/native.h"
#include "pc/host.h"

struct Pc;

ProgramEnd RunInteractive(const TextCharset& charset,
                          const std::function<ProgramEnd(Pc&)>& program);
