// The frame encoder under random screens: random terminals (colour depth,
// blink, UTF-8 or not, erasing in colour or not, 24 to 30 rows, 80 to 100
// columns) and random sequences of frames (cells, rectangles, the cursor),
// each encoded after the one before and played into a model terminal.
//
// What must hold after every frame:
// - the terminal shows the rows of the screen's view, cell by cell: the
//   character's glyph (without UTF-8: in ISO-8859-1 where it has it, in the
//   line-drawing set, or as the ASCII stand-in) and the attribute
//   (without the blink bit where the terminal has no blink);
// - the view is rows 1-25, 1-24 or 2-25, and on a terminal of 24 rows a
//   visible cursor on row 1 or 25 is in view;
// - the cells beyond the screen are black (the bottom-right one may be left
//   where the terminal does not erase in colour);
// - the cursor stands where the frame puts it and shows as it does;
// - encoding the same frame again sends nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "host/ansi/frame.h"
#include "host/ansi/narrow_glyphs.h"
#include "pc/character_set.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/unit/terminal_model.h"

namespace {

TerminalCaps CapsFrom(FuzzedDataProvider& in) {
  TerminalCaps caps;
  constexpr ColourDepth kDepths[] = {ColourDepth::TrueColour, ColourDepth::Sixteen,
                                     ColourDepth::Eight};
  caps.colours = kDepths[in.ConsumeIntegralInRange(0, 2)];
  caps.blink = in.ConsumeBool();
  caps.utf8 = in.ConsumeBool();
  caps.erase_in_colour = in.ConsumeBool();
  caps.last_cell_stays = in.ConsumeBool();
  constexpr CursorShapes kShapes[] = {CursorShapes::None, CursorShapes::Decscusr,
                                      CursorShapes::LinuxConsole};
  caps.cursor_shapes = kShapes[in.ConsumeIntegralInRange(0, 2)];
  if (!caps.utf8 && in.ConsumeBool()) {  // ISO-8859-1 with xterm's line-drawing set
    caps.narrow = MakeNarrowGlyphs(
        [](char32_t cp) -> std::optional<std::string> {
          if (cp >= 0x100) return std::nullopt;
          return std::string(1, char(cp));
        },
        "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
    caps.line_drawing_on = "\x1b(0";
    caps.line_drawing_off = "\x1b(B";
  }
  return caps;
}

void Change(FuzzedDataProvider& in, Frame& f) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {  // one cell
      int r = in.ConsumeIntegralInRange(0, kScreenRows - 1);
      int c = in.ConsumeIntegralInRange(0, kScreenColumns - 1);
      f.at(r, c) = {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()};
      break;
    }
    case 1: {  // a rectangle of one cell
      int top = in.ConsumeIntegralInRange(0, kScreenRows - 1);
      int bottom = in.ConsumeIntegralInRange(top, kScreenRows - 1);
      int left = in.ConsumeIntegralInRange(0, kScreenColumns - 1);
      int right = in.ConsumeIntegralInRange(left, kScreenColumns - 1);
      ScreenCell cell{in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>()};
      for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) f.at(r, c) = cell;
      break;
    }
    case 2: {  // a text run in one row
      int r = in.ConsumeIntegralInRange(0, kScreenRows - 1);
      int c = in.ConsumeIntegralInRange(0, kScreenColumns - 1);
      uint8_t attribute = in.ConsumeIntegral<uint8_t>();
      for (std::string text = in.ConsumeRandomLengthString(80); !text.empty() && c < kScreenColumns;
           text.erase(0, 1), ++c)
        f.at(r, c) = {uint8_t(text[0]), attribute};
      break;
    }
    default: {  // the cursor
      constexpr CursorLook kLooks[] = {CursorLook::Hidden, CursorLook::Underline,
                                       CursorLook::Block};
      f.cursor = kLooks[in.ConsumeIntegralInRange(0, 2)];
      f.cursor_row = in.ConsumeIntegralInRange(0, kScreenRows - 1);
      f.cursor_column = in.ConsumeIntegralInRange(0, kScreenColumns - 1);
      break;
    }
  }
}

// The cell a terminal shows for a screen cell.
ScreenCell Shown(const ScreenCell& cell, const TerminalCaps& caps) {
  uint8_t character = 0;
  if (caps.utf8)
    character = CodeOfGlyph(cp437_to_unicode(cell.character));
  else if (char line = caps.narrow.line_drawing[cell.character])
    character = TerminalModel::LineDrawing(line);
  else
    character = CodeOfGlyph(uint8_t(caps.narrow.bytes[cell.character][0]));
  uint8_t attribute = caps.blink ? cell.attribute : uint8_t(cell.attribute & 0x7F);
  return {character, attribute};
}

void CheckTerminal(const TerminalModel& t, const FrameEncoder& e, const Frame& f) {
  const ScreenView& v = e.view();
  FuzzCheck(v.rows == std::min(t.rows, kScreenRows), "the view has as many rows as fit");
  FuzzCheck(v.first_row == 0 || (v.rows == kScreenRows - 1 && v.first_row == 1),
            "the view is rows 1-25, 1-24 or 2-25");
  bool cursor_shown = f.cursor != CursorLook::Hidden;
  if (cursor_shown && v.rows < kScreenRows && f.cursor_row == kScreenRows - 1)
    FuzzCheck(v.first_row == 1, "a cursor on row 25 is in view");
  if (cursor_shown && f.cursor_row == 0)
    FuzzCheck(v.first_row == 0, "a cursor on row 1 is in view");
  for (int r = 0; r < t.rows; ++r)
    for (int c = 0; c < t.columns; ++c) {
      const ScreenCell& got = t.at(r, c);
      if (r < v.rows && c < kScreenColumns) {
        FuzzCheck(got == Shown(f.at(v.first_row + r, c), e.caps), "the terminal shows the cell");
      } else if (!(r == t.rows - 1 && c == t.columns - 1 && !e.caps.erase_in_colour &&
                   !e.caps.last_cell_stays)) {
        FuzzCheck(got.character == 0x20 && (got.attribute & 0x70) == 0,
                  "beyond the screen is black");
      }
    }
  int row = f.cursor_row - v.first_row;
  bool in_view = cursor_shown && row >= 0 && row < v.rows;
  FuzzCheck(t.cursor_shown == in_view, "the cursor shows as the frame has it");
  if (in_view)
    FuzzCheck(t.row == row && t.column == f.cursor_column, "the cursor stands in its cell");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  TerminalCaps caps = CapsFrom(in);
  int rows = in.ConsumeIntegralInRange(kScreenRows - 1, 30);
  int columns = in.ConsumeIntegralInRange(kScreenColumns, 100);
  FrameEncoder encoder(caps);
  encoder.set_terminal_size(rows, columns);
  TerminalModel terminal(rows, columns);
  terminal.utf8 = caps.utf8;
  for (ScreenCell& c : terminal.cells) c = {'.', 0x47};  // what the terminal had before
  Frame f;
  for (int frames = in.ConsumeIntegralInRange(1, 12); frames > 0 && in.remaining_bytes() > 0;
       --frames) {
    for (int changes = in.ConsumeIntegralInRange(0, 8); changes > 0; --changes) Change(in, f);
    std::string out;
    encoder.encode(f, out);
    terminal.Feed(out);
    CheckTerminal(terminal, encoder, f);
    out.clear();
    encoder.encode(f, out);
    FuzzCheck(out.empty(), "the same frame again sends nothing");
  }
  return 0;
}
