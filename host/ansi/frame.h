// A frame of the PC screen as the terminal shows it, and the encoder that
// turns one frame into the next with as few bytes as it can: it keeps the
// frame last sent and sends only the cells that differ, the colours where
// they change and the cursor where it moved.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/ansi/profile.h"
#include "host/runtime/pc_screen.h"

struct Pc;

enum class CursorLook { Hidden, Underline, Block };

struct Frame {
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells{};
  int cursor_row = 0;  // 0-based
  int cursor_column = 0;
  CursorLook cursor = CursorLook::Hidden;
  ScreenCell& at(int row, int column) { return cells[size_t(row * kScreenColumns + column)]; }
  const ScreenCell& at(int row, int column) const {
    return cells[size_t(row * kScreenColumns + column)];
  }
};

// The cursor as a BIOS cursor shape shows it: hidden with the off bit of the
// start line, a block when it starts in the upper half of the cell, else an
// underline.
CursorLook CursorLookOf(const CursorLines& lines);

// The active page of video memory and the BIOS cursor of that page.
Frame CaptureFrame(const Pc& pc);

// The SGR sequence for an attribute on a terminal of this colour depth.
std::string AttributeSgr(uint8_t attribute, const TerminalCaps& caps);

// The bytes that give the terminal back its own colours and cursor.
std::string RestoreSequence(const TerminalCaps& caps);

// The CGA colour of a colour number 0..15 as 0xRRGGBB.
uint32_t CgaRgb(int colour);

// The rows of the PC screen the terminal shows: all 25 on a terminal of 25
// rows or more; on one of exactly 24, rows 1-24, or rows 2-25 whenever the
// cursor stands on row 25 or the newest change on row 25 alone, so that
// nothing a user must read or type into is hidden. A new screen (row 1
// changed) shows rows 1-24 unless its cursor is on row 25; changes that both
// views show keep the view, so that a screen is never drawn twice for it.
// The screen sits in the top-left corner; the cells beyond it are painted
// black, like the adapter's border.
struct ScreenView {
  int first_row = 0;  // 0-based PC row shown in the terminal's first row
  int rows = kScreenRows;
};

// Whether a terminal of this size can show the screen (at least 80x24).
bool TerminalFits(int rows, int columns);

// What a terminal too small for the screen shows instead: the size needed
// and the size it has, wrapped at blanks to its width (a word longer than
// the width is cut), as many rows as it has.
std::vector<std::string> SizeNotice(int rows, int columns);

struct FrameEncoder {
  explicit FrameEncoder(TerminalCaps terminal_caps) : caps(std::move(terminal_caps)) {}

  // Appends the bytes that turn what the terminal shows into `next`.
  void encode(const Frame& next, std::string& out);
  // The terminal was cleared (resize, notice): the next frame goes out whole.
  void invalidate();
  // The terminal's size, which must fit the screen; clears what it knows.
  void set_terminal_size(int rows, int columns);
  const ScreenView& view() const { return view_; }
  TerminalCaps caps;

 private:
  void choose_view(const Frame& next);
  void paint_border(std::string& out);
  void move_to(int row, int column, std::string& out);
  void put_cell(const ScreenCell& cell, std::string& out);
  void put_last_cell(const ScreenCell& before, const ScreenCell& last, std::string& out);
  void put_cursor(const Frame& next, std::string& out);

  std::optional<Frame> shown_;
  ScreenView view_;
  int terminal_rows_ = kScreenRows;
  int terminal_columns_ = kScreenColumns;
  bool border_painted_ = false;
  int term_row_ = -1;  // where the terminal's cursor is, -1: unknown
  int term_column_ = -1;
  std::optional<uint8_t> term_attribute_;
  bool term_cursor_shown_ = true;
  std::optional<CursorLook> term_shape_;
  std::optional<bool> term_line_drawing_;  // the line-drawing set is on
};
