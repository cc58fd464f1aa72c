/*
 * Turns the PC's text page into the cells and cursor a Windows console takes, and compares two
 * such frames. CaptureConsoleFrame takes one snapshot of the screen, translates its cells, then
 * fits the cursor; SameFrame tells whether two results would look alike. No state is kept between
 * calls.
 */
#include "host/windows/screen.h"

#include <algorithm>

#include "pc/character_set.h"

WORD WindowsAttribute(uint8_t pc_attribute) {
  // Bit for bit the same: foreground blue 1, green 2, red 4, intensity 8;
  // the background's three colours and, for the blink bit, its intensity.
  constexpr WORD kColourBits = FOREGROUND_BLUE | FOREGROUND_GREEN | FOREGROUND_RED |
                               FOREGROUND_INTENSITY | BACKGROUND_BLUE | BACKGROUND_GREEN |
                               BACKGROUND_RED | BACKGROUND_INTENSITY;
  static_assert(kColourBits == 0xFF);
  return WORD(pc_attribute & kColourBits);
}

ConsoleCursor ConsoleCursorOf(const CursorLines& lines) {
  if (lines.off) return {false, 25};
  if (lines.start > lines.end || lines.start >= lines.cell_lines) return {true, 100};
  // Lines below the cell's bottom are not counted. With 8 lines to the cell, start 6 and end 7
  // cover 2 lines: 2 * 100 / 8 = 25 percent.
  int covered = std::min(lines.end, lines.cell_lines - 1) - lines.start + 1;
  return {true, DWORD(std::clamp(covered * 100 / lines.cell_lines, 1, 100))};
}

ConsoleFrame CaptureConsoleFrame(const Pc& pc) {
  PcScreen s = CapturePcScreen(pc);
  ConsoleFrame f;
  for (size_t i = 0; i < s.cells.size(); ++i) {
    // Each glyph of the set lies below 10000h, so one UTF-16 unit holds it.
    f.cells[i].Char.UnicodeChar = WCHAR(cp437_to_unicode(s.cells[i].character));
    f.cells[i].Attributes = WindowsAttribute(s.cells[i].attribute);
  }
  f.cursor = ConsoleCursorOf(s.cursor);
  // Off the screen the place stays 0,0, so that moves out there do not make two frames differ.
  if (s.cursor_on_screen())
    f.cursor_place = {SHORT(s.cursor_column), SHORT(s.cursor_row)};
  else
    f.cursor.visible = false;
  return f;
}

bool SameFrame(const ConsoleFrame& a, const ConsoleFrame& b) {
  if (a.cursor_place.X != b.cursor_place.X || a.cursor_place.Y != b.cursor_place.Y ||
      !(a.cursor == b.cursor))
    return false;
  // CHAR_INFO has no comparison of its own.
  return std::equal(
      a.cells.begin(), a.cells.end(), b.cells.begin(), [](const CHAR_INFO& x, const CHAR_INFO& y) {
        return x.Char.UnicodeChar == y.Char.UnicodeChar && x.Attributes == y.Attributes;
      });
}
