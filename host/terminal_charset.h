// Typed characters in the terminal's character set, as the locale names it.
#pragma once
#include <string_view>

#include "host/terminal_keys.h"

// UTF-8 where the locale says UTF-8 or names no character set (none, C,
// POSIX), as `CharacterTypeIsUtf8` judges it; otherwise the C library's
// conversion for the locale's character set (ISO-8859-1, KOI8-R, ...).
// A locale that the system does not have falls back to UTF-8.
CharacterDecoder LocaleCharacterDecoder();

// The same for a named locale, for tests ("fr_FR.ISO-8859-1").
CharacterDecoder CharacterDecoderFor(std::string_view locale);
