// The PC's character set, as both hosts show and read it: every one of the
// 256 codes as the Unicode glyph the adapter's character ROM shows, and back
// for typed text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The Unicode code point the adapter shows for a character code. Code 0 and
// 255 show as blanks.
char32_t Cp437ToUnicode(uint8_t code);

// Appends the code's glyph as UTF-8 (one to three bytes).
void AppendUtf8(std::string& out, uint8_t code);

// The character code whose glyph is this code point, for typed characters.
// Control code points have none.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);
