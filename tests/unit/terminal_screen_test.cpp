// Drawing the PC screen on a terminal: glyphs, colours, the cursor, and the
// bytes that go out for a change.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "host/ansi/frame.h"
#include "host/ansi/narrow_glyphs.h"
#include "host/native/native.h"
#include "host/terminal/host.h"
#include "host/terminal/terminfo.h"
#include "pc/character_set.h"
#include "screen_snapshot.h"
#include "terminal_model.h"

namespace {

// Starts from an empty string, so the result is the UTF-8 form of that one glyph alone. The
// argument is a PC character code, not a code point: 0xC9 gives the bytes of ╔.
std::string Utf8(uint8_t code) {
  std::string s;
  append_utf8(s, code);
  return s;
}

// The rows include codes that are control characters in ASCII (0x01, 0x1A, 0x7F), because the PC
// shows them as pictures; they must never reach the terminal as raw control bytes. 0x00 and 0xFF
// must come out as blanks.
TEST(TerminalGlyphs, FramesShadesBlocksAndSymbolsShowAsOnThePc) {
  struct Glyph {
    uint8_t code;
    const char* text;
  };
  // clang-format off
  const Glyph glyphs[] = {
      {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xC8, "╚"}, {0xBC, "╝"},
      {0xDA, "┌"}, {0xC4, "─"}, {0xB3, "│"}, {0xC5, "┼"}, {0xB0, "░"}, {0xB1, "▒"},
      {0xB2, "▓"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0x01, "☺"}, {0x10, "►"},
      {0x1A, "→"}, {0x7F, "⌂"}, {0x9C, "£"}, {0xE1, "ß"}, {0xFE, "■"}, {0x00, " "},
      {0xFF, " "}, {'Q', "Q"},
  };
  // clang-format on
  for (const Glyph& g : glyphs) EXPECT_EQ(Utf8(g.code), g.text) << "code " << int(g.code);
}

// Two codes sharing a glyph could not be told apart on the screen. The blanks 0x00, 0x20 and 0xFF
// are left out here, as they would collide with each other.
TEST(TerminalGlyphs, EveryCodeHasItsOwnGlyphExceptTheBlanks) {
  std::set<char32_t> seen;
  for (int code = 1; code < 255; ++code) {
    if (code == 0x20) continue;
    EXPECT_TRUE(seen.insert(cp437_to_unicode(uint8_t(code))).second) << code;
  }
  // The way back, from code point to PC code, is checked from 0x20 to 0xFE without 0x7F. Nothing
  // is asserted here about the pictures below 0x20 or about 0x7F. The blank 0x20 is included this
  // time and must come back as itself.
  for (int code = 0x20; code < 255; ++code) {
    if (code == 0x7F) continue;
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(uint8_t(code))), std::optional<uint8_t>(code));
  }
}

// Single characters stand in for whole families of glyphs: double lines lose their second stroke,
// a corner becomes a plus and a shade a hash, while ASCII passes through unchanged.
TEST(TerminalGlyphs, WithoutUtf8FramesBecomeAsciiLines) {
  EXPECT_EQ(Cp437ToAscii(0xCD), '-');
  EXPECT_EQ(Cp437ToAscii(0xBA), '|');
  EXPECT_EQ(Cp437ToAscii(0xC9), '+');
  EXPECT_EQ(Cp437ToAscii(0xB1), '#');
  EXPECT_EQ(Cp437ToAscii('x'), 'x');
}

// Everything but the colour depth and blinking keeps the default of TerminalCaps. Tests that need
// more set it on the result before they build an encoder from it.
TerminalCaps Caps(ColourDepth depth, bool blink = true) {
  TerminalCaps caps;
  caps.colours = depth;
  caps.blink = blink;
  return caps;
}

