// The glyphs the pictures draw each cell with: codes 0-127 from the PC's
// font table, the frame, shade and block characters (B0-DF) built from
// their strokes. Other codes have no glyph here.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

using Glyph = std::array<uint8_t, 8>;  // the top row first, bit 7 leftmost

std::optional<Glyph> CellGlyph(uint8_t code);
