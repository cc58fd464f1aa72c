// The PC's text screen in a Windows console: the active page of video
// memory as console cells and the BIOS cursor as the console's cursor. The
// console's cell attribute is the PC's attribute byte (blue, green, red,
// intensity, then the same for the background); the blink bit shows as a
// bright background, as the PC shows it with blinking switched off.
#pragma once
#include <windows.h>

#include <array>
#include <cstdint>

#include "host/runtime/pc_screen.h"

struct Pc;

constexpr int kConsoleRows = kScreenRows;
constexpr int kConsoleColumns = kScreenColumns;

// The Windows console's cell attribute for a PC attribute byte.
WORD WindowsAttribute(uint8_t pc_attribute);

// The console cursor for a BIOS cursor shape: hidden with the off bit of
// the start line; otherwise visible, covering the share of the cell that
// the shape's lines cover (a start line below the end line wraps round
// to a full block).
struct ConsoleCursor {
  bool visible = false;
  DWORD size_percent = 25;  // 1..100, as the console takes it
  bool operator==(const ConsoleCursor&) const = default;
};
ConsoleCursor ConsoleCursorOf(const CursorLines& lines);

// What the console shows: the cells of the active page, the cursor's place
// (0-based; row or column off the screen hides it) and look.
struct ConsoleFrame {
  std::array<CHAR_INFO, kConsoleRows * kConsoleColumns> cells{};
  COORD cursor_place{0, 0};
  ConsoleCursor cursor;
};
ConsoleFrame CaptureConsoleFrame(const Pc& pc);
bool SameFrame(const ConsoleFrame& a, const ConsoleFrame& b);
