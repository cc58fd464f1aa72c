#include "screen/banner.h"

#include <functional>

#include "pc/pc.h"
#include "pc/video_bios.h"

namespace {

constexpr uint8_t kFullBlock = 219;

uint8_t FillCharacter(const std::string& fill) {
  return fill.empty() ? kFullBlock : uint8_t(fill.front());
}

// Calls `lit` with the 0-based row and column of every lit pixel of the
// text, in the banner's order: glyph row by glyph row across the whole text,
// each glyph byte from its leftmost pixel (bit 7) to its rightmost.
void ForEachLitPixel(const Pc& pc, const std::string& text, int16_t row, int16_t column,
                     const std::function<void(uint8_t, uint8_t)>& lit) {
  for (int g = 0; g < 8; ++g) {
    for (size_t i = 0; i < text.size(); ++i) {
      uint8_t code = uint8_t(text[i]) & 0x7F;
      uint8_t bits = pc.peek(kFontSegment, uint16_t(kFontOffset + 8 * code + g));
      for (int b = 0; b < 8; ++b) {
        if (!(bits & (0x80 >> b))) continue;
        lit(uint8_t(row - 1 + g), uint8_t(column - 1 + 8 * int(i) + b));
      }
    }
  }
}

}  // namespace

void DrawBanner(Pc& pc, const std::string& Text, const std::string& Fill, int16_t Row,
                int16_t Column, int16_t Attr) {
  if (Text.empty()) return;
  uint8_t fill = FillCharacter(Fill);
  ForEachLitPixel(pc, Text, Row, Column, [&](uint8_t r, uint8_t col) {
    uint8_t page = bios_video_state(pc).page;
    bios_set_cursor_position(pc, page, r, col);
    bios_write_char_attr(pc, page, fill, uint8_t(Attr), 1);
  });
}

void DrawBannerDirect(Pc& pc, uint16_t Segment, uint16_t Offset, const std::string& Text,
                      const std::string& Fill, int16_t Row, int16_t Column, int16_t Attr) {
  if (Text.empty()) return;
  uint16_t cell = uint16_t(uint8_t(Attr) << 8 | FillCharacter(Fill));
  ForEachLitPixel(pc, Text, Row, Column, [&](uint8_t r, uint8_t col) {
    pc.pokew(Segment, uint16_t(Offset + 160 * r + 2 * col), cell);
  });
}
