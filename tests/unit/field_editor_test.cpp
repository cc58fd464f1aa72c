/*
 * Drives EditField with scripted keys on a headless machine and checks the text, length, exit key,
 * bells, cursor and video cells it leaves. The keys are queued first; the editor then runs until a
 * key or a full field ends it, or until the script runs out and HeadlessIdle is thrown through it.
 * The fixture turns that exception into a result that has not ended, so a test can also look at
 * the screen of an editor still waiting. A table covers the editing keys; the single tests after
 * it cover drawing, retrace waits, cursor shape and what one call leaves for the next.
 */
#include "screen/field_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "pc/video_bios.h"
#include "screen_snapshot.h"

namespace {

// Keys of a script: a text is typed character by character.
struct Step {
  std::vector<KeyPress> presses;
  // Both constructors are implicit on purpose of use: a script such as {kLeft, "x\r"} mixes keys
  // and typed text in one list.
  Step(const char* typed) {
    // The cast keeps characters above 7Fh positive where char is signed: "\x82" arrives as 130. A
    // zero byte ends the text, so it cannot be typed this way.
    for (const char* p = typed; *p; ++p) presses.push_back(press_for_char(uint8_t(*p)));
  }
  Step(KeyPress k) : presses{k} {}
};
using Script = std::vector<Step>;

// Keys that give no character are built from a scan code and the shift flags held with it.
constexpr KeyPress kLeft{scan::Left, 0, 0};
constexpr KeyPress kRight{scan::Right, 0, 0};
constexpr KeyPress kHome{scan::Home, 0, 0};
constexpr KeyPress kEnd{scan::End, 0, 0};
constexpr KeyPress kDel{scan::Del, 0, 0};
constexpr KeyPress kIns{scan::Ins, 0, 0};
constexpr KeyPress kUp{scan::Up, 0, 0};
constexpr KeyPress kCtrlLeft{scan::Left, bda::kCtrl, 0};
constexpr KeyPress kCtrlRight{scan::Right, bda::kCtrl, 0};
constexpr KeyPress kCtrlEnd{scan::End, bda::kCtrl, 0};
constexpr KeyPress kCtrlBreak{scan::ScrollLock, bda::kCtrl, 0};
const KeyPress kF5 = function_key(5);
// A Ctrl letter is the letter's code less 40h: Q is 51h, so Ctrl-Q is 11h. By the same rule 08h is
// both Ctrl-H and Backspace.
const KeyPress kCtrlQ = press_for_char(0x11);
const KeyPress kCtrlS = press_for_char(0x13);
const KeyPress kCtrlD = press_for_char(0x04);
const KeyPress kCtrlY = press_for_char(0x19);
const KeyPress kCtrlA = press_for_char(0x01);
const KeyPress kCtrlF = press_for_char(0x06);
const KeyPress kCtrlE = press_for_char(0x05);
const KeyPress kCtrlV = press_for_char(0x16);
const KeyPress kBackspace = press_for_char(0x08);

// What the workflow sets before each line of the message.
FieldOptions WorkflowOptions() {
  FieldOptions o;
  // The fill is a blank, so cells behind the text look empty instead of showing the underscore of
  // the start values.
  SetFieldDisplayOptions(o, " ", 0, 1, 1, 1);
  SetFieldCursorOptions(o, 1, 0);
  return o;
}

// Start values plus the two bells, so that refusals can be counted.
FieldOptions Beeping() {
  FieldOptions o;
  o.BeepOnRefusedKey = true;
  o.BeepWhenFull = true;
  // Without this the editor waits for a retrace at the cells it draws; the table has no interest
  // in that.
  o.NoWait = true;
  return o;
}

// Works on its own copy, so a table row can change one option in place and leave the others alone.
// A lambda passed here must capture nothing, or it will not convert to the function pointer.
FieldOptions With(FieldOptions o, void (*change)(FieldOptions&)) {
  change(o);
  return o;
}

// Counted from 1, as the snapshot helpers count; the BIOS call counts from 0, hence the "- 1" in
// Edit.
constexpr int kRow = 8;
constexpr int kColumn = 5;

struct Result {
  std::string text;
  int16_t length = 0;
  int16_t exit_key = 0;
  bool ended = false;  // false: the editor still waited when the script ran out
};

// Runs one EditField at row 8, column 5 with the given keys.
struct FieldFixture {
  Machine m;
  FieldOptions options;

