// The PC's 8x8 character font of codes 0-127, as the ROM table at F000:FA6E
// holds it: 8 bytes per code, code c at offset 8 x c, the top pixel row first
// and bit 7 of each byte the leftmost pixel.
#pragma once
#include <array>
#include <cstdint>

struct Pc;

constexpr int kFontCodes = 128;
constexpr int kGlyphRows = 8;

// The glyph of a code (0-127), top row first.
std::array<uint8_t, kGlyphRows> font_glyph(uint8_t code);

// Puts the whole font into the PC's memory at F000:FA6E.
void load_font(Pc& pc);
