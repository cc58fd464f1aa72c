// A frame of the PC screen as the terminal shows it, and the encoder that
// turns one frame into the next with as few bytes as it can: it keeps the
// frame last sent and sends only the cells that differ, the colours where
// they change and the cursor where it moved.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/terminal_caps.h"

struct Pc;

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct ScreenCell {
  uint8_t character = 0x20;
  uint8_t attribute = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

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
CursorLook CursorLookOf(uint16_t shape, bool monochrome);

// The active page of video memory and the BIOS cursor of that page.
Frame CaptureFrame(const Pc& pc);

// The SGR sequence for an attribute on a terminal of this colour depth.
std::string AttributeSgr(uint8_t attribute, const TerminalCaps& caps);

// The bytes that give the terminal back its own colours and cursor.
std::string RestoreSequence(const TerminalCaps& caps);

// The CGA colour of a colour number 0..15 as 0xRRGGBB.
uint32_t CgaRgb(int colour);

struct FrameEncoder {
  explicit FrameEncoder(TerminalCaps terminal_caps) : caps(std::move(terminal_caps)) {}

  // Appends the bytes that turn what the terminal shows into `next`.
  void encode(const Frame& next, std::string& out);
  // The terminal was cleared (resize, notice): the next frame goes out whole.
  void invalidate();
  TerminalCaps caps;

 private:
  void move_to(int row, int column, std::string& out);
  void put_cell(const ScreenCell& cell, std::string& out);
  void put_cursor(const Frame& next, std::string& out);

  std::optional<Frame> shown_;
  int term_row_ = -1;  // where the terminal's cursor is, -1: unknown
  int term_column_ = -1;
  std::optional<uint8_t> term_attribute_;
  bool term_cursor_shown_ = true;
  std::optional<CursorLook> term_shape_;
};