  // Only queues the keys; nothing is edited until Edit runs. A later call adds to the queue for
  // the next Edit.
  void Keys(const Script& script) {
    for (const Step& s : script)
      for (const KeyPress& k : s.presses) m.host.press(k);
  }

  // The field is as wide as `text`, and `length` says how much of it counts as text. The default
  // -1 for `classes` has all bits set, so no class of characters is shut out.
  Result Edit(std::string text, int16_t length, int16_t classes = -1, int16_t must_fill = 0,
              int16_t attr = 0x05) {
    bios_set_cursor_position(m.pc, m.pc.active_page(), kRow - 1, kColumn - 1);
    Result r;
    r.length = length;
    // No test here expects 99, so an exit key the editor forgot to set shows up.
    r.exit_key = 99;
    try {
      EditField(m.pc, options, text, r.length, classes, must_fill, attr, r.exit_key);
      // Reached when EditField returns by itself; HeadlessIdle jumps past it and leaves `ended`
      // false.
      r.ended = true;
    } catch (HeadlessIdle&) {
    }
    r.text = text;
    return r;
  }
  // 0 is the field's first cell. After a full field of 75 the cursor is one past the text: column
  // 80, offset 75.
  int Offset() const { return CursorColumn(m.pc) - kColumn; }
};

// Rows list the fields in this order and may leave off the last ones. DelInside starts on the
// first cell of "abc  " with length 3; Del gives "bc   ", length 2, and Enter leaves exit key 13,
// no bell and offset 0.
struct FieldCase {
  const char* name = "";
  FieldOptions options;
  std::string text;
  int16_t length = 0;
  Script keys;
  std::string want_text;
  int16_t want_length = 0;
  int16_t want_exit = 0;
  uint64_t want_bells = 0;
  int want_offset = 0;  // where the cursor was left
  int16_t classes = -1;
  int16_t must_fill = 0;
  bool insert = false;  // the insert bit before the call
};

std::ostream& operator<<(std::ostream& os, const FieldCase& c) { return os << c.name; }

// `s` may not be longer than `width`: the unsigned difference would wrap to a huge count and the
// string constructor would throw.
std::string Pad(const std::string& s, size_t width) {
  return s + std::string(width - s.size(), ' ');
}

// These two must stay above kCases, which copies them: objects of one source file are initialised
// from top to bottom.
const std::string k75 = std::string(75, ' ');
const std::string kSeventyFive = [] {
  std::string s;
  // Neighbouring letters differ, so a character lost or shifted on the way would change the text.
  for (int i = 0; i < 75; ++i) s += char('a' + i % 26);
  return s;
}();

// Positions count from 1: StartAt(2) on "ac   " puts the cursor on the 'c'. Without it the rows
// begin behind the text, as OverwriteAtEndGrows shows.
FieldOptions StartAt(int16_t position, FieldOptions o = Beeping()) {
  o.StartPosition = position;
  return o;
}

// clang-format off
const FieldCase kCases[] = {
    {"WorkflowHiEnter", WorkflowOptions(), k75, 0, {"Hi\r"}, Pad("Hi", 75), 2, 13, 0, 2},
    {"WorkflowHiEsc", WorkflowOptions(), k75, 0, {"Hi\x1b"}, Pad("Hi", 75), 2, 27, 0, 2},
    {"SeventyFiveThenBell", WorkflowOptions(), k75, 0, {kSeventyFive.c_str(), "z\r"}, kSeventyFive,
     75, 13, 1, 75},
    {"BlanksCountAsText", WorkflowOptions(), k75, 0, {"   \r"}, k75, 3, 13, 0, 3},
    {"EnterAtOnce", WorkflowOptions(), k75, 0, {"\r"}, k75, 0, 13, 0, 0},
    {"InsertFullTextDropsSilently", StartAt(2), "abcde", 5, {"x\r"}, "abcde", 5, 13, 0, 1, -1, 0,
     true},
    {"InsertInside", StartAt(2), "ac   ", 2, {"b\r"}, "abc  ", 3, 13, 0, 2, -1, 0, true},
    {"OverwriteInside", StartAt(2), "ac   ", 2, {"b\r"}, "ab   ", 2, 13, 0, 2},
    {"OverwriteAtEndGrows", Beeping(), "ab   ", 2, {"c\r"}, "abc  ", 3, 13, 0, 3},
    {"BackspaceAtFirstCellRings", Beeping(), "     ", 0, {"\b\r"}, "     ", 0, 13, 1, 0},
    {"BackspaceInside", Beeping(), "abc  ", 3, {kLeft, kBackspace, "\r"}, "ac   ", 2, 13, 0, 1},
    {"CtrlBackspaceAsBackspace", Beeping(), "abc  ", 3, {"\x7f\r"}, "ab   ", 2, 13, 0, 2},
    {"DelInside", StartAt(1), "abc  ", 3, {kDel, "\r"}, "bc   ", 2, 13, 0, 0},
    {"CtrlGAsDel", StartAt(2), "abc  ", 3, {"\x07\r"}, "ac   ", 2, 13, 0, 1},
    {"DelAtEndDoesNothing", Beeping(), "abc  ", 3, {kDel, "\r"}, "abc  ", 3, 13, 0, 3},
    {"RightAtEndDoesNothing", Beeping(), "abc  ", 3, {kRight, "\r"}, "abc  ", 3, 13, 0, 3},
    {"LeftStopsAtZero", StartAt(1), "abc  ", 3, {kLeft, "\r"}, "abc  ", 3, 13, 0, 0},
    {"CtrlSLeftCtrlDRight", Beeping(), "abc  ", 3, {"\x13\x13\x04\r"}, "abc  ", 3, 13, 0, 2},
    {"HomeAndEnd", Beeping(), "abc  ", 3, {kHome, "x", kEnd, "\r"}, "xbc  ", 3, 13, 0, 3},
    {"WordLeftTwice", Beeping(), "ab cd", 5, {kCtrlLeft, kCtrlLeft, "\r"}, "ab cd", 5, 13, 0, 0},
    {"WordLeftOnce", Beeping(), "ab cd", 5, {kCtrlA, "\r"}, "ab cd", 5, 13, 0, 3},
    {"WordRightOnce", StartAt(1), "ab cd", 5, {kCtrlRight, "\r"}, "ab cd", 5, 13, 0, 3},
    {"WordRightTwice", StartAt(1), "ab cd", 5, {kCtrlRight, kCtrlF, "\r"}, "ab cd", 5, 13, 0, 5},
    {"WordLeftNeverToOne", Beeping(), " ab  ", 3, {kCtrlLeft, "\r"}, " ab  ", 3, 13, 0, 0},
    {"CtrlEndClears", StartAt(3), "abcdef", 6, {kCtrlEnd, "\r"}, "ab    ", 2, 13, 0, 2},
    {"CtrlQCtrlYClears", StartAt(3), "abcdef", 6, {kCtrlQ, kCtrlY, "\r"}, "ab    ", 2, 13, 0, 2},
    {"CtrlYAloneRefused", StartAt(3), "abcdef", 6, {kCtrlY, "\r"}, "abcdef", 6, 13, 1, 2},
    {"CtrlJRefused", Beeping(), "ab   ", 2, {"\n\r"}, "ab   ", 2, 13, 1, 2},
    {"CtrlQThenLetterTypes", Beeping(), "     ", 0, {kCtrlQ, "k\r"}, "k    ", 1, 13, 0, 1},
    {"CtrlQCtrlSHome", Beeping(), "abc  ", 3, {kCtrlQ, kCtrlS, "\r"}, "abc  ", 3, 13, 0, 0},
    {"CtrlQCtrlDEnd", StartAt(1), "abc  ", 3, {kCtrlQ, kCtrlD, "\r"}, "abc  ", 3, 13, 0, 3},
    {"CtrlQHoldsForOneKey", Beeping(), "abc  ", 3, {kCtrlQ, kCtrlS, kEnd, kCtrlS, "\r"}, "abc  ", 3,
     13, 0, 2},
    {"F5RefusedWithBell", Beeping(), "ab   ", 2, {kF5, "\r"}, "ab   ", 2, 13, 1, 2},
    {"F5RefusedSilently", FieldOptions{}, "ab   ", 2, {kF5, "\r"}, "ab   ", 2, 13, 0, 2},
    {"F5Exits", With(Beeping(), [](FieldOptions& o) { o.ExitOnSpecialKey = true; }), "ab   ", 2,
     {kF5}, "ab   ", 2, -63, 0, 2},
    {"UpExits", With(Beeping(), [](FieldOptions& o) { o.ExitOnSpecialKey = true; }), "ab   ", 2,
     {kUp}, "ab   ", 2, -72, 0, 2},
    {"CtrlEAsUp", With(Beeping(), [](FieldOptions& o) { o.ExitOnSpecialKey = true; }), "ab   ", 2,
     {kCtrlE}, "ab   ", 2, -72, 0, 2},
    {"CtrlBreakRefused", Beeping(), "ab   ", 2, {kCtrlBreak, "\r"}, "ab   ", 2, 13, 1, 2},
    {"CtrlBreakExitsWithZero",
     With(Beeping(), [](FieldOptions& o) { o.ExitOnSpecialKey = true; }), "ab   ", 2, {kCtrlBreak},
     "ab   ", 2, 0, 0, 2},
    {"TabRefused", Beeping(), "ab   ", 2, {"\t\r"}, "ab   ", 2, 13, 1, 2},
    {"TabExits", With(Beeping(), [](FieldOptions& o) { o.TabExits = true; }), "ab   ", 2, {"\t"},
     "ab   ", 2, 9, 0, 2},
    {"MustFillRefusesShortText", Beeping(), "ab ", 2, {"\r\x1b", "c\r"}, "abc", 3, 13, 2, 3, -1, 1},
    {"CaseUpper", With(Beeping(), [](FieldOptions& o) { SetFieldKeyOptions(o, 5, 0); }), "   ", 0,
     {"aB1\r"}, "AB1", 3, 13, 0, 3},
    {"CaseLower", With(Beeping(), [](FieldOptions& o) { SetFieldKeyOptions(o, -2, 0); }), "   ", 0,
     {"aB1\r"}, "ab1", 3, 13, 0, 3},
    {"DigitsOnlyRefusesLetter", Beeping(), "   ", 0, {"1a2\r"}, "12 ", 2, 13, 1, 2,
     field_class::kDigits},
    {"NoClassesIgnoresSilently", Beeping(), "   ", 0, {"1a \r"}, "   ", 0, 13, 0, 0, 0},
    {"BlankAndHighClasses", Beeping(), "    ", 0, {"a \x82!\r"}, " \x82  ", 2, 13, 2, 2,
     field_class::kBlank | field_class::kHigh},
    {"OtherPrintableClass", Beeping(), "    ", 0, {"a!~\r"}, "!~  ", 2, 13, 1, 2,
     field_class::kOtherPrintable},
    {"ExitWhenFull", With(Beeping(), [](FieldOptions& o) { o.ExitWhenFull = true; }), "   ", 0,
     {"abc"}, "abc", 3, 0, 0, 3},
    {"ExitWhenFullEvenIfRefused",
     With(StartAt(4), [](FieldOptions& o) { o.ExitWhenFull = true; }), "abc", 3, {"x"}, "abc", 3, 0,
     1, 3},
};
// clang-format on

class FieldKeys : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldKeys, EditsAsTheKeysSay) {
  const FieldCase& c = GetParam();
  FieldFixture f;
  f.options = c.options;
  // Insert mode lives in the BIOS keyboard flags, not in the options, so it has to be set on the
  // machine before the editor starts.
  if (c.insert) f.m.pc.set_bda_byte(bda::kKeyboardFlags, bda::kInsert);
  f.Keys(c.keys);
  Result r = f.Edit(c.text, c.length, c.classes, c.must_fill);
  // Stops here if the script ran out, since the values below describe a finished edit.
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.text, c.want_text);
  EXPECT_EQ(r.length, c.want_length);
  EXPECT_EQ(r.exit_key, c.want_exit);
  EXPECT_EQ(f.m.pc.bells, c.want_bells);
  EXPECT_EQ(f.Offset(), c.want_offset);
  // The string is padded with blanks but the screen with the fill character: after DelInside the
  // text is "bc   " and the cells show "bc___". Blanks that were typed count in the length and
  // stay blanks on the screen.
  EXPECT_EQ(CellsText(f.m.pc, kRow, kColumn, kColumn + int(c.text.size()) - 1),
            c.want_text.substr(0, size_t(c.want_length)) +
                std::string(c.text.size() - size_t(c.want_length), char(f.options.FillChar)));
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldKeys, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldEditor, WorkflowFieldShowsTypedTextInItsAttribute) {
  FieldFixture f;
  f.options = WorkflowOptions();
  f.Keys({"Hi\r"});
  Result r = f.Edit(k75, 0);
  ASSERT_TRUE(r.ended);
  // The field starts in column 5, so four blanks stand before it: 4 + 2 + 74 makes the 80 columns.
  EXPECT_EQ(CellsText(f.m.pc, kRow, 1, 80), "    Hi" + std::string(74, ' '));
  // Two hex digits for each cell, 75 times the attribute 05h that Edit passes by default.
  EXPECT_EQ(AttrRow(f.m.pc, kRow, 5, 79), [] {
    std::string s;
    for (int i = 0; i < 75; ++i) s += "05";
    return s;
  }());
  EXPECT_EQ(AttrAt(f.m.pc, kRow, 4), 0x07);  // neighbours untouched
  EXPECT_EQ(AttrAt(f.m.pc, kRow, 80), 0x07);
}

