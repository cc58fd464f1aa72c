// The PC's screen as console cells: attributes bit for bit, characters in
// their Unicode forms, the BIOS cursor as the console's cursor.
#include <gtest/gtest.h>

#include <vector>

#include "host/headless/host.h"
#include "host/windows/screen.h"
#include "pc/pc.h"
#include "pc/video_bios.h"

namespace {

// Checks how the PC's text screen turns into a console frame, first through the attribute and
// cursor conversions alone, then through whole frames. The frame tests write video memory, BIOS
// data or the cursor on a headless machine and capture afterwards, since a change shows only in a
// later capture. The attribute bits have the same places on both sides, so 0x85 stays 0x80 for the
// bright background plus red and blue.
TEST(WindowsScreen, AttributesAreThePcsWithBlinkAsBrightBackground) {
  struct {
    uint8_t pc;
    WORD console;
  } cases[] = {
      {0x07, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE},
      {0x17, BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE},
      {0x5E,
       BACKGROUND_RED | BACKGROUND_BLUE | FOREGROUND_INTENSITY | FOREGROUND_RED | FOREGROUND_GREEN},
      {0x05, FOREGROUND_RED | FOREGROUND_BLUE},
      {0x11, BACKGROUND_BLUE | FOREGROUND_BLUE},
      {0x00, 0},
      // The blink bit: a bright background, nothing blinks.
      {0x85, BACKGROUND_INTENSITY | FOREGROUND_RED | FOREGROUND_BLUE},
      {0xFF, 0xFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.pc));
    EXPECT_EQ(WindowsAttribute(c.pc), c.console);
  }
}

TEST(WindowsScreen, CursorShapesBecomeConsoleCursors) {
  struct {
    uint16_t shape;
    bool monochrome;
    ConsoleCursor cursor;
  } cases[] = {
      {0x0607, false, {true, 25}},                                 // the colour adapter's underline
      {0x0007, false, {true, 100}},                                // block
      {0x0407, false, {true, 50}},                                 // half block
      {0x0707, false, {true, 12}},                                 // one line
      {0x2607, false, {false, 25}},                                // the off bit
      {0x2000, false, {false, 25}}, {0x0700, false, {true, 100}},  // start below end wraps round
      {0x0B0C, true, {true, 14}},                                  // the monochrome underline
      {0x000D, true, {true, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    EXPECT_EQ(ConsoleCursorOf(CursorLinesOf(c.shape, c.monochrome)), c.cursor);
  }
}

// The host is declared before the machine because the machine is built on it. Each test gets a new
// fixture and so starts from a fresh screen.
struct Screen : ::testing::Test {
  HeadlessHost host;
  Pc pc{host};
  // The reference points into the frame, so a cell of a temporary frame may be used only within
  // the same expression.
  const CHAR_INFO& cell(const ConsoleFrame& f, int row, int column) {
    return f.cells[size_t(row * kConsoleColumns + column)];
  }
};

TEST_F(Screen, TheActivePageInUnicodeForms) {
  struct {
    int row, column;
    uint8_t character, attribute;
    wchar_t unicode;
  } cells[] = {
      {0, 0, 0xC9, 0x17, L'╔'},   {0, 79, 0xBB, 0x17, L'╗'},  {24, 0, 0xC8, 0x1E, L'╚'},
      {3, 12, 'Q', 0x05, L'Q'},   {10, 10, 0x01, 0x07, L'☺'}, {11, 11, 0xDB, 0x85, L'█'},
      {12, 12, 0x00, 0x07, L' '}, {13, 13, 0x84, 0x70, L'ä'},
  };
  // Each cell is a word with the attribute above the character: 'Q' at row 3, column 12 is 0x0551
  // at offset 2 * 252 = 504.
  for (const auto& c : cells)
    pc.pokew(kColourSegment, uint16_t(2 * (c.row * 80 + c.column)),
             uint16_t(c.attribute << 8 | c.character));
  ConsoleFrame f = CaptureConsoleFrame(pc);
  for (const auto& c : cells) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(cell(f, c.row, c.column).Char.UnicodeChar, c.unicode);
    EXPECT_EQ(cell(f, c.row, c.column).Attributes, WindowsAttribute(c.attribute));
  }
  // This cell was not written, so it shows the blank of a fresh screen.
  EXPECT_EQ(cell(f, 5, 5).Char.UnicodeChar, L' ');
  EXPECT_EQ(cell(f, 5, 5).Attributes, 0x07);
}

TEST_F(Screen, ShowsTheActivePageOnly) {
  pc.pokew(kColourSegment, 0, 0x1741);     // page 0: 'A'
  // Pages start 4096 bytes apart, although 80 by 25 cells fill only 4000.
  pc.pokew(kColourSegment, 4096, 0x1E42);  // page 1: 'B'
  EXPECT_EQ(cell(CaptureConsoleFrame(pc), 0, 0).Char.UnicodeChar, L'A');
  pc.set_bda_byte(bda::kActivePage, 1);
  pc.set_bda_word(bda::kCursorPositions + 2, 0x0304);  // page 1: row 3, column 4
  ConsoleFrame f = CaptureConsoleFrame(pc);
  EXPECT_EQ(cell(f, 0, 0).Char.UnicodeChar, L'B');
  EXPECT_EQ(f.cursor_place.Y, 3);
  EXPECT_EQ(f.cursor_place.X, 4);
}

TEST_F(Screen, CursorPlaceAndLookFollowTheBios) {
  bios_set_cursor_position(pc, 0, 24, 79);
  bios_set_cursor_shape(pc, 0, 7);
  ConsoleFrame f = CaptureConsoleFrame(pc);
  EXPECT_EQ(f.cursor_place.Y, 24);
  EXPECT_EQ(f.cursor_place.X, 79);
  EXPECT_EQ(f.cursor, (ConsoleCursor{true, 100}));
  // Off the screen: hidden, not put where the console cannot have it.
  bios_set_cursor_position(pc, 0, 25, 0);
  f = CaptureConsoleFrame(pc);
  EXPECT_FALSE(f.cursor.visible);
}

TEST_F(Screen, FramesDifferByACellOrTheCursor) {
  ConsoleFrame a = CaptureConsoleFrame(pc);
  EXPECT_TRUE(SameFrame(a, CaptureConsoleFrame(pc)));
  pc.pokew(kColourSegment, 2 * (24 * 80 + 79), 0x0720 | 0x1000);  // attribute only
  EXPECT_FALSE(SameFrame(a, CaptureConsoleFrame(pc)));
  // Captured anew after the attribute change, so that the cursor is the only difference in the
  // next comparison.
  ConsoleFrame b = CaptureConsoleFrame(pc);
  bios_set_cursor_position(pc, 0, 1, 1);
  EXPECT_FALSE(SameFrame(b, CaptureConsoleFrame(pc)));
}

}  // namespace
