// What the PC's screen shows at a moment, as every host's display starts
// from it: the cells of the active page of video memory and the BIOS
// cursor of that page. Each display turns it into what its device takes.
#pragma once
#include <array>
#include <cstdint>

struct Pc;

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct ScreenCell {
  uint8_t character = 0x20;
  uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

// The scan lines a BIOS cursor shape covers in a character cell (a start
// line below the end line wraps round the cell).
struct CursorLines {
  bool off = false;  // the off bit of the start line
  int start = 0;
  int end = 0;
  int cell_lines = 8;  // 8 on the colour adapter, 14 on the monochrome one
};
CursorLines CursorLinesOf(uint16_t shape, bool monochrome);

struct PcScreen {
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells{};
  int cursor_row = 0;  // 0-based; a place off the screen hides the cursor
  int cursor_column = 0;
  CursorLines cursor;
  bool cursor_on_screen() const {
    return cursor_row < kScreenRows && cursor_column < kScreenColumns;
  }
};

PcScreen CapturePcScreen(const Pc& pc);