TEST(FieldEditor, FillCharacterShowsBehindTheText) {
  FieldFixture f;  // start values: "_"
  f.Keys({"ab\r"});
  f.Edit("      ", 0);
  EXPECT_EQ(CellsText(f.m.pc, kRow, kColumn, kColumn + 5), "ab____");
  SetFieldDisplayOptions(f.options, "", 0, 0, 0, 0);  // empty fill keeps "_"
  EXPECT_EQ(f.options.FillChar, '_');
  // Of a longer fill string the first character counts.
  SetFieldDisplayOptions(f.options, "*#", 0, 0, 0, 0);
  EXPECT_EQ(f.options.FillChar, '*');
}

TEST(FieldEditor, EmptyTextReturnsAtOnceWithoutDrawing) {
  FieldFixture f;
  // Made before Edit, so that a single cell drawn by the editor would be in the log.
  StoreLog stores(f.m.pc);
  f.Keys({"x"});
  Result r = f.Edit("", 3);
  ASSERT_TRUE(r.ended);
  // Edit put 99 there, so the 0 was written by the editor; the length of 3 comes back as it went
  // in, though the text is empty.
  EXPECT_EQ(r.exit_key, 0);
  EXPECT_EQ(r.length, 3);
  EXPECT_TRUE(stores.empty());
  EXPECT_EQ(keyboard_read(f.m.pc) & 0xFF, 'x');  // the key was left alone
}

