#include "host/ansi/frame.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "pc/character_set.h"
#include "pc/pc.h"

namespace {

constexpr std::array<uint32_t, 16> kCgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The terminal's colour number for a CGA colour 0..7: the PC counts blue,
// green, red from bit 0; the terminal red, green, blue.
int AnsiColour(int cga) { return (cga & 1) << 2 | (cga & 2) | (cga & 4) >> 2; }

void AppendRgb(std::string& out, const char* which, uint32_t rgb) {
  out += which;
  out += ";2;";
  out += std::to_string(rgb >> 16);
  out += ';';
  out += std::to_string((rgb >> 8) & 0xFF);
  out += ';';
  out += std::to_string(rgb & 0xFF);
}

// A cell's byte on a terminal of the PC's character set. The codes below
// 20h and 7Fh are control codes there, not glyphs: a blank for the blank
// 00h, the plain stand-in for the others.
char Cp437Byte(uint8_t code) {
  if (code == 0) return ' ';
  if (code < 0x20 || code == 0x7F) return Cp437ToAscii(code);
  return char(code);
}

// Bridging an unchanged gap by writing its cells again costs fewer bytes
// than a cursor move when the gap is short and needs no colour change.
constexpr int kMaxBridge = 4;

}  // namespace

uint32_t CgaRgb(int colour) { return kCgaRgb[size_t(colour & 15)]; }

CursorLook CursorLookOf(const CursorLines& lines) {
  if (lines.off) return CursorLook::Hidden;
  if (lines.start > lines.end) return CursorLook::Block;
  return (lines.end - lines.start + 1) * 3 > lines.cell_lines ? CursorLook::Block
                                                              : CursorLook::Underline;
}

Frame CaptureFrame(const Pc& pc) {
  PcScreen s = CapturePcScreen(pc);
  Frame f;
  f.cells = s.cells;
  f.cursor_row = s.cursor_row;
  f.cursor_column = s.cursor_column;
  f.cursor = s.cursor_on_screen() ? CursorLookOf(s.cursor) : CursorLook::Hidden;
  return f;
}

std::string AttributeSgr(uint8_t attribute, const TerminalCaps& caps) {
  int fg = attribute & 15, bg = (attribute >> 4) & 7;
  bool blink = (attribute & 0x80) && caps.blink;
  std::string s = "\x1b[0";
  if (blink) s += ";5";
  switch (caps.colours) {
    case ColourDepth::TrueColour:
      AppendRgb(s, ";38", CgaRgb(fg));
      AppendRgb(s, ";48", CgaRgb(bg));
      break;
    case ColourDepth::Sixteen:
      s += ';' + std::to_string((fg < 8 ? 30 : 90) + AnsiColour(fg & 7));
      s += ';' + std::to_string(40 + AnsiColour(bg));
      break;
    case ColourDepth::Eight:
      if (fg >= 8) s += ";1";
      s += ';' + std::to_string(30 + AnsiColour(fg & 7));
      s += ';' + std::to_string(40 + AnsiColour(bg));
      break;
  }
  return s + 'm';
}

bool TerminalFits(int rows, int columns) {
  return rows >= kScreenRows - 1 && columns >= kScreenColumns;
}

