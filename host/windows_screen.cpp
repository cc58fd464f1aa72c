/*
 * Turns the PC's text screen into a frame of console cells plus a cursor, and compares two frames.
 * CaptureConsoleFrame reads each cell of the visible page and converts its character, colours and
 * cursor; it only reads the PC, so the result can be kept and compared later.
 */
#include "host/windows_screen.h"

#include <algorithm>

#include "host/terminal_cp437.h"
#include "pc/pc.h"

WORD ConsoleAttribute(uint8_t pc_attribute) {
  // Bit for bit the same: foreground blue 1, green 2, red 4, intensity 8;
  // the background's three colours and, for the blink bit, its intensity.
  constexpr WORD kColourBits = FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED |
                               FOREGROUND_INTENSITY | BACKGROUND_BLUE | BACKGROUND_GREEN |
                               BACKGROUND_RED | BACKGROUND_INTENSITY;
  static_assert(kColourBits == 0xFF);
  return WORD(pc_attribute & kColourBits);
}

ConsoleCursor ConsoleCursorOf(uint16_t shape, bool monochrome) {
  int start = shape >> 8, end = shape & 0xFF;
  // Tested before the masks below cut the value to five bits. The size of 25 still matters, as the
  // console accepts only 1 to 100.
  if (start & bda::kCursorOff) return {false, 25};
  start &= 0x1F;
  end &= 0x1F;
  int cell_lines = monochrome ? 14 : 8;
  if (start > end || start >= cell_lines) return {true, 100};
  int lines = std::min(end, cell_lines - 1) - start + 1;
  return {true, DWORD(std::clamp(lines * 100 / cell_lines, 1, 100))};
}

ConsoleFrame CaptureConsoleFrame(const Pc& pc) {
  ConsoleFrame f;
  int page = pc.adapter == Adapter::Colour ? pc.active_page() : 0;
  for (int r = 0; r < kConsoleRows; ++r)
    for (int c = 0; c < kConsoleColumns; ++c) {
      uint16_t cell = cell_at(pc, page, r, c);
      CHAR_INFO& out = f.cells[size_t(r * kConsoleColumns + c)];
      out.Char.UnicodeChar = WCHAR(Cp437ToUnicode(uint8_t(cell)));
      // The low byte is the character and the high byte its colours: 0x1F41 is "A" with attribute
      // 0x1F.
      out.Attributes = ConsoleAttribute(uint8_t(cell >> 8));
    }
  uint16_t place = pc.cursor_position(uint8_t(page));
  f.cursor_place = {SHORT(place & 0xFF), SHORT(place >> 8)};
  f.cursor = ConsoleCursorOf(pc.cursor_shape(), pc.adapter == Adapter::Monochrome);
  // The console refuses a position outside its buffer, so a cursor parked off the screen is hidden
  // and placed at 0, 0.
  if (f.cursor_place.Y >= kConsoleRows || f.cursor_place.X >= kConsoleColumns) {
    f.cursor.visible = false;
    f.cursor_place = {0, 0};
  }
  return f;
}

bool SameFrame(const ConsoleFrame& a, const ConsoleFrame& b) {
  if (a.cursor_place.X != b.cursor_place.X || a.cursor_place.Y != b.cursor_place.Y ||
      !(a.cursor == b.cursor))
    return false;
  return std::equal(
      a.cells.begin(), a.cells.end(), b.cells.begin(), [](const CHAR_INFO& x, const CHAR_INFO& y) {
        return x.Char.UnicodeChar == y.Char.UnicodeChar && x.Attributes == y.Attributes;
      });
}