TEST(FieldEditor, RedrawsWholeFieldLeftToRightAfterEveryChange) {
  FieldFixture f;
  f.options = Beeping();
  StoreLog stores(f.m.pc);
  f.Keys({"ab", kLeft, kF5, "\r"});
  f.Edit("    ", 0);
  // The first draw, then one per typed character; moves and refusals draw nothing.
  ASSERT_EQ(stores.size(), 3u * 4u);
  // Two bytes a cell, 80 cells a row: row 8, column 5 starts at 2 * (7 * 80 + 4) = 1128.
  const uint16_t first = uint16_t(2 * ((kRow - 1) * 80 + (kColumn - 1)));
  for (size_t i = 0; i < stores.size(); ++i) {
    EXPECT_EQ(stores[i].segment, kColourSegment);
    // The remainder brings the offset back to the first cell every four stores, which is what a
    // whole redraw from the left looks like.
    EXPECT_EQ(stores[i].offset, first + 2 * (i % 4)) << "store " << i;
  }
  // Stores 8 to 11 are the third draw, after 'b' was typed: 8 is its first cell and 10 the first
  // one behind "ab".
  EXPECT_EQ(stores[8].cell, 0x0561);   // 'a' in 05h
  EXPECT_EQ(stores[10].cell, 0x055F);  // '_' in 05h
}

