// Characters of text in a character set, one at a time: the one UTF-8
// decoder of the program (for typed keys and for a message file alike) and
// the C library's conversion for the locale's own set.
#pragma once
#include <string_view>

#include "host/native/native.h"
#include "pc/character_set.h"

// Strict UTF-8: an overlong form, a surrogate or anything above U+10FFFF is
// no character; a byte that cannot start one is skipped alone, and a
// character cut short by a byte that cannot go on it is skipped up to that
// byte.
CharacterStep DecodeUtf8Character(std::string_view bytes);

// One character of the locale's own set, through the C library.
CharacterStep DecodeLocaleCharacter(std::string_view bytes);

// The decoder for a character set as TakeLocaleCharset names it.
CharacterDecoder DecoderFor(const TextCharset& charset);