std::vector<std::string> SizeNotice(int rows, int columns) {
  std::string text = "QUORVEX needs a terminal of at least 80x24; this one is " +
                     std::to_string(columns) + "x" + std::to_string(rows) + ".";
  std::vector<std::string> lines;
  if (rows <= 0 || columns <= 0) return lines;
  size_t width = size_t(columns);
  std::string_view rest = text;
  while (!rest.empty() && lines.size() < size_t(rows)) {
    size_t take = rest.size();
    if (take > width) {
      size_t blank = rest.substr(0, width + 1).rfind(' ');
      take = blank == std::string_view::npos || blank == 0 ? width : blank;
    }
    lines.emplace_back(rest.substr(0, take));
    rest.remove_prefix(take);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  return lines;
}

void FrameEncoder::invalidate() {
  shown_.reset();
  term_line_drawing_.reset();
  border_painted_ = false;
  term_row_ = term_column_ = -1;
  term_attribute_.reset();
  term_cursor_shown_ = true;
  term_shape_.reset();
}

void FrameEncoder::set_terminal_size(int rows, int columns) {
  terminal_rows_ = rows;
  terminal_columns_ = columns;
  view_.rows = std::min(rows, kScreenRows);
  if (view_.rows == kScreenRows) view_.first_row = 0;
  invalidate();
}

namespace {
bool RowDiffers(const Frame& a, const Frame& b, int row) {
  for (int c = 0; c < kScreenColumns; ++c)
    if (a.at(row, c) != b.at(row, c)) return true;
  return false;
}
}  // namespace

void FrameEncoder::choose_view(const Frame& next) {
  if (view_.rows == kScreenRows) return;
  constexpr int kLastRow = kScreenRows - 1;
  int first = view_.first_row;
  bool cursor_shown = next.cursor != CursorLook::Hidden;
  if (cursor_shown && next.cursor_row == kLastRow) {
    first = 1;
  } else if (cursor_shown && next.cursor_row == 0) {
    first = 0;
  } else if (shown_) {
    // A change of row 1 (a new screen begins at the top) shows rows 1-24;
    // a change of row 25 alone, rows 2-25; a change between them, which
    // both views show, keeps the view.
    if (RowDiffers(*shown_, next, 0))
      first = 0;
    else if (RowDiffers(*shown_, next, kLastRow))
      first = 1;
  }
  if (first == view_.first_row) return;
  view_.first_row = first;
  shown_.reset();  // every shown row changes
  term_row_ = term_column_ = -1;
}

// The cells beyond the screen, black: the rest of each row, then the rows
// below. Erasing fills with the current background where the terminal does
// so (bce); elsewhere blanks are written, the terminal's last cell only
// where writing it does not scroll the screen.
void FrameEncoder::paint_border(std::string& out) {
  border_painted_ = true;
  bool wide = terminal_columns_ > kScreenColumns, tall = terminal_rows_ > view_.rows;
  if (!wide && !tall) return;
  out += AttributeSgr(0x00, caps);
  term_attribute_ = 0x00;
  for (int r = 0; r < terminal_rows_; ++r) {
    int from = r < view_.rows ? kScreenColumns : 0;
    if (from >= terminal_columns_) continue;
    move_to(r, from, out);
    if (caps.erase_in_colour) {
      out += "\x1b[K";
    } else {
      bool corner = r == terminal_rows_ - 1 && !caps.last_cell_stays;
      int count = terminal_columns_ - from - (corner ? 1 : 0);
      out.append(size_t(std::max(count, 0)), ' ');
    }
    term_row_ = term_column_ = -1;
  }
}

void FrameEncoder::move_to(int row, int column, std::string& out) {
  if (row == term_row_ && column == term_column_) return;
  out += "\x1b[" + std::to_string(row + 1);
  if (column > 0) out += ';' + std::to_string(column + 1);
  out += 'H';
  term_row_ = row;
  term_column_ = column;
}

void FrameEncoder::put_cell(const ScreenCell& cell, std::string& out) {
  if (term_attribute_ != cell.attribute) {
    out += AttributeSgr(cell.attribute, caps);
    term_attribute_ = cell.attribute;
  }
  if (caps.cp437) {
    out += Cp437Byte(cell.character);
  } else if (caps.utf8) {
    append_utf8(out, cell.character);
  } else {
    char line = caps.narrow.line_drawing[cell.character];
    bool on = line != 0;
    if (term_line_drawing_ != on) {
      out += on ? caps.line_drawing_on : caps.line_drawing_off;
      term_line_drawing_ = on;
    }
    if (on)
      out += line;
    else
      out += caps.narrow.bytes[cell.character];
  }
  if (++term_column_ >= kScreenColumns) term_row_ = term_column_ = -1;  // wrap pending
}

// The terminal's last cell, where writing moves the cursor on and scrolls
// the screen: written one column to the left and pushed into place by
// inserting a blank before it (ICH), then the cell to its left written
// again. No write ever ends in the last column.
void FrameEncoder::put_last_cell(const ScreenCell& before, const ScreenCell& last,
                                 std::string& out) {
  int row = term_row_, column = term_column_;
  move_to(row, column - 1, out);
  put_cell(last, out);
  move_to(row, column - 1, out);
  out += "\x1b[@";
  put_cell(before, out);
}

void FrameEncoder::put_cursor(const Frame& next, std::string& out) {
  int row = next.cursor_row - view_.first_row;
  if (next.cursor == CursorLook::Hidden || row < 0 || row >= view_.rows) {
    if (term_cursor_shown_) out += caps.hide_cursor_seq;
    term_cursor_shown_ = false;
    return;
  }
  move_to(row, next.cursor_column, out);
  if (term_shape_ != next.cursor) {
    bool block = next.cursor == CursorLook::Block;
    if (caps.cursor_shapes == CursorShapes::Decscusr) out += block ? "\x1b[2 q" : "\x1b[4 q";
    if (caps.cursor_shapes == CursorShapes::LinuxConsole) out += block ? "\x1b[?6c" : "\x1b[?2c";
    term_shape_ = next.cursor;
  }
  if (!term_cursor_shown_) out += caps.show_cursor_seq;
  term_cursor_shown_ = true;
}

void FrameEncoder::encode(const Frame& next, std::string& out) {
  choose_view(next);
  bool whole = !shown_;
  if (whole) {
    term_attribute_.reset();
    term_row_ = term_column_ = -1;
  }
  if (!border_painted_) paint_border(out);
  for (int t = 0; t < view_.rows; ++t) {  // t: the terminal's row
    int r = view_.first_row + t;
    for (int c = 0; c < kScreenColumns; ++c) {
      const ScreenCell& cell = next.at(r, c);
      if (!whole && cell == shown_->at(r, c)) continue;
      int gap = c - term_column_;
      bool bridge = term_row_ == t && gap > 0 && gap <= kMaxBridge;
      for (int k = term_column_; bridge && k < c; ++k)
        bridge = next.at(r, k).attribute == term_attribute_;
      if (bridge) {
        for (int k = term_column_; k < c; ++k) put_cell(next.at(r, k), out);
      } else {
        move_to(t, c, out);
      }
      if (!caps.last_cell_stays && t == terminal_rows_ - 1 && c == terminal_columns_ - 1)
        put_last_cell(next.at(r, c - 1), cell, out);
      else
        put_cell(cell, out);
    }
  }
  put_cursor(next, out);
  shown_ = next;
}

std::string RestoreSequence(const TerminalCaps& caps) {
  std::string out = caps.utf8 ? "\x1b[0m" : caps.line_drawing_off + "\x1b[0m";
  if (caps.cursor_shapes == CursorShapes::Decscusr) out += "\x1b[0 q";
  if (caps.cursor_shapes == CursorShapes::LinuxConsole) out += "\x1b[?0c";
  return out + caps.show_cursor_seq;
}