TEST(FieldEditor, WaitsForARetracePerCellUnlessNoWait) {
  for (bool no_wait : {false, true}) {
    FieldFixture f;
    f.options.NoWait = no_wait;
    f.Keys({"a\r"});
    uint64_t before = f.m.pc.retrace_starts;
    f.Edit("     ", 0);
    // The counter runs on for the life of the machine, so the difference is what this edit waited
    // for. One draw at the start and one after 'a', five cells each, make at least ten.
    uint64_t waited = f.m.pc.retrace_starts - before;
    if (no_wait)
      EXPECT_EQ(waited, 0u);
    else
      EXPECT_GE(waited, 2u * 5u) << "one retrace for every cell of two draws";
    // The editor must hand the machine back with interrupts on, whether it waited or not.
    EXPECT_TRUE(f.m.pc.interrupts);
    EXPECT_EQ(f.options.NoWait, no_wait);
  }
}

TEST(FieldEditor, DrawsOnTheActivePageAtItsCursor) {
  FieldFixture f;
  f.options.NoWait = true;
  // Has to come before Edit, which places the cursor on whatever page is active then.
  f.m.pc.set_bda_byte(bda::kActivePage, 1);
  f.m.pc.set_bda_word(bda::kPageStart, 4096);
  f.m.pc.set_bda_word(bda::kCursorPositions, 0);  // page 0's cursor is elsewhere
  f.Keys({"ok\r"});
  f.Edit("   ", 0);
  EXPECT_EQ(CellsText(f.m.pc, kRow, kColumn, kColumn + 2), "ok_");
  // An editor that used page 0's cursor would have drawn here, in the top left cell; it is still a
  // blank in 07h.
  EXPECT_EQ(cell_at(f.m.pc, 0, 0, 0), 0x0720);
  EXPECT_EQ(CursorColumn(f.m.pc), kColumn + 2);
}