// An attribute holds the foreground in its low four bits, the background in bits 4 to 6 and
// blinking in bit 7. Each expected sequence begins with a reset (0), so that bold or blinking from
// the attribute before does not carry over.
TEST(TerminalColours, AttributesBecomeTheTerminalsColours) {
  struct ColourCase {
    uint8_t attribute;
    ColourDepth depth;
    bool blink;
    const char* sgr;
  };
  // As an example, 0x5E is foreground 14 and background 5. The PC's 14 is bright yellow, the
  // terminal's bright 3, hence 93; magenta is 5 in both numberings, hence 45. In 0x9E the
  // background is 1 with the blink bit set; where blinking is not possible the bit is dropped, and
  // the background stays the dark 44.
  const ColourCase cases[] = {
      // Yellow on blue: bright colours as colours 8-15, or bold with 8.
      {0x1E, ColourDepth::TrueColour, true, "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
      {0x1E, ColourDepth::Sixteen, true, "\x1b[0;93;44m"},
      {0x1E, ColourDepth::Eight, true, "\x1b[0;1;33;44m"},
      // Brown is CGA's dark yellow with half green.
      {0x06, ColourDepth::TrueColour, true, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x06, ColourDepth::Sixteen, true, "\x1b[0;33;40m"},
      // Red and blue trade places between the PC's numbering and the terminal's.
      {0x41, ColourDepth::Sixteen, true, "\x1b[0;34;41m"},
      {0x5E, ColourDepth::Sixteen, true, "\x1b[0;93;45m"},
      {0x70, ColourDepth::Eight, true, "\x1b[0;30;47m"},
      // The blink bit blinks where the terminal can.
      {0x9E, ColourDepth::Sixteen, true, "\x1b[0;5;93;44m"},
      {0x9E, ColourDepth::Sixteen, false, "\x1b[0;93;44m"},
  };
  for (const ColourCase& c : cases)
    EXPECT_EQ(AttributeSgr(c.attribute, Caps(c.depth, c.blink)), c.sgr)
        << "attribute " << std::hex << int(c.attribute);
}

// One set of facts is changed step by step, so each check also depends on the fields left from the
// steps before. A terminal with 256 colours gets the sixteen-colour form; true colour needs
// COLORTERM or the terminal's name to say so.
TEST(TerminalColours, DepthFollowsWhatTheTerminalSays) {
  TerminalFacts f;
  f.term = "xterm-256color";
  f.colours = 256;
  EXPECT_EQ(ChooseColourDepth(f), ColourDepth::Sixteen);
  f.colorterm = "truecolor";
  EXPECT_EQ(ChooseColourDepth(f), ColourDepth::TrueColour);
  // Cleared so that the next check rests on the name xterm-direct alone; the value left from above
  // would give true colour by itself.
  f.colorterm = "";
  f.term = "xterm-direct";
  EXPECT_EQ(ChooseColourDepth(f), ColourDepth::TrueColour);
  f.term = "linux";
  f.colours = 8;
  EXPECT_EQ(ChooseColourDepth(f), ColourDepth::Eight);
  EXPECT_EQ(ChooseCursorShapes(f), CursorShapes::LinuxConsole);
  f.term = "screen";
  EXPECT_EQ(ChooseCursorShapes(f), CursorShapes::None);
  // The name is still "screen": being inside tmux outweighs it and turns None into Decscusr.
  f.inside_tmux = true;
  EXPECT_EQ(ChooseCursorShapes(f), CursorShapes::Decscusr);
}

// The one decision on the character set, which the screen, the typed keys
// and the batch mode's reader all follow: UTF-8 for a UTF-8 locale, for one
// that names no set, and for a locale the system does not have, whatever
// set its name says (the C library falls back to the C locale then, and so
// does the program, everywhere).
TEST(TerminalColours, Utf8UnlessAnInstalledLocaleNamesAnotherCharacterSet) {
  // Both old values are copied into strings, since the buffers that getenv and setlocale return
  // may change with later calls. The pointer itself is used afterwards only to tell an unset
  // variable from an empty one.
  const char* before = std::getenv("LC_ALL");
  std::string saved_env = before ? before : "";
  std::string saved_locale = std::setlocale(LC_CTYPE, nullptr);
  struct Case {
    const char* lc_all;
    bool utf8;
  };
  const Case cases[] = {
      {"C", true},
      {"POSIX", true},
      {"C.UTF-8", true},
      {"xx_YY.ISO-8859-1", true},  // not installed anywhere
      {"de_DE.KOI8-R@nowhere", true},
  };
  for (const Case& c : cases) {
    // LC_ALL outranks LC_CTYPE and LANG, so the other locale variables of the environment do not
    // decide a row. It must be set before the character set is taken.
    setenv("LC_ALL", c.lc_all, 1);
    TextCharset set = TakeLocaleCharset();
    EXPECT_EQ(set.utf8, c.utf8) << c.lc_all;
    // Only a row that expects UTF-8 checks the name; for any other row this compares the name with
    // itself.
    EXPECT_EQ(set.name, c.utf8 ? "UTF-8" : set.name) << c.lc_all;
    // The decision is passed on to the terminal's capabilities and must arrive there unchanged.
    EXPECT_EQ(ReadTerminalDatabase(-1, set.utf8).caps.utf8, c.utf8) << c.lc_all;
  }
  // The environment and the locale belong to the whole process, so later tests would inherit the
  // last row's values. An ASSERT in the loop above would return early and skip this.
  if (before)
    setenv("LC_ALL", saved_env.c_str(), 1);
  else
    unsetenv("LC_ALL");
  std::setlocale(LC_CTYPE, saved_locale.c_str());
}

// TerminalUnusable gives no value for a usable terminal and otherwise the reason as text. The rows
// keep three failures apart: an entry that lacks cursor placement, a name with no entry, and no
// name at all.
TEST(TerminalChoice, ATerminalThatCannotPlaceTheCursorIsRefusedWithOneLine) {
  struct TermCase {
    const char* term;
    bool has_entry;
    bool can_place_cursor;
    const char* says;  // nullptr: usable
  };
  const TermCase cases[] = {
      {"xterm-256color", true, true, nullptr},
      {"dumb", true, false, "which TERM=dumb cannot"},
      {"no-such-terminal", false, false, "no entry for TERM=no-such-terminal"},
      {"", false, false, "TERM is not set"},
  };
  for (const TermCase& c : cases) {
    TerminalFacts f;
    f.term = c.term;
    f.has_entry = c.has_entry;
    f.can_place_cursor = c.can_place_cursor;
    std::optional<std::string> why = TerminalUnusable(f);
    // This has to stop the test: a reason where none is wanted would go on to find() with a null
    // pointer.
    ASSERT_EQ(why.has_value(), c.says != nullptr) << c.term;
    if (!why) continue;
    EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    EXPECT_TRUE(why->starts_with("QUORVEX needs a terminal that can place the cursor")) << *why;
    EXPECT_EQ(why->find('\n'), std::string::npos) << "one line";
  }
}

TEST(TerminalChoice, TheTitleIsSetOnlyWhereTheTerminalKeepsATitleStack) {
  struct TitleCase {
    const char* term;
    bool has_xt;
    bool inside_tmux;
    bool title;
  };
  // Either the XT flag or a known name is enough: my-own-terminal passes by its flag, foot by its
  // name. The name screen-256color passes only inside tmux, so the same name appears twice with
  // opposite results.
  const TitleCase cases[] = {
      {"xterm-256color", true, false, true},    {"xterm", false, false, true},
      {"xterm-kitty", false, false, true},      {"vte-256color", false, false, true},
      {"alacritty", false, false, true},        {"foot", false, false, true},
      {"tmux-256color", false, true, true},     {"screen-256color", false, true, true},
      {"screen-256color", false, false, false}, {"rxvt-unicode-256color", false, false, false},
      {"linux", false, false, false},           {"my-own-terminal", true, false, true},
  };
  for (const TitleCase& c : cases) {
    TerminalFacts f;
    f.term = c.term;
    f.has_xt = c.has_xt;
    f.inside_tmux = c.inside_tmux;
    EXPECT_EQ(ChooseTitle(f), c.title) << c.term << (c.inside_tmux ? " inside tmux" : "");
  }
}

TEST(TerminalCursor, ShapeFollowsTheBiosCursorLines) {
  EXPECT_EQ(CursorLookOf(CursorLinesOf(0x0607, false)), CursorLook::Underline);  // overwrite
  EXPECT_EQ(CursorLookOf(CursorLinesOf(0x0707, false)), CursorLook::Underline);
  EXPECT_EQ(CursorLookOf(CursorLinesOf(0x0407, false)), CursorLook::Block);  // insert
  EXPECT_EQ(CursorLookOf(CursorLinesOf(0x0B0D, true)), CursorLook::Underline);
  EXPECT_EQ(CursorLookOf(CursorLinesOf(0x080D, true)), CursorLook::Block);
  EXPECT_EQ(CursorLookOf(CursorLinesOf(0x2607, false)), CursorLook::Hidden);
}

// A frame of blanks in white on blue with the cursor hidden.
Frame BlueFrame() {
  // Only the cells are filled in; the hidden cursor is the default of Frame. Attribute 0x17 is
  // foreground 7 on background 1.
  Frame f;
  for (ScreenCell& c : f.cells) c = {0x20, 0x17};
  return f;
}

TEST(TerminalFrames, AnUnchangedFrameSendsNothing) {
  FrameEncoder encoder(Caps(ColourDepth::Sixteen));
  std::string first, second;
  encoder.encode(BlueFrame(), first);
  encoder.encode(BlueFrame(), second);
  // The screen has 80 x 25 = 2000 cells, and a blank takes one byte, so a first frame drawn in
  // full is longer than 2000 bytes. The second call is compared with what the encoder remembers of
  // the first.
  EXPECT_GT(first.size(), 2000u);
  EXPECT_EQ(second, "");
}

// Frame positions count from 0 and the terminal's from 1, so cell (5, 10) is addressed as 6;11. No
// colour goes out, because the cell still has attribute 0x17, which is in force since the first
// frame.
TEST(TerminalFrames, OneTypedCharacterSendsOnlyThatCell) {
  FrameEncoder encoder(Caps(ColourDepth::Sixteen));
  std::string out;
  Frame f = BlueFrame();
  encoder.encode(f, out);
  f.at(5, 10).character = 'X';
  out.clear();
  encoder.encode(f, out);
  EXPECT_EQ(out, "\x1b[6;11HX");
  // The next character to its right needs no cursor move.
  f.at(5, 11).character = 'Y';
  // Emptied before each further call, so that the string holds the bytes of that one change only.
  out.clear();
  encoder.encode(f, out);
  EXPECT_EQ(out, "Y");
}

TEST(TerminalFrames, ColourChangesOnlyWhereTheAttributeChanges) {
  FrameEncoder encoder(Caps(ColourDepth::Sixteen));
  std::string out;
  Frame f = BlueFrame();
  encoder.encode(f, out);
  // Columns 3 to 5 get the same new attribute, so one colour sequence at the first of them serves
  // the whole run.
  for (int c = 3; c < 6; ++c) f.at(0, c) = {'A', 0x5E};
  out.clear();
  encoder.encode(f, out);
  EXPECT_EQ(out, "\x1b[1;4H\x1b[0;93;45mAAA");
}

TEST(TerminalFrames, CursorGoesWhereTheBiosPutsItWithItsShape) {
  TerminalCaps caps = Caps(ColourDepth::Sixteen);
  caps.cursor_shapes = CursorShapes::Decscusr;
  FrameEncoder encoder(caps);
  std::string out;
  Frame f = BlueFrame();
  encoder.encode(f, out);
  f.cursor = CursorLook::Underline;
  f.cursor_row = 2;
  f.cursor_column = 4;
  out.clear();
  encoder.encode(f, out);
  // The order is move, shape, show, so the cursor appears only once it is in place and has its
  // form. Row 2 and column 4 become 3;5.
  EXPECT_EQ(out, "\x1b[3;5H\x1b[4 q" + caps.show_cursor_seq);
  f.cursor = CursorLook::Block;
  out.clear();
  encoder.encode(f, out);
  // The cursor already stands there and is visible, so only the shape is sent.
  EXPECT_EQ(out, "\x1b[2 q");
  f.cursor = CursorLook::Hidden;
  out.clear();
  encoder.encode(f, out);
  EXPECT_EQ(out, caps.hide_cursor_seq);
}

TEST(TerminalFrames, CaptureReadsTheActivePageAndItsCursor) {
  Machine m;
  // A cell takes two bytes, so row 3, column 7 lies at 2 * (3 * 80 + 7) = 494. The low byte of the
  // word is the character, 0x41 or 'A', and the high byte its attribute, 0x1E.
  m.pc.pokew(kColourSegment, uint16_t(2 * (3 * 80 + 7)), 0x1E41);
  // The row is in the high byte and the column in the low one: 0x0305 is row 3, column 5.
  m.pc.set_bda_word(bda::kCursorPositions, 0x0305);
  m.pc.set_bda_word(bda::kCursorShape, 0x0407);
  Frame f = CaptureFrame(m.pc);
  EXPECT_EQ(f.at(3, 7), (ScreenCell{'A', 0x1E}));
  EXPECT_EQ(f.cursor_row, 3);
  EXPECT_EQ(f.cursor_column, 5);
  EXPECT_EQ(f.cursor, CursorLook::Block);
}

}  // namespace

