// The PC character set on a Unicode terminal: every one of the 256 codes as
// the glyph the adapter's character ROM shows, and back for typed text.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The Unicode code point the adapter shows for a character code. Code 0 and
// 255 show as blanks.
char32_t Cp437ToUnicode(uint8_t code);

// Appends the code's glyph as UTF-8 (one to three bytes).
void AppendUtf8(std::string& out, uint8_t code);

// A plain ASCII stand-in for the code's glyph, for terminals without UTF-8:
// frame lines as '-', '|' and '+', shades and blocks as '#'.
char Cp437ToAscii(uint8_t code);

// The character code whose glyph is this code point, for typed characters.
// Control code points have none.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

// How a terminal whose character set is not UTF-8 shows the PC characters:
// in the character set where it has the glyph; frame, shade and block
// characters it lacks with the terminal's line-drawing set; everything else
// as the ASCII stand-in.
struct NarrowGlyphs {
  std::array<std::string, 256> bytes;    // the code's bytes outside the line-drawing set
  std::array<char, 256> line_drawing{};  // its character in the line-drawing set, or 0
};

// The stand-ins alone, for a terminal with nothing better.
NarrowGlyphs AsciiGlyphs();
// `encode` gives a code point in the character set (nullopt where it has
// none); `acsc` pairs the line-drawing characters with what the terminal
// takes for them (terminfo acsc, empty when it has no line-drawing set).
NarrowGlyphs MakeNarrowGlyphs(const std::function<std::optional<std::string>(char32_t)>& encode,
                              std::string_view acsc);
