#include "glyphs.h"

#include "pc/font.h"

namespace {

enum class Stroke : uint8_t { None, Single, Double };

// The arms of a frame character, from its centre.
struct Arms {
  Stroke up = Stroke::None;
  Stroke down = Stroke::None;
  Stroke left = Stroke::None;
  Stroke right = Stroke::None;
};

constexpr Stroke N = Stroke::None;
constexpr Stroke S = Stroke::Single;
constexpr Stroke D = Stroke::Double;

// Codes B3 up to DA: up, down, left, right.
constexpr Arms kFrames[] = {
    {S, S, N, N}, {S, S, S, N}, {S, S, D, N}, {D, D, S, N}, {N, D, S, N}, {N, S, D, N},
    {D, D, D, N}, {D, D, N, N}, {N, D, D, N}, {D, N, D, N}, {D, N, S, N}, {S, N, D, N},
    {N, S, S, N}, {S, N, N, S}, {S, N, S, S}, {N, S, S, S}, {S, S, N, S}, {N, N, S, S},
    {S, S, S, S}, {S, S, N, D}, {D, D, N, S}, {D, N, N, D}, {N, D, N, D}, {D, N, D, D},
    {N, D, D, D}, {D, D, N, D}, {N, N, D, D}, {D, D, D, D}, {S, N, D, D}, {D, N, S, S},
    {N, S, D, D}, {N, D, S, S}, {D, N, N, S}, {S, N, N, D}, {N, S, N, D}, {N, D, N, S},
    {D, D, S, S}, {S, S, D, D}, {S, N, S, N}, {N, S, N, S},
};

struct Canvas {
  Glyph rows{};
  void Set(int x, int y) { rows[size_t(y)] |= uint8_t(0x80 >> x); }
  void Vertical(int x, int from, int to) {
    for (int y = from; y <= to; ++y) Set(x, y);
  }
  void Horizontal(int y, int from, int to) {
    for (int x = from; x <= to; ++x) Set(x, y);
  }
};

// A single stroke runs on column 3 or row 3; a double one on columns 2 and
// 4 or rows 2 and 4. Where strokes meet, each ends where it touches the
// other's lines, so corners close and crossings stay open as they should.
Glyph Frame(const Arms& a) {
  Canvas c;
  bool double_across = a.left == D || a.right == D;  // double horizontal lines
  bool double_along = a.up == D || a.down == D;      // double vertical lines
  bool across_through = a.left == D && a.right == D;
  bool along_through = a.up == D && a.down == D;
  // Single arms: to the centre, or to the far (or near) line of a double.
  int single_up_end = across_through ? 2 : double_across ? 4 : 3;
  int single_down_start = across_through ? 4 : double_across ? 2 : 3;
  int single_left_end = along_through ? 2 : double_along ? 4 : 3;
  int single_right_start = along_through ? 4 : double_along ? 2 : 3;
  if (a.up == S) c.Vertical(3, 0, single_up_end);
  if (a.down == S) c.Vertical(3, single_down_start, 7);
  if (a.left == S) c.Horizontal(3, 0, single_left_end);
  if (a.right == S) c.Horizontal(3, single_right_start, 7);
  // Double arms: each line stops short where an arm leaves on its side.
  auto near = [](bool side_arm, bool double_cross, int inner, int outer) {
    return !double_cross ? 3 : side_arm ? inner : outer;
  };
  if (a.up == D) {
    c.Vertical(2, 0, near(a.left != N, double_across, 2, 4));
    c.Vertical(4, 0, near(a.right != N, double_across, 2, 4));
  }
  if (a.down == D) {
    c.Vertical(2, near(a.left != N, double_across, 4, 2), 7);
    c.Vertical(4, near(a.right != N, double_across, 4, 2), 7);
  }
  if (a.left == D) {
    c.Horizontal(2, 0, near(a.up != N, double_along, 2, 4));
    c.Horizontal(4, 0, near(a.down != N, double_along, 2, 4));
  }
  if (a.right == D) {
    c.Horizontal(2, near(a.up != N, double_along, 4, 2), 7);
    c.Horizontal(4, near(a.down != N, double_along, 4, 2), 7);
  }
  return c.rows;
}

// Light, medium and dark shade: one pixel in four, every other one, three
// in four.
Glyph Shade(int level) {
  Glyph g{};
  for (int y = 0; y < 8; ++y) {
    uint8_t light = y % 2 ? 0x22 : 0x88;
    uint8_t medium = y % 2 ? 0x55 : 0xAA;
    g[size_t(y)] = level == 0 ? light : level == 1 ? medium : uint8_t(~light);
  }
  return g;
}

// DB full, DC lower half, DD left half, DE right half, DF upper half.
Glyph Block(uint8_t code) {
  Glyph g{};
  for (int y = 0; y < 8; ++y) {
    uint8_t row = 0xFF;
    if (code == 0xDC) row = y >= 4 ? 0xFF : 0;
    if (code == 0xDD) row = 0xF0;
    if (code == 0xDE) row = 0x0F;
    if (code == 0xDF) row = y < 4 ? 0xFF : 0;
    g[size_t(y)] = row;
  }
  return g;
}

}  // namespace

std::optional<Glyph> CellGlyph(uint8_t code) {
  if (code < kFontCodes) return font_glyph(code);
  if (code >= 0xB0 && code <= 0xB2) return Shade(code - 0xB0);
  if (code >= 0xB3 && code <= 0xDA) return Frame(kFrames[code - 0xB3]);
  if (code >= 0xDB && code <= 0xDF) return Block(code);
  return std::nullopt;
}