TEST(FieldEditor, CursorStaysOnLastColumnAtTheRightEdge) {
  FieldFixture f;
  f.options = Beeping();
  bios_set_cursor_position(f.m.pc, 0, 2, 70);  // row 3, column 71
  // Ten characters fill columns 71 to 80, and the next place would be column 81. With no Enter in
  // the script, the cursor is looked at while the editor still waits.
  f.Keys({"0123456789"});
  std::string text(10, ' ');
  int16_t length = 0, exit_key = 0;
  try {
    EditField(f.m.pc, f.options, text, length, -1, 0, 0x07, exit_key);
  } catch (HeadlessIdle&) {
  }
  EXPECT_EQ(CellsText(f.m.pc, 3, 71, 80), "0123456789");
  EXPECT_EQ(CursorRow(f.m.pc), 3);
  EXPECT_EQ(CursorColumn(f.m.pc), 80);
}

// The high byte of a shape is the first scan line and the low byte the last: 0607h is a thin line,
// 0407h a taller block for insert mode.
struct ShapeCase {
  Adapter adapter;
  bool insert;
  uint16_t shape;
};

TEST(FieldEditor, CursorShapeFollowsInsertModeAndIsRestored) {
  const ShapeCase cases[] = {
      {Adapter::Colour, false, 0x0607},
      {Adapter::Colour, true, 0x0407},
      {Adapter::Monochrome, false, 0x0B0D},
      {Adapter::Monochrome, true, 0x080D},
  };
  for (const ShapeCase& c : cases) {
    HeadlessHost host;
    Pc pc(host, c.adapter);
    bios_set_cursor_shape(pc, 0x26, 0x07);  // hidden, as the console leaves it
    if (c.insert) pc.set_bda_byte(bda::kKeyboardFlags, bda::kInsert);
    FieldOptions options;
    std::string text = "   ";
    int16_t length = 0, exit_key = 0;
    try {
      EditField(pc, options, text, length, -1, 0, 0x07, exit_key);
      // With no key queued the call can only leave through HeadlessIdle; a return would mean the
      // editor ended by itself.
      FAIL() << "the editor should still wait for a key";
    } catch (HeadlessIdle&) {
    }
    EXPECT_EQ(pc.cursor_shape(), c.shape) << "insert " << c.insert;
    // The exception left the editor's own shape on the screen, so the hidden one is set again for
    // the second call to save and restore.
    bios_set_cursor_shape(pc, 0x26, 0x07);
    host.type("\r");
    EditField(pc, options, text, length, -1, 0, 0x07, exit_key);
    EXPECT_EQ(pc.cursor_shape(), 0x2607);
  }
}