namespace {

// A frame whose every row names itself in its first cells ("row 7").
Frame NamedRows() {
  // The names count from 1 as a user would, while the frame's rows count from 0. They let a test
  // read off the terminal which part of the frame is in view.
  Frame f;
  for (int r = 0; r < kScreenRows; ++r) {
    std::string name = "row " + std::to_string(r + 1);
    for (size_t i = 0; i < name.size(); ++i) f.at(r, int(i)) = {uint8_t(name[i]), 0x17};
  }
  return f;
}

// Takes the row counted from 1 and writes from column 40 on, clear of the row's name in the first
// cells. Only characters change; the attributes stay.
void Put(Frame& f, int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) f.at(row - 1, 40 + int(i)).character = uint8_t(text[i]);
}

// What the terminal's first and last rows show.
std::string Ends(const TerminalModel& t) {
  // The last column given to RowText is included, so 0 to 5 is six cells: all of "row 24", but
  // "row 1" with a blank behind it.
  return t.RowText(0, 0, 5) + "|" + t.RowText(t.rows - 1, 0, 5);
}

// With 24 rows the terminal shows either rows 1 to 24 or rows 2 to 25 of the frame, and the view
// moves only when something of interest lies outside it. The steps build on each other: each
// starts from the frame and the view that the one before left.
TEST(TerminalView, ExactlyTwentyFourRowsShowRowTwentyFiveWhenItMatters) {
  struct Step {
    const char* what;
    std::function<void(Frame&)> change;
    const char* ends;  // the terminal's first and last rows afterwards
  };
  // Where the view changes, every row is drawn again; nowhere else.
  auto redraws = [](const Step& s, const std::string& before) {
    // The end rows differ exactly when the view has moved, so comparing them tells whether a full
    // redraw is expected.
    return std::string(s.ends) != before;
  };
  const Step steps[] = {
      {"the first frame", [](Frame&) {}, "row 1 |row 24"},
      {"a change on row 25", [](Frame& f) { Put(f, 25, "Hit any key"); }, "row 2 |row 25"},
      {"nothing changes", [](Frame&) {}, "row 2 |row 25"},
      // Both views show row 10: the view stays, and nothing is drawn again.
      {"a change on row 10", [](Frame& f) { Put(f, 10, "typed"); }, "row 2 |row 25"},
      {"a change on row 1", [](Frame& f) { Put(f, 1, "title"); }, "row 1 |row 24"},
      {"a change on row 10 again", [](Frame& f) { Put(f, 10, "more"); }, "row 1 |row 24"},
      {"changes on row 3 and 25 at once",
       [](Frame& f) {
         // Row 3 is visible in both views, so row 25 alone decides and the view moves down.
         Put(f, 3, "x");
         Put(f, 25, "y");
       },
       "row 2 |row 25"},
      {"a new screen, rows 1 and 25 changed",
       [](Frame& f) {
         // No view holds both rows 1 and 25. Row 1 wins, so a new screen is shown from its top.
         Put(f, 1, "new");
         Put(f, 25, "keys");
       },
       "row 1 |row 24"},
      {"the cursor on row 1",
       [](Frame& f) {
         f.cursor = CursorLook::Underline;
         f.cursor_row = 0;
       },
       "row 1 |row 24"},
      {"the cursor on row 25 with a change above",
       [](Frame& f) {
         // Row index 24 is outside the upper view, so the cursor pulls the view down; the changed
         // row 12 would be visible either way.
         f.cursor_row = 24;
         f.cursor_column = 30;
         Put(f, 12, "z");
       },
       "row 2 |row 25"},
  };
  FrameEncoder encoder(Caps(ColourDepth::Sixteen));
  encoder.set_terminal_size(24, 80);
  TerminalModel terminal(24, 80);
  Frame f = NamedRows();
  std::string ends_before = "row 1 |row 24";
  for (const Step& s : steps) {
    s.change(f);
    std::string out;
    encoder.encode(f, out);
    terminal.Feed(out);
    EXPECT_EQ(Ends(terminal), s.ends) << s.what;
    // The first frame is drawn in full although the view does not move, so the rule on redraws
    // does not apply to it.
    if (&s != &steps[0]) {
      // 24 * 40 = 960 is half the terminal's 1920 cells. A full redraw sends more bytes than that,
      // a change of a few cells far fewer.
      EXPECT_EQ(out.size() > 24 * 40, redraws(s, ends_before)) << s.what;
    }
    ends_before = s.ends;
    // The whole terminal is compared with the frame as seen through the encoder's view, which also
    // finds cells left over from an earlier view that were not redrawn.
    int first = encoder.view().first_row;
    for (int t = 0; t < 24; ++t) {
      std::string row;
      for (int c = 0; c < 80; ++c) row += char(f.at(first + t, c).character);
      ASSERT_EQ(terminal.RowText(t), row) << s.what << ", terminal row " << t + 1;
    }
  }
  // Frame row 24 less the view's first row 1 is terminal row 23.
  EXPECT_EQ(terminal.row, 23) << "the cursor stands on the terminal's last row";
  EXPECT_EQ(terminal.column, 30);
}

