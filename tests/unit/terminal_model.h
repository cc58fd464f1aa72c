// A small terminal for the tests: it reads the bytes the terminal host sends
// and keeps what a terminal would show, as PC cells (the character code whose
// glyph it shows and the attribute its colours stand for), so that a test can
// compare the terminal's screen with video memory. It knows the sequences the
// host sends: cursor moves, colours, erasing, the alternate screen, the
// cursor's visibility, the title and its stack, the line-drawing set.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/ansi/frame.h"
#include "pc/character_set.h"

// The character code whose glyph a terminal shows for a code point (the
// blank for a blank, '?' for a glyph the PC has not).
inline uint8_t CodeOfGlyph(char32_t cp) {
  if (cp == U' ') return 0x20;
  for (int code = 0; code < 256; ++code)
    if (cp437_to_unicode(uint8_t(code)) == cp) return uint8_t(code);
  return '?';
}

struct TerminalModel {
  TerminalModel(int rows_count, int columns_count)
      : rows(rows_count), columns(columns_count), cells(size_t(rows * columns)) {}

  int rows;
  int columns;
  std::vector<ScreenCell> cells;
  std::vector<ScreenCell> last_alternate;  // the alternate screen as it was when left
  std::vector<ScreenCell> before_erase;    // the screen as it was before the last erase of it all
  bool alternate = false;
  bool cursor_shown = true;
  int row = 0;
  int column = 0;
  uint8_t attribute = 0x07;
  bool line_drawing = false;  // the line-drawing set is in use
  bool utf8 = true;           // else one byte is one ISO-8859-1 character
  bool cp437 = false;         // one byte is one PC character (of 20h and above)
  // As an ANSI-BBS terminal wraps: writing the last column moves to the next
  // line at once (scrolling at the bottom), while autowrap is on (?7).
  bool wrap_at_once = false;
  bool autowrap = true;
  int scrolls = 0;  // the times the screen scrolled up
  std::string title;
  std::vector<std::string> title_stack;
  std::string unknown;  // sequences it did not know, for a test's message

  ScreenCell& at(int r, int c) { return cells[size_t(r * columns + c)]; }
  const ScreenCell& at(int r, int c) const { return cells[size_t(r * columns + c)]; }

  // Characters of a row as the PC character set, columns first..last (0-based).
  std::string RowText(int r, int first = 0, int last = -1) const {
    if (last < 0) last = columns - 1;
    std::string s;
    for (int c = first; c <= last; ++c) s += char(at(r, c).character);
    return s;
  }
  bool Shows(std::string_view text) const {
    for (int r = 0; r < rows; ++r)
      if (RowText(r).find(text) != std::string::npos) return true;
    return false;
  }

  void Feed(std::string_view bytes) {
    pending_.append(bytes);
    size_t used = 0;
    while (used < pending_.size()) {
      size_t n = Step(std::string_view(pending_).substr(used));
      if (n == 0) break;  // an unfinished sequence: wait for more
      used += n;
    }
    pending_.erase(0, used);
  }

  // The PC character a line-drawing character shows as (single lines).
  static uint8_t LineDrawing(char c) {
    switch (c) {
      case 'q':
        return 0xC4;
      case 'x':
        return 0xB3;
      case 'l':
        return 0xDA;
      case 'k':
        return 0xBF;
      case 'm':
        return 0xC0;
      case 'j':
        return 0xD9;
      case 't':
        return 0xC3;
      case 'u':
        return 0xB4;
      case 'v':
        return 0xC1;
      case 'w':
        return 0xC2;
      case 'n':
        return 0xC5;
      case 'a':
        return 0xB1;
      case '0':
        return 0xDB;
      default:
        return uint8_t(c);
    }
  }

 private:
  std::string pending_;
  bool wrap_pending_ = false;
  std::vector<ScreenCell> normal_;

  static int CgaOfAnsi(int ansi) { return (ansi & 1) << 2 | (ansi & 2) | (ansi & 4) >> 2; }
  static int CgaOfRgb(int r, int g, int b) {
    for (int i = 0; i < 16; ++i)
      if (CgaRgb(i) == uint32_t(r << 16 | g << 8 | b)) return i;
    return 7;
  }

