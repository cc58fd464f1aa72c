// Typed characters in the terminal's character set, as the locale names it.
#pragma once

#include "host/terminal_keys.h"

// The character set of the program's locale for character types (set from
// the environment at start-up): UTF-8 where it is UTF-8 or names no set
// (the C and POSIX locales, as when no locale is set or the one named is
// not on the system); otherwise the C library's conversion for that set
// (ISO-8859-1, KOI8-R, ...).
CharacterDecoder LocaleCharacterDecoder();