TEST(TerminalView, CellsBeyondTheScreenArePaintedBlack) {
  struct BorderCase {
    bool erase_in_colour;
    bool last_cell_stays;
  };
  // These are the ways to reach the border: erasing in the current colour, writing blanks up to
  // the last cell where that does not scroll, and writing blanks with the last cell left out.
  for (BorderCase bc :
       {BorderCase{true, true}, BorderCase{false, true}, BorderCase{false, false}}) {
    bool erase_in_colour = bc.erase_in_colour;
    TerminalCaps caps = Caps(ColourDepth::Sixteen);
    caps.erase_in_colour = erase_in_colour;
    caps.last_cell_stays = bc.last_cell_stays;
    FrameEncoder encoder(caps);
    encoder.set_terminal_size(30, 100);
    TerminalModel terminal(30, 100);
    // Dots fill the terminal beforehand, so a border cell that the encoder fails to paint shows
    // up.
    for (ScreenCell& c : terminal.cells) c = {'.', 0x07};  // what the terminal had
    std::string out;
    encoder.encode(BlueFrame(), out);
    terminal.Feed(out);
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 100; ++c) {
        // The PC screen sits in the upper left corner, and everything right of column 80 or below
        // row 25 is border, expected as blanks with attribute 0x00.
        bool screen = r < 25 && c < 80;
        ScreenCell want = screen ? ScreenCell{0x20, 0x17} : ScreenCell{0x20, 0x00};
        if (!erase_in_colour && !bc.last_cell_stays && r == 29 && c == 99)
          want = {'.', 0x07};  // never written: it would scroll
        ASSERT_EQ(terminal.at(r, c), want)
            << "row " << r + 1 << ", column " << c + 1 << (erase_in_colour ? " (bce)" : "");
      }
    // A change later sends only its cell, not the border again.
    Frame f = BlueFrame();
    f.at(0, 0).character = 'Q';
    out.clear();
    encoder.encode(f, out);
    // No colour sequence comes before Q, so the first frame must end with the screen's 0x17 in
    // force and not the border's 0x00. The move to column 1 leaves the column out.
    EXPECT_EQ(out, "\x1b[1HQ");
  }
}

