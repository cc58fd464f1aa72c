// The PC's characters on a terminal whose character set is not UTF-8: in
// the character set where it has the glyph; frame, shade and block
// characters it lacks in the terminal's line-drawing set; everything else
// as a plain ASCII stand-in.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A plain ASCII stand-in for the code's glyph, for terminals without UTF-8:
// frame lines as '-', '|' and '+', shades and blocks as '#'.
char Cp437ToAscii(uint8_t code);

// How the terminal shows each of the 256 codes.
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
