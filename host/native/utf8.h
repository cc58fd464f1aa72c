// Characters of text in a character set, one at a time: the one UTF-8
// decoder of the program (for typed keys and for a message file alike) and
// the C library's conversion for the locale's own set.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "host/native/native.h"

// `used` bytes make `code_point`, or nothing the set knows (bytes to skip);
// `used` 0 means the bytes end inside a character.
struct CharacterStep {
  size_t used = 0;
  std::optional<char32_t> code_point;
};
using CharacterDecoder = std::function<CharacterStep(std::string_view bytes)>;

// Strict UTF-8: an overlong form, a surrogate or anything above U+10FFFF is
// no character; a byte that cannot start one is skipped alone, and a
// character cut short by a byte that cannot go on it is skipped up to that
// byte.
CharacterStep DecodeUtf8Character(std::string_view bytes);

// One character of the locale's own set, through the C library.
CharacterStep DecodeLocaleCharacter(std::string_view bytes);

// The decoder for a character set as TakeLocaleCharset names it.
CharacterDecoder DecoderFor(const TextCharset& charset);