// Height and width must each suffice on their own. 24 rows are enough for the 25-row screen
// because the view can move by one row.
TEST(TerminalView, TheScreenFitsFrom80x24) {
  EXPECT_TRUE(TerminalFits(24, 80));
  EXPECT_TRUE(TerminalFits(25, 80));
  EXPECT_TRUE(TerminalFits(60, 200));
  EXPECT_FALSE(TerminalFits(23, 80));
  EXPECT_FALSE(TerminalFits(24, 79));
}

// The notice is wrapped at blanks to the window's width, so the size it
// needs and the size it has are never cut off; a window too low for the
// whole of it shows its first rows.
TEST(TerminalView, TheSizeNoticeWrapsToTheWidth) {
  using Lines = std::vector<std::string>;
  struct Case {
    int rows, columns;
    Lines want;
  };
  // The fields are rows, then columns, but the notice says columns x rows. At width 30 the first
  // line fills the window exactly. At width 7 "terminal" is too long for any line, so it is split
  // after seven letters and its last one starts the next line. The window of two rows keeps only
  // the first two lines.
  const Case cases[] = {
      {20, 79, {"QUORVEX needs a terminal of at least 80x24; this one is 79x20."}},
      {20, 60, {"QUORVEX needs a terminal of at least 80x24; this one is", "60x20."}},
      {10, 30, {"QUORVEX needs a terminal of at", "least 80x24; this one is", "30x10."}},
      {12,
       7,
       {"QUORVEX", "needs a", "termina", "l of at", "least", "80x24;", "this", "one is", "7x12."}},
      {2, 20, {"QUORVEX needs a", "terminal of at least"}},
  };
  for (const Case& k : cases) {
    Lines got = SizeNotice(k.rows, k.columns);
    EXPECT_EQ(got, k.want) << k.columns << "x" << k.rows;
    for (const std::string& line : got) EXPECT_LE(int(line.size()), k.columns);
  }
}

}  // namespace

