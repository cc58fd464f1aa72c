// The terminal profile the terminal database gives for $TERM.
#pragma once
#include "host/ansi/profile.h"

// The profile of the terminal on `fd` ($TERM): its facts, what it can do and
// its key table. Without a usable entry, the common ANSI forms. `utf8`: the
// program's character set, as TakeLocaleCharset decided it, is UTF-8;
// otherwise the terminal is drawn in the locale's own set.
TerminalProfile ReadTerminalDatabase(int fd, bool utf8);