TEST(FieldEditor, InsAndCtrlVSwitchTheMode) {
  FieldFixture f;
  f.options = StartAt(1);
  // Ins (the BIOS flips the bit) inserts x; Ctrl-V flips it back: y overwrites.
  f.Keys({kIns, "x", kCtrlV, "y"});
  Result r = f.Edit("ab   ", 2);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(f.m.pc.cursor_shape(), 0x0607);
  EXPECT_FALSE(f.m.pc.insert_on());
  // From "ab" with the cursor on 'a', the inserted x gives "xab"; y then replaces the 'a' behind
  // it.
  EXPECT_EQ(CellsText(f.m.pc, kRow, kColumn, kColumn + 4), "xyb__");
}

TEST(FieldEditor, InsertBitCarriesOverBetweenCalls) {
  FieldFixture f;
  f.Keys({kIns, "\r"});
  f.Edit("   ", 0);
  EXPECT_TRUE(f.m.pc.insert_on());
  // The new options say nothing of insert mode; the bit left by the first call makes z push "ab"
  // right. Overwriting would have given "zb ".
  f.options = StartAt(1);
  f.Keys({"z\r"});
  Result r = f.Edit("ab ", 2);
  EXPECT_EQ(r.text, "zab");
}

TEST(FieldEditor, MonochromeDrawsAtOnceAndTurnsNoWaitOnForGood) {
  HeadlessHost host;
  Pc pc(host, Adapter::Monochrome);
  StoreLog stores(pc);
  bios_set_cursor_position(pc, 0, kRow - 1, kColumn - 1);
  FieldOptions options;
  host.type("m\r");
  std::string text = "  ";
  int16_t length = 0, exit_key = 0;
  EditField(pc, options, text, length, -1, 0, 0x07, exit_key);
  // The editor writes to the caller's own options here, so later calls with them skip the wait
  // too. On the colour adapter it leaves the setting as it was.
  EXPECT_TRUE(options.NoWait);
  EXPECT_EQ(pc.retrace_starts, 0u);
  ASSERT_FALSE(stores.empty());
  EXPECT_EQ(stores.front().segment, kMonoSegment);
  EXPECT_EQ(CellsText(pc, kRow, kColumn, kColumn + 1), "m_");
}

}  // namespace