namespace {

// ISO-8859-1: the code points below 256, one byte each.
std::optional<std::string> Latin1(char32_t cp) {
  // In this range the code point is the byte: é, U+00E9, becomes 0xE9. No value means that the set
  // lacks the character, and the choice of glyph goes on to the next source.
  if (cp >= 0x100) return std::nullopt;
  return std::string(1, char(cp));
}
// A character set with the single box lines (as KOI8-R has) and no letters
// beyond ASCII.
std::optional<std::string> WithBoxLines(char32_t cp) {
  // Only the single lines have a byte here, so a double line such as ═ still has to come from the
  // line-drawing set or from ASCII.
  if (cp == U'─') return "\x80";
  if (cp == U'│') return "\x81";
  return std::nullopt;
}
// This is terminfo's list of character pairs: the first names a line-drawing glyph, the second is
// what the terminal wants sent for it. Here each glyph stands for itself, and there is no pair for
// the solid block, '0'.
const char* kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// Each code gets two answers: the bytes to send normally and the character to send while the
// line-drawing set is on, 0 if there is none. ═ is not in Latin-1, so its bytes fall back to "-",
// and the acsc pair "qq" gives it the line 'q'; with "qQ" it is 'Q'. é is in Latin-1, so it gets
// its byte and no line character.
TEST(TerminalNarrowGlyphs, TheCharacterSetFirstThenTheLineDrawingSetThenAscii) {
  struct GlyphCase {
    const char* charset;
    std::function<std::optional<std::string>(char32_t)> encode;
    const char* acsc;
    uint8_t code;
    std::string bytes;  // outside the line-drawing set
    char line;          // in it, or 0
  };
  const GlyphCase cases[] = {
      {"latin1", Latin1, kXtermAcsc, 0x82, "\xE9", 0},  // é
      {"latin1", Latin1, kXtermAcsc, 0xE1, "\xDF", 0},  // ß
      {"latin1", Latin1, kXtermAcsc, 0xF8, "\xB0", 0},  // ° is in the character set
      {"latin1", Latin1, kXtermAcsc, 0xCD, "-", 'q'},   // ═ as a line
      {"latin1", Latin1, kXtermAcsc, 0xBA, "|", 'x'},   // ║
      {"latin1", Latin1, kXtermAcsc, 0xC9, "+", 'l'},   // ╔
      {"latin1", Latin1, kXtermAcsc, 0xBC, "+", 'j'},   // ╝
      {"latin1", Latin1, kXtermAcsc, 0xB1, "#", 'a'},   // ▒
      {"latin1", Latin1, kXtermAcsc, 0xDB, "#", 0},     // █: xterm's set has no block
      {"latin1", Latin1, "00qq", 0xDB, "#", '0'},       // one that has
      {"latin1", Latin1, kXtermAcsc, 0x01, "?", 0},     // ☺: nowhere
      {"latin1", Latin1, kXtermAcsc, 'Q', "Q", 0},
      {"latin1", Latin1, "", 0xC9, "+", 0},  // no line-drawing set
      {"latin1", Latin1, "", 0xCD, "-", 0},
      {"box lines", WithBoxLines, kXtermAcsc, 0xC4, "\x80", 0},  // ─ from the set itself
      {"box lines", WithBoxLines, kXtermAcsc, 0xCD, "-", 'q'},
      {"box lines", WithBoxLines, "qQ", 0xCD, "-", 'Q'},  // the terminal's own character
      {"box lines", WithBoxLines, "qQ", 0xBA, "|", 0},    // a set without x
  };
  for (const GlyphCase& c : cases) {
    NarrowGlyphs g = MakeNarrowGlyphs(c.encode, c.acsc);
    EXPECT_EQ(g.bytes[c.code], c.bytes)
        << c.charset << " acsc '" << c.acsc << "' code " << int(c.code);
    EXPECT_EQ(g.line_drawing[c.code], c.line)
        << c.charset << " acsc '" << c.acsc << "' code " << int(c.code);
  }
}

TEST(TerminalNarrowGlyphs, FramesGoOutInTheLineDrawingSetAndLettersInTheCharacterSet) {
  TerminalCaps caps = Caps(ColourDepth::Sixteen);
  caps.utf8 = false;
  caps.narrow = MakeNarrowGlyphs(Latin1, kXtermAcsc);
  // The sequences that switch the set on and off have to be in the capabilities before the encoder
  // is built from them.
  caps.line_drawing_on = "\x1b(0";
  caps.line_drawing_off = "\x1b(B";
  FrameEncoder encoder(caps);
  Frame f = BlueFrame();
  const uint8_t row[] = {0xC9, 0xCD, 0xCD, 0xBB, 0x82, 'x', 0xBA};  // ╔══╗éx║
  for (size_t i = 0; i < sizeof row; ++i) f.at(0, int(i)).character = row[i];
  std::string out;
  encoder.encode(f, out);
  // Cuts the output at the first three blanks, which follow the seven drawn cells, so only the
  // start of the row is compared. ╔══╗ goes out as lqqk with the set on, then é and x with it off,
  // then ║ as another x with it on again. Without the switching, the letter x and the line ║ would
  // be the same byte.
  EXPECT_EQ(out.substr(0, out.find("   ")),
            "\x1b[1H\x1b[0;37;44m\x1b(0lqqk\x1b(B\xE9x\x1b(0x\x1b(B");
  TerminalModel terminal(25, 80);
  // Set before the output is fed in, so that 0xE9 is read as one Latin-1 byte and not as the start
  // of a UTF-8 sequence.
  terminal.utf8 = false;
  terminal.Feed(out);
  // RowText gives PC codes again. The double frame comes back as single lines, the only ones the
  // line-drawing set has.
  EXPECT_EQ(terminal.RowText(0, 0, 6), "\xDA\xC4\xC4\xBF\x82x\xB3");  // ┌──┐éx│
  EXPECT_FALSE(terminal.line_drawing) << "the set is off after the frame";
  // Giving the terminal back starts by switching the set off; were it left on, later text would
  // show as line pieces.
  EXPECT_EQ(RestoreSequence(caps).substr(0, 3), "\x1b(B") << "and when the terminal is given back";
}

}  // namespace
