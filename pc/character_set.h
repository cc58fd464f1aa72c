// The PC's character set: every one of the 256 codes as the Unicode glyph
// the adapter's character ROM shows, and back for typed and read text; and
// the step in which text in some other set is read a character at a time,
// for the way back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The Unicode code point the adapter shows for a character code. Code 0 and
// 255 show as blanks.
char32_t cp437_to_unicode(uint8_t code);

// Appends the code's glyph as UTF-8 (one to three bytes).
void append_utf8(std::string& out, uint8_t code);

// The character code whose glyph is this code point, for typed characters.
// Control code points have none.
std::optional<uint8_t> unicode_to_cp437(char32_t cp);

// One character of text: `used` bytes make `code_point`, or nothing the set
// knows (bytes to skip); `used` 0 means the bytes end inside a character.
struct CharacterStep {
  size_t used = 0;
  std::optional<char32_t> code_point;
};
// Reads the first character of the bytes.
using CharacterDecoder = std::function<CharacterStep(std::string_view bytes)>;