  void Blank(int r, int c) { at(r, c) = {0x20, attribute}; }  // in the current colours
  void EraseDisplay() {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) Blank(r, c);
  }

  void Put(uint8_t code) {
    if (wrap_pending_) {
      wrap_pending_ = false;
      column = 0;
      LineFeed();
    }
    if (row < rows && column < columns) at(row, column) = {code, attribute};
    if (column < columns - 1) {
      ++column;
    } else if (!autowrap) {
      // the cursor stays in the last column
    } else if (wrap_at_once) {
      column = 0;
      LineFeed();
    } else {
      wrap_pending_ = true;
    }
  }
  void LineFeed() {
    if (row < rows - 1) {
      ++row;
      return;
    }
    ++scrolls;
    cells.erase(cells.begin(), cells.begin() + columns);
    cells.resize(size_t(rows * columns));
    for (int c = 0; c < columns; ++c) Blank(rows - 1, c);
  }

  void Sgr(const std::vector<int>& p) {
    int fg = attribute & 15, bg = (attribute >> 4) & 7;
    bool blink = attribute & 0x80;
    for (size_t i = 0; i < p.size(); ++i) {
      int v = p[i];
      if (v == 0)
        fg = 7, bg = 0, blink = false;
      else if (v == 1)
        fg |= 8;
      else if (v == 5)
        blink = true;
      else if (v >= 30 && v <= 37)
        fg = (fg & 8) | CgaOfAnsi(v - 30);
      else if (v >= 90 && v <= 97)
        fg = 8 | CgaOfAnsi(v - 90);
      else if (v >= 40 && v <= 47)
        bg = CgaOfAnsi(v - 40);
      else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        int cga = CgaOfRgb(p[i + 2], p[i + 3], p[i + 4]);
        if (v == 38)
          fg = cga;
        else
          bg = cga & 7;
        i += 4;
      }
    }
    attribute = uint8_t((blink ? 0x80 : 0) | bg << 4 | fg);
  }

  void Private(const std::vector<int>& p, char final) {
    bool on = final == 'h';
    for (int v : p) {
      if (v == 25) cursor_shown = on;
      if (v == 7) autowrap = on;
      if (v == 1049 && on && !alternate) {
        normal_ = cells;
        alternate = true;
        EraseDisplay();
      } else if (v == 1049 && !on && alternate) {
        last_alternate = cells;
        cells = normal_;
        alternate = false;
      }
    }
  }

  void Csi(std::string_view params, char final) {
    bool private_form = !params.empty() && params[0] == '?';
    if (private_form) params.remove_prefix(1);
    std::vector<int> p{0};
    for (char c : params) {
      if (c == ';')
        p.push_back(0);
      else if (c >= '0' && c <= '9')
        p.back() = p.back() * 10 + (c - '0');
    }
    if (private_form) return Private(p, final);
    wrap_pending_ = final == 'm' && wrap_pending_;
    switch (final) {
      case 'H':
        row = std::max(p[0], 1) - 1;
        column = (p.size() > 1 ? std::max(p[1], 1) : 1) - 1;
        return;
      case 'm':
        return Sgr(p);
      case 'J':
        if (p[0] != 2) return;
        before_erase = cells;
        EraseDisplay();
        return;
      case 'K':
        for (int c = column; c < columns; ++c) Blank(row, c);
        return;
      case '@':  // blanks inserted at the cursor, the rest of the row pushed right
        for (int n = std::max(p[0], 1); n > 0; --n) {
          for (int c = columns - 1; c > column; --c) at(row, c) = at(row, c - 1);
          Blank(row, column);
        }
        return;
      case 'X':
        for (int c = column; c < columns && c < column + std::max(p[0], 1); ++c) Blank(row, c);
        return;
      case 't':
        if (p[0] == 22) title_stack.push_back(title);
        if (p[0] == 23 && !title_stack.empty()) {
          title = title_stack.back();
          title_stack.pop_back();
        }
        return;
      case 'q':
        return;  // the cursor's shape
      default:
        unknown += "CSI " + std::string(params) + final + "; ";
    }
  }

  // One character, sequence or control at the start of `s`: the bytes it
  // took, 0 when it is not complete yet.
  size_t Step(std::string_view s) {
    uint8_t b = uint8_t(s[0]);
    if (b == 0x1B) {
      if (s.size() < 2) return 0;
      if (s[1] == '[') {
        for (size_t i = 2; i < s.size(); ++i)
          if (uint8_t(s[i]) >= 0x40 && uint8_t(s[i]) <= 0x7E) {
            Csi(s.substr(2, i - 2), s[i]);
            return i + 1;
          }
        return 0;
      }
      if (s[1] == ']') {
        for (size_t i = 2; i < s.size(); ++i) {
          bool bel = s[i] == '\a', st = s[i] == 0x1B && i + 1 < s.size() && s[i + 1] == '\\';
          if (!bel && !st) continue;
          std::string_view body = s.substr(2, i - 2);
          if (body.starts_with("0;") || body.starts_with("2;")) title = std::string(body.substr(2));
          return i + (st ? 2 : 1);
        }
        return 0;
      }
      if (s[1] == '(') {
        if (s.size() < 3) return 0;
        line_drawing = s[2] == '0';
        return 3;
      }
      unknown += "ESC " + std::string(1, s[1]) + "; ";
      return 2;
    }
    if (b == '\r') return column = 0, wrap_pending_ = false, 1;
    if (b == '\n') return LineFeed(), 1;
    if (b == '\a' || b < 0x20) return 1;
    if (cp437) return Put(b), 1;
    if (b < 0x80 || !utf8) {
      if (line_drawing && b < 0x80)
        Put(LineDrawing(char(b)));
      else
        Put(CodeOfGlyph(b));
      return 1;
    }
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (s.size() < length) return 0;
    char32_t cp = b & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) cp = cp << 6 | (uint8_t(s[i]) & 0x3F);
    Put(CodeOfGlyph(cp));
    return length;
  }
};
