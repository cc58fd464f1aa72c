// Framed windows: border styles, write-backs, titles, the explode, shadows,
// the poll points and the hidden cursor.
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/key_map.h"
#include "screen/console.h"
#include "screen/video.h"
#include "screen_view.h"

namespace {

// The box-drawing glyphs take several bytes in UTF-8, so the std::string fill constructor, which
// repeats a single char, cannot build these rows. A count of zero or less gives an empty string.
std::string Repeat(const std::string& glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

// Tests fill in a WindowSpec, pass it to DrawWindow with the console c, then read the cells, the
// store log or the counters back from m. DrawWindow also writes to the spec, so a test that reuses
// one must set the one-shot fields again.
struct WindowTest : ::testing::Test {
  WindowTest() { m.host.idle_threshold = 1 << 30; }  // the polls here drive no script
  Machine m;
  // Built from m.pc, so it must stay declared after m: members are initialised in declaration
  // order.
  Console c{m.pc};

  // A window of the given interior, yellow on blue, drawn at once without
  // retrace waits.
  static WindowSpec Window(int top, int left, int bottom, int right, int style = 1) {
    // The bounds are those of the interior, inclusive; the frame lies one cell outside them.
    // Fields not set here, such as Title, Shadow, Explode and Page, keep their WindowSpec
    // defaults.
    WindowSpec w;
    w.Top = int16_t(top);
    w.Left = int16_t(left);
    w.Bottom = int16_t(bottom);
    w.Right = int16_t(right);
    w.Style = int16_t(style);
    // 14 on 1 is attribute 0x1E, the value the tests look for in window cells.
    w.Foreground = 14;
    w.Background = 1;
    w.NoWait = 1;
    return w;
  }
  // Fills the page with a pattern that no window draws.
  void Scribble() {
    // Both the character and the attribute differ from what a window writes, so a cell that was
    // skipped shows up as 'x' or as 0x4F.
    for (int r = 1; r <= 25; ++r) PrintAt(m.pc, std::string(80, 'x'), int16_t(r), 1, 0x4F, 0, 1);
  }
};

struct StyleCase {
  int style;
  const char* top;     // the frame's top row
  const char* middle;  // an interior row
  const char* bottom;  // the bottom frame row
  // The value of Style after the call: styles without a frame of their own, such as 7 and -1, come
  // back as 0.
  int written_back;
};
// Lets GoogleTest print a readable name for a failing case instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const StyleCase& k) { return os << "style " << k.style; }

class WindowStyles : public WindowTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(WindowStyles, DrawTheirFrameAroundABlankInterior) {
  const StyleCase& s = GetParam();
  Scribble();
  // Interior rows 3-4 and columns 4-6 put the frame on rows 2-5 and columns 3-7, the range checked
  // below.
  WindowSpec w = Window(3, 4, 4, 6, s.style);
  DrawWindow(c, w);
  EXPECT_EQ(ViewRow(m.pc, 2, 3, 7), s.top);
  EXPECT_EQ(ViewRow(m.pc, 3, 3, 7), s.middle);
  EXPECT_EQ(ViewRow(m.pc, 4, 3, 7), s.middle);
  EXPECT_EQ(ViewRow(m.pc, 5, 3, 7), s.bottom);
  EXPECT_EQ(ViewRow(m.pc, 6, 3, 7), "xxxxx") << "nothing below the frame";
  EXPECT_EQ(ViewRow(m.pc, 3, 2, 2), "x") << "nothing left of the frame";
  // The frame cells take the window's attribute even in style 0, where they hold blanks.
  for (int r = 2; r <= 5; ++r)
    for (int col = 3; col <= 7; ++col) ASSERT_EQ(AttrAt(m.pc, r, col), 0x1E) << r << "," << col;
  EXPECT_EQ(w.Style, s.written_back);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Window, WindowStyles,
    ::testing::Values(StyleCase{0, "     ", "     ", "     ", 0},
                      StyleCase{1, "┌───┐", "│   │", "└───┘", 1},
                      StyleCase{2, "╔═══╗", "║   ║", "╚═══╝", 2},
                      StyleCase{3, "╓───╖", "║   ║", "╙───╜", 3},
                      StyleCase{4, "╒═══╕", "│   │", "╘═══╛", 4},
                      StyleCase{7, "     ", "     ", "     ", 0},
                      StyleCase{-1, "     ", "     ", "     ", 0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so -1 becomes
      // "minus1".
      int s = info.param.style;
      return s < 0 ? "minus" + std::to_string(-s) : "style" + std::to_string(s);
    });
// clang-format on

TEST_F(WindowTest, AWholeScreenWindowCoversEveryCell) {
  Scribble();
  // The largest interior whose frame still fits: the frame occupies rows 1 and 25 and columns 1
  // and 80.
  WindowSpec w = Window(2, 2, 24, 79, 2);
  DrawWindow(c, w);
  EXPECT_EQ(ViewRow(m.pc, 1), "╔" + Repeat("═", 78) + "╗");
  EXPECT_EQ(ViewRow(m.pc, 13), "║" + std::string(78, ' ') + "║");
  EXPECT_EQ(ViewRow(m.pc, 25, 1, 2), "╚═");
  EXPECT_EQ(ViewRow(m.pc, 25, 79, 80), "═╝");
}

TEST_F(WindowTest, OneShotFieldsAreResetAndTheRestKept) {
  // Covers a window drawn at once and two nonzero Explode values, since the resets must happen on
  // either path.
  for (int explode : {0, -1, 5}) {
    // Built anew in each round, because DrawWindow clears Title, Shadow and Explode in the spec it
    // is given.
    WindowSpec w = Window(5, 10, 8, 30, 3);
    w.Explode = int16_t(explode);
    w.Shadow = 112;
    w.Title = "Hello";
    w.TitleForeground = 4;
    DrawWindow(c, w);
    EXPECT_EQ(w.Title, "") << explode;
    EXPECT_EQ(w.Shadow, 0) << explode;
    EXPECT_EQ(w.Explode, 0) << explode;
    EXPECT_EQ(w.Style, 3) << explode;
    EXPECT_EQ(w.TitleForeground, 4) << explode;
    EXPECT_EQ(w.Top, 5);
    EXPECT_EQ(w.Right, 30);
  }
}

TEST_F(WindowTest, ATitleShowsUpToThreeCellsLessThanTheInteriorWidth) {
  // Interior width 78: 75 characters fit, 76 do not and leave the frame plain.
  WindowSpec w = Window(2, 2, 24, 79, 2);
  w.Title = std::string(75, 'T');
  w.TitleForeground = -1;
  DrawWindow(c, w);
  // Corner, bracket, 75 characters, bracket, one line cell and corner add up to the 80 columns.
  EXPECT_EQ(ViewRow(m.pc, 1), "╔[" + std::string(75, 'T') + "]═╗");

  // The first call emptied Title, so it is set again; the other fields still hold their values.
  w.Title = std::string(76, 'T');
  DrawWindow(c, w);
  EXPECT_EQ(ViewRow(m.pc, 1, 1, 3), "╔══");
  EXPECT_EQ(ViewRow(m.pc, 1, 78, 80), "══╗");
  EXPECT_EQ(RowText(m.pc, 1).find('T'), std::string::npos);
  EXPECT_EQ(w.Title, "") << "emptied even when it was not shown";
}

struct TitleCase {
  const char* name;
  int style;
  // -1 keeps the frame's colours; 0 is a real colour, black, and not a default.
  int title_foreground;
  const char* top;
  const char* attrs;  // f frame colours, t the title's
};
std::ostream& operator<<(std::ostream& os, const TitleCase& k) { return os << k.name; }

class WindowTitles : public WindowTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(WindowTitles, SitInTheTopLineInTheirColoursBetweenFrameColouredBrackets) {
  const TitleCase& t = GetParam();
  WindowSpec w = Window(3, 3, 4, 12, t.style);  // top line on row 2, columns 2-13
  w.Title = "Mail";
  w.TitleForeground = int16_t(t.title_foreground);
  DrawWindow(c, w);
  EXPECT_EQ(ViewRow(m.pc, 2, 2, 13), t.top);
  // A title has its own foreground over the window's background 1: colour 0 gives 0x10 and colour
  // 12 gives 0x1C. The brackets at columns 3 and 8 stay in 0x1E.
  EXPECT_EQ(AttrView(m.pc, 2, {{0x1E, 'f'}, {0x10, 't'}, {0x1C, 't'}}, 2, 13), t.attrs);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Window, WindowTitles,
    ::testing::Values(
        TitleCase{"frame_colours", 1, -1, "┌[Mail]────┐", "ffffffffffff"},
        TitleCase{"black_on_blue", 1, 0, "┌[Mail]────┐", "fftttt" "ffffff"},
        TitleCase{"light_red", 2, 12, "╔[Mail]════╗", "fftttt" "ffffff"},
        TitleCase{"blank_frame", 0, 0, " [Mail]     ", "fftttt" "ffffff"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The redraws of one call, read off the cell stores: each redraw stores one
// top-left corner and one bottom-right corner.
struct Redraw {
  int top_row, left_column, bottom_row, right_column;  // the frame, 1-based
};

// Walks the log in store order: a top-left corner opens an entry and the next bottom-right corner
// completes it. The caller must have a store log attached, since the pointer is dereferenced
// unchecked. Rows come out right for page 0 only, because the page offset is not subtracted.
std::vector<Redraw> Redraws(const Pc& pc, uint8_t top_left, uint8_t bottom_right) {
  std::vector<Redraw> out;
  for (const CellStore& s : *pc.store_log) {
    int cell = s.offset / 2;
    // Offset 166 is cell 83, which gives row 2, column 4.
    int row = cell / 80 + 1, column = cell % 80 + 1;
    if ((s.cell & 0xFF) == top_left) out.push_back({row, column, 0, 0});
    // A bottom-right corner seen before any top-left one has no entry to complete and is ignored.
    if ((s.cell & 0xFF) == bottom_right && !out.empty()) {
      out.back().bottom_row = row;
      out.back().right_column = column;
    }
  }
  return out;
}

struct ExplodeCase {
  const char* name;
  int top, left, bottom, right;
  size_t redraws;
  Redraw first;  // frame of the first redraw
};
std::ostream& operator<<(std::ostream& os, const ExplodeCase& k) { return os << k.name; }

class WindowExplode : public WindowTest, public ::testing::WithParamInterface<ExplodeCase> {};

TEST_P(WindowExplode, GrowsFromTheCentreAndEndsAtFullSize) {
  const ExplodeCase& e = GetParam();
  WindowSpec w = Window(e.top, e.left, e.bottom, e.right, 2);
  // Style 2 matters here as well: its corners are the codes 201 and 188 that Redraws searches for.
  w.Explode = -1;
  StoreLog stores(m.pc);
  DrawWindow(c, w);
  std::vector<Redraw> redraws = Redraws(m.pc, 201, 188);
  // Must stop the test on a mismatch, because front() and back() are undefined on an empty vector.
  ASSERT_EQ(redraws.size(), e.redraws);
  EXPECT_EQ(redraws.front().top_row, e.first.top_row);
  EXPECT_EQ(redraws.front().left_column, e.first.left_column);
  EXPECT_EQ(redraws.front().bottom_row, e.first.bottom_row);
  EXPECT_EQ(redraws.front().right_column, e.first.right_column);
  const Redraw& last = redraws.back();
  // The frame lies one cell outside the interior on each side, hence the -1 and +1.
  EXPECT_EQ(last.top_row, e.top - 1);
  EXPECT_EQ(last.left_column, e.left - 1);
  EXPECT_EQ(last.bottom_row, e.bottom + 1);
  EXPECT_EQ(last.right_column, e.right + 1);

  // The result is the window drawn at once.
  Machine plain;
  // This second machine does not go through the fixture's constructor, so it needs the same
  // threshold set by hand.
  plain.host.idle_threshold = 1 << 30;
  Console plain_console(plain.pc);
  WindowSpec once = Window(e.top, e.left, e.bottom, e.right, 2);
  DrawWindow(plain_console, once);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(RowText(m.pc, r), RowText(plain.pc, r)) << r;
    EXPECT_EQ(AttrRow(m.pc, r), AttrRow(plain.pc, r)) << r;
  }
}

// The redraw counts fit a growth of three columns per side and step. The whole_screen interior
// starts at columns 38-43 and has 36 to go on each side: 12 more redraws, 13 in all. For title_box
// 31 remain, which takes 11 more. A change to the step or the starting size changes both the
// counts and the first frames.
INSTANTIATE_TEST_SUITE_P(
    Window, WindowExplode,
    ::testing::Values(ExplodeCase{"whole_screen", 2, 2, 24, 79, 13, {11, 37, 15, 44}},
                      ExplodeCase{"title_box", 14, 9, 21, 76, 12, {16, 39, 19, 46}},
                      ExplodeCase{"one_cell", 10, 10, 10, 10, 1, {9, 9, 11, 11}},
                      ExplodeCase{"one_row", 10, 5, 10, 20, 3, {9, 9, 11, 16}}),
    [](const auto& info) { return std::string(info.param.name); });

// The frame covers rows 8-23 and columns 14-73. The shadow is that rectangle moved two columns
// left and one row down, so what shows of it is columns 12-13 on rows 9-23 and columns 12-71 on
// row 24.
TEST_F(WindowTest, ADarkShadowRecoloursTheCellsLeftAndBelowAndKeepsTheirCharacters) {
  Scribble();
  WindowSpec w = Window(9, 15, 22, 72, 1);
  w.Shadow = -2;
  DrawWindow(c, w);
  // -2 selects attribute 0x08 for the shadow. Each legend letter stands for one attribute, so a
  // row of colours can be compared as a string.
  std::map<uint8_t, char> legend = {{0x4F, 'x'}, {0x1E, 'w'}, {0x08, 's'}};
  EXPECT_EQ(AttrView(m.pc, 8, legend, 10, 75), "xxxx" + std::string(60, 'w') + "xx");
  for (int r = 9; r <= 23; ++r)
    EXPECT_EQ(AttrView(m.pc, r, legend, 10, 75), "xxssw" + std::string(58, 'w') + "wxx") << r;
  EXPECT_EQ(AttrView(m.pc, 24, legend, 10, 75), "xx" + std::string(60, 's') + "xxxx");
  EXPECT_EQ(AttrView(m.pc, 25, legend, 10, 75), std::string(66, 'x'));
  EXPECT_EQ(CellsText(m.pc, 24, 10, 75), std::string(66, 'x')) << "characters stay";
  EXPECT_EQ(CellsText(m.pc, 15, 12, 13), "xx");
}

// -1 stores attribute 0x00. The 'x' is still in memory, only invisible, and column 72 lies just
// past the shadow's right end.
TEST_F(WindowTest, ABlackShadowHidesTheCellsInBlackOnBlack) {
  Scribble();
  WindowSpec w = Window(9, 15, 22, 72, 1);
  w.Shadow = -1;
  DrawWindow(c, w);
  EXPECT_EQ(AttrAt(m.pc, 9, 12), 0x00);
  EXPECT_EQ(AttrAt(m.pc, 24, 71), 0x00);
  EXPECT_EQ(AttrAt(m.pc, 24, 72), 0x4F);
  EXPECT_EQ(CharAt(m.pc, 24, 71), 'x');
}

TEST_F(WindowTest, AShadeShadowWritesLightShadeInTheGivenAttribute) {
  Scribble();
  WindowSpec w = Window(9, 15, 22, 72, 1);
  // A positive Shadow is itself the attribute: 112 is 0x70. Unlike -1 and -2, it also replaces the
  // characters.
  w.Shadow = 112;
  DrawWindow(c, w);
  for (int r = 9; r <= 23; ++r) {
    // Row 23 is the bottom frame row, so the shadow meets a corner there instead of a side line.
    EXPECT_EQ(ViewRow(m.pc, r, 11, 14), r == 23 ? "x░░└" : "x░░│") << r;
    EXPECT_EQ(AttrView(m.pc, r, {{0x70, 's'}, {0x4F, 'x'}, {0x1E, 'w'}}, 11, 14), "xssw") << r;
  }
  EXPECT_EQ(ViewRow(m.pc, 24, 11, 72), "x" + Repeat("░", 60) + "x");
  EXPECT_EQ(AttrView(m.pc, 24, {{0x70, 's'}, {0x4F, 'x'}}, 11, 72),
            "x" + std::string(60, 's') + "x");
  EXPECT_EQ(ViewRow(m.pc, 8, 12, 13), "xx") << "the shadow starts one row below the frame";
}

TEST_F(WindowTest, HidesTheCursorAndLeavesTheConsolePositionAndColourAlone) {
  Locate(c, 7, 9, 1);
  SetColor(c, 2, 3);
  // The window covers row 7, column 9, so the text printed later lands on interior cells. Explode
  // and Shadow are both set so that the growing and shadow steps are covered too.
  WindowSpec w = Window(3, 3, 20, 60, 2);
  w.Explode = -1;
  w.Shadow = -2;
  DrawWindow(c, w);
  EXPECT_FALSE(CursorShown(m.pc));
  EXPECT_EQ(CursorRow(m.pc), 7);
  EXPECT_EQ(CursorColumn(m.pc), 9);
  // Printed without a new Locate or SetColor: it lands at 7,9 in 3 * 16 + 2 = 0x32 only if
  // DrawWindow left both alone.
  PrintText(c, "ok");
  EXPECT_EQ(CellsText(m.pc, 7, 9, 10), "ok");
  EXPECT_EQ(AttrAt(m.pc, 7, 9), 0x32);
}

struct PollCase {
  const char* name;
  int explode;
  int shadow;
  uint64_t polls;
};
std::ostream& operator<<(std::ostream& os, const PollCase& k) { return os << k.name; }

class WindowPolls : public WindowTest, public ::testing::WithParamInterface<PollCase> {};

// Each poll point that finds nothing to run is one idle notice to the host.
TEST_P(WindowPolls, PollAtEveryPointOfTheDrawing) {
  const PollCase& p = GetParam();
  // The same interior as the title_box explode case, which takes 12 redraws; another size would
  // change the explode totals. Each redraw polls five times, once before the rectangle and four
  // times inside, so the plain explode gives 12 * 5 + 1 = 61.
  WindowSpec w = Window(14, 9, 21, 76, 2);
  w.Explode = int16_t(p.explode);
  w.Shadow = int16_t(p.shadow);
  uint64_t before = m.host.idle_polls;
  DrawWindow(c, w);
  EXPECT_EQ(m.host.idle_polls - before, p.polls);
}

// Drawn at once: before the rectangle, four in the redraw, one at the end;
// the shadow adds one per redraw; an explode polls at each of its 12 steps.
INSTANTIATE_TEST_SUITE_P(Window, WindowPolls,
                         ::testing::Values(PollCase{"at_once", 0, 0, 6},
                                           PollCase{"at_once_shadow", 0, -1, 7},
                                           PollCase{"explode", -1, 0, 12 * 5 + 1},
                                           PollCase{"explode_shadow", -1, 112, 12 * 6 + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, APendingHandlerRunsBeforeAnyCellIsDrawn) {
  std::string seen;
  // Reads the cells where the frame's top-left corner will go. A handler that ran too late would
  // record "┌──", and one that never ran would leave the string empty.
  OnFunctionKey(c, 3, [&] { seen = ViewRow(m.pc, 4, 4, 6); });
  EnableFunctionKey(c, 3);
  Scribble();
  m.pc.keyboard_interrupt(function_key(3));
  WindowSpec w = Window(5, 5, 8, 20, 1);
  DrawWindow(c, w);
  EXPECT_EQ(seen, "xxx");
  EXPECT_EQ(ViewRow(m.pc, 4, 4, 6), "┌──");
}

TEST_F(WindowTest, HandlersCanRunAtEveryPollPointBeforeTheWindowIsComplete) {
  // A handler that presses its own key again runs once more at the next poll
  // point: it sees what is drawn at each of them. T, M, B: the top frame line,
  // the interior row, the bottom frame line; S: the shadow.
  std::vector<std::string> seen;
  OnFunctionKey(c, 5, [&] {
    std::string s;
    // The frame takes rows 4-6 from column 4, so one cell per row shows whether that part is
    // drawn. Row 7, column 3 belongs to the shadow's lower strip.
    s += ViewRow(m.pc, 4, 4, 4) == "┌" ? 'T' : '-';
    s += ViewRow(m.pc, 5, 4, 4) == "│" ? 'M' : '-';
    s += ViewRow(m.pc, 6, 4, 4) == "└" ? 'B' : '-';
    s += CharAt(m.pc, 7, 3) == 176 ? 'S' : '-';
    seen.push_back(s);
    m.pc.keyboard_interrupt(function_key(5));
  });
  EnableFunctionKey(c, 5);
  Scribble();
  // Starts the chain: this press triggers the first run, and every run then queues the next.
  m.pc.keyboard_interrupt(function_key(5));
  WindowSpec w = Window(5, 5, 5, 20, 1);
  // Has to be a positive value: only then does the shadow write character 176, which the 'S' test
  // reads.
  w.Shadow = 0x70;
  DrawWindow(c, w);
  // Comparing the whole vector fixes both the number of poll points, seven as in at_once_shadow,
  // and their order. No entry shows 'M' without 'B', because nothing polls between the interior
  // rows and the bottom line.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "----",  // before the rectangle is set
                      "----",  // start of the redraw
                      "----",  // before the frame strings
                      "----",  // before the top line
                      "T---",  // before the interior rows
                      "TMB-",  // start of the shadow
                      "TMBS",  // before the one-shot fields are reset
                  }));
}

TEST_F(WindowTest, PageAndNoWaitArePassedOnToTheCells) {
  WindowSpec w = Window(3, 3, 4, 10, 1);
  w.Page = 1;
  w.NoWait = 1;
  uint64_t before = m.pc.retrace_starts;
  DrawWindow(c, w);
  EXPECT_EQ(m.pc.retrace_starts, before) << "no waits with NoWait";
  // cell_at counts from 0, so 1,1 is row 2, column 2: the top-left corner, code 218.
  EXPECT_EQ(cell_at(m.pc, 1, 1, 1) & 0xFF, 218) << "drawn on page 1";
  EXPECT_EQ(CharAt(m.pc, 2, 2), ' ') << "page 0 untouched";

  // The spec is reused as it is: Style and the bounds survive the first call.
  w.Page = 0;
  w.NoWait = 0;
  DrawWindow(c, w);
  // 4 rows of 10 cells, one retrace each.
  EXPECT_GE(m.pc.retrace_starts - before, 40u);
  // The earlier reading still serves, since the first draw added no starts. The upper bound allows
  // one extra start, but a second wait per cell would give 80 and fail.
  EXPECT_LE(m.pc.retrace_starts - before, 41u);
}

}  // namespace
