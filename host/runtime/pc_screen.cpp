/*
 * Copies video memory and the BIOS cursor into a plain snapshot, unpacking the 16-bit words that
 * hold them.
 */
#include "host/runtime/pc_screen.h"

#include "pc/pc.h"

CursorLines CursorLinesOf(uint16_t shape, bool monochrome) {
  CursorLines lines;
  // Shape 0x0607 gives start 6, end 7, cursor on.
  lines.off = (shape >> 8) & bda::kCursorOff;
  lines.start = (shape >> 8) & 0x1F;
  lines.end = shape & 0x1F;
  lines.cell_lines = monochrome ? 14 : 8;
  return lines;
}

PcScreen CapturePcScreen(const Pc& pc) {
  PcScreen s;
  int page = pc.adapter == Adapter::Colour ? pc.active_page() : 0;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c) {
      uint16_t cell = cell_at(pc, page, r, c);
      // Low byte character, high byte attribute: 0x0741 is an A in 0x07.
      s.cells[size_t(r * kScreenColumns + c)] = {uint8_t(cell), uint8_t(cell >> 8)};
    }
  uint16_t place = pc.cursor_position(uint8_t(page));
  s.cursor_row = place >> 8;
  s.cursor_column = place & 0xFF;
  s.cursor = CursorLinesOf(pc.cursor_shape(), pc.adapter == Adapter::Monochrome);
  return s;
}
