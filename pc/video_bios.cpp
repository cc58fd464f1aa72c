/*
 * Carries out the video services on the emulated machine's memory. Each page's cursor is one word
 * in the BIOS data area, row in the high byte and column in the low; the character writers take
 * their position from there. Teletype output works out the new position first, scrolls if it has
 * left the screen, and stores the cursor last, while BEL returns early and leaves it alone.
 */
#include "pc/video_bios.h"

#include "pc/pc.h"

namespace {

constexpr int kRows = 25;

uint16_t cell_offset(const Pc& pc, uint8_t page, int row, int column) {
  // With 80 columns and 4096-byte pages, colour page 1, row 2, column 5 gives 4096 + 2 * 165 =
  // 4426. The monochrome adapter has one page, so the page is ignored.
  uint32_t base = pc.adapter == Adapter::Colour ? uint32_t(page) * pc.page_length() : 0;
  return uint16_t(base + 2 * (row * pc.columns() + column));
}

}  // namespace

void bios_set_cursor_position(Pc& pc, uint8_t page, uint8_t row, uint8_t column) {
  pc.set_bda_word(uint16_t(bda::kCursorPositions + 2 * (page & 7)), uint16_t(row << 8 | column));
  pc.activity++;
}

void bios_set_cursor_shape(Pc& pc, uint8_t start_line, uint8_t end_line) {
  pc.set_bda_word(bda::kCursorShape, uint16_t(start_line << 8 | end_line));
  pc.activity++;
}

void bios_write_char_attr(Pc& pc, uint8_t page, uint8_t character, uint8_t attr, uint16_t count) {
  uint16_t pos = pc.cursor_position(page);
  int row = pos >> 8, column = pos & 0xFF;
  uint16_t offset = cell_offset(pc, page, row, column);
  // Nothing clips at the right edge: a long count runs on into the next row.
  for (uint16_t i = 0; i < count; ++i, offset = uint16_t(offset + 2))
    pc.pokew(pc.video_segment(), offset, uint16_t(attr << 8 | character));
}

void bios_scroll_up(Pc& pc, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
  uint8_t page = pc.active_page();
  uint16_t segment = pc.video_segment();
  int height = bottom - top + 1;
  // Scrolling by the full height leaves no source row inside the rectangle, so every row is
  // blanked.
  if (lines == 0 || lines > height) lines = uint8_t(height);
  // Rows go from top to bottom because each copies from a lower one, which must not be overwritten
  // yet.
  for (int r = top; r <= bottom; ++r) {
    int from = r + lines;
    for (int c = left; c <= right; ++c) {
      uint16_t cell = from <= bottom ? pc.peekw(segment, cell_offset(pc, page, from, c))
                                     : uint16_t(attr << 8 | 0x20);
      pc.pokew(segment, cell_offset(pc, page, r, c), cell);
    }
  }
}

void speaker_beep(Pc& pc) {
  pc.bells++;
  pc.activity++;
  pc.host.bell(pc);
}

void bios_teletype(Pc& pc, uint8_t character) {
  uint8_t page = pc.active_page();
  uint16_t pos = pc.cursor_position(page);
  int row = pos >> 8, column = pos & 0xFF;
  int columns = pc.columns();
  switch (character) {
    case 0x07:
      speaker_beep(pc);
      return;
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x08:
      if (column > 0) --column;
      break;
    default: {
      uint16_t offset = cell_offset(pc, page, row, column);
      uint8_t attr = pc.peek(pc.video_segment(), uint16_t(offset + 1));
      pc.pokew(pc.video_segment(), offset, uint16_t(attr << 8 | character));
      if (++column >= columns) {
        column = 0;
        ++row;
      }
    }
  }
  if (row >= kRows) {
    // The new bottom row takes the attribute of the cell under the cursor.
    row = kRows - 1;
    // Read before the scroll, which overwrites this cell. After a wrap from row 24, column 79, it
    // is the cell at row 24, column 0.
    uint8_t attr = pc.peek(pc.video_segment(), uint16_t(cell_offset(pc, page, row, column) + 1));
    bios_scroll_up(pc, 1, attr, 0, 0, uint8_t(kRows - 1), uint8_t(columns - 1));
  }
  bios_set_cursor_position(pc, page, uint8_t(row), uint8_t(column));
}

VideoState bios_video_state(const Pc& pc) {
  return {pc.video_mode(), uint8_t(pc.columns()), pc.active_page()};
}
