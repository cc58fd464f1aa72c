/*
 * Scripts keys into a headless machine, runs one console input on them, and checks the answer
 * together with what the run left behind: screen cells, cursor, colours and bells. Keys must be
 * queued before the input is called, because an input that finds the queue empty throws
 * HeadlessIdle; some tests use this on purpose to look at the machine in mid-wait. Most tests
 * share a fixture that paints the screen and places the cursor, and tables of cases run through it
 * with a new machine for each case. The cursor-shape and break tests build their own machine, as
 * they need a chosen adapter or a whole program run around the input.
 */
#include "screen/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/key_map.h"
#include "pc/video_bios.h"
#include "screen/console.h"
#include "screen/line_editor.h"
#include "tests/unit/headless_run.h"
#include "tests/unit/screen_snapshot.h"

namespace {

// All 80 cells are compared, so a stray character in any column of a row meant to be empty fails
// the test.
const std::string kBlankRow(80, ' ');

// The last field stays 0, so such a key is told by its scan code and shift state alone. Keys that
// type a character are made with press_for_char instead.
KeyPress Key(uint8_t scan_code, uint8_t shifts = 0) { return {scan_code, shifts, 0}; }
KeyPress Ctrl(uint8_t scan_code) { return Key(scan_code, bda::kCtrl); }
KeyPress Alt(uint8_t scan_code) { return Key(scan_code, bda::kAlt); }

// A blue screen of blanks, the console in light grey on blue, the cursor at
// row 8, column 25 (the place of the user-count question).
struct LineInputTest : ::testing::Test {
  Machine m;
  Console c{m.pc};

  void SetUp() override {
    // Foreground 7 on background 1 gives attribute 0x17, the same value the fill below uses. Text
    // and untouched cells therefore match in colour until a test picks another one.
    SetColor(c, 7, 1);
    // Scrolling by 0 lines is the BIOS way to clear a window. Its corners count from 0, so 0,0 to
    // 24,79 is the full screen, while Locate counts from 1.
    bios_scroll_up(m.pc, 0, 0x17, 0, 0, 24, 79);
    Locate(c, 8, 25);
  }
  std::string Row(int row) { return RowText(m.pc, row); }
  // Row text from column 25 on, blanks at the end dropped.
  std::string At25(int row) {
    // Column 25 is index 24 of the row text. Whatever stands left of it is not looked at.
    std::string s = Row(row).substr(24);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Leading blanks stay, so comparing with this also proves that the text begins in column 1.
  std::string Trimmed(int row) {
    std::string s = Row(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Only queues the keys. Nothing acts on them until an input asks for a key.
  void Press(std::vector<KeyPress> keys) {
    for (const KeyPress& k : keys) m.host.press(k);
  }
  std::string TypedLine(const std::string& keys) {
    m.host.type(keys);
    return InputText(c, "", false, false);
  }
};

// ----- reading numbers ------------------------------------------------------

struct NumberCase {
  // Typed without the Enter, which the test adds. Blanks may stand anywhere between the digits: "-
  // 1 2 . 6" reads as -12.6 and gives -13. Halves round away from zero, so 2.5 gives 3 and -2.5
  // gives -3. &H starts a hexadecimal number, and &O or a bare & an octal one: &17 is 8 + 7 = 15.
  // An exponent letter without digits counts as none, so "12E" is 12.
  std::string typed;
  int16_t value;
};

// GoogleTest prints the parameter with this when a case fails, so the report shows the typed text
// rather than raw bytes.
std::ostream& operator<<(std::ostream& os, const NumberCase& k) {
  return os << '"' << k.typed << "\" -> " << k.value;
}

struct NumberReading : LineInputTest, ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberReading, GivesTheValue) {
  const NumberCase& k = GetParam();
  m.host.type(k.typed + "\r");
  EXPECT_EQ(InputNumber(c, "", true, false), k.value);
  // The echo is the text as typed, not the value read. Blanks at its end are dropped because At25
  // drops them too; the loop stops at the question mark at the latest, so the string never becomes
  // empty.
  std::string shown = "? " + k.typed;
  while (shown.back() == ' ') shown.pop_back();
  EXPECT_EQ(At25(8), shown);
  // Enter moves to the start of row 9 and prints nothing there, which the cursor checks below
  // confirm.
  EXPECT_EQ(Row(9), kBlankRow);
  EXPECT_EQ(CursorRow(m.pc), 9);
  EXPECT_EQ(CursorColumn(m.pc), 1);
  EXPECT_FALSE(CursorShown(m.pc));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, NumberReading,
    ::testing::Values(NumberCase{"12", 12}, NumberCase{"", 0}, NumberCase{"   ", 0},
                      NumberCase{"  7  ", 7}, NumberCase{"3.6", 4}, NumberCase{"-3.6", -4},
                      NumberCase{"-32768", -32768}, NumberCase{"32767", 32767},
                      NumberCase{"1 2", 12}, NumberCase{"- 1 2 . 6", -13},
                      NumberCase{"+5", 5}, NumberCase{".4", 0}, NumberCase{"2.5", 3},
                      NumberCase{"-2.5", -3}, NumberCase{"&H1F", 31},
                      NumberCase{"&h7fff", 32767}, NumberCase{"&O17", 15},
                      NumberCase{"&o17", 15}, NumberCase{"&17", 15}, NumberCase{"1E3", 1000},
                      NumberCase{"1.5d1", 15}, NumberCase{"25e-1", 3}, NumberCase{"12E", 12},
                      NumberCase{"327.67E+2", 32767}, NumberCase{"12%", 12},
                      NumberCase{"-32768%", -32768}, NumberCase{"12&", 12},
                      NumberCase{"3.5!", 4}, NumberCase{"3.4#", 3},
                      NumberCase{"&H1F%", 31}, NumberCase{"7% ", 7}));
// clang-format on

struct RefusedNumber {
  // The range is tested after rounding: 32767.5 becomes 32768 and overflows. A % suffix demands a
  // whole number that fits 16 bits, so "3.5%" and "40000%" are mismatches, whereas "70000&" is a
  // valid long number that then overflows. The suffix must touch the digits: "12 %" cannot be
  // read, though "7% " can.
  std::string typed;
  std::string message;  // "" for an answer that cannot be read at all
};

std::ostream& operator<<(std::ostream& os, const RefusedNumber& k) {
  return os << '"' << k.typed << "\" -> " << (k.message.empty() ? "unreadable" : k.message);
}

struct NumberRefusal : LineInputTest, ::testing::WithParamInterface<RefusedNumber> {};

// Refused on row 8: row 9 empty, the message (if any) and "Redo from start"
// below it, then a new "? " where the next answer is taken.
TEST_P(NumberRefusal, AsksAgain) {
  const RefusedNumber& k = GetParam();
  // The 5 is the answer to the second asking. Without it the input would run out of keys and throw
  // instead of returning.
  m.host.type(k.typed + "\r5\r");
  EXPECT_EQ(InputNumber(c, "", true, false), 5);
  EXPECT_EQ(At25(8), "? " + k.typed);
  EXPECT_EQ(Row(9), kBlankRow);
  // The row moves on with each expected line. With a message the rows are 10 message, 11 "Redo
  // from start", 12 "? 5"; without one, everything below moves up by one.
  int row = 10;
  if (!k.message.empty()) {
    EXPECT_EQ(Trimmed(row++), k.message);
  }
  EXPECT_EQ(Trimmed(row++), "Redo from start");
  // The first question stood at column 25, but the repeated one starts at column 1, because the
  // line before it has ended.
  EXPECT_EQ(Trimmed(row++), "? 5");
  EXPECT_EQ(Row(row), kBlankRow);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, NumberRefusal,
    ::testing::Values(RefusedNumber{"32768", "Overflow"}, RefusedNumber{"-32769", "Overflow"},
                      RefusedNumber{"32767.5", "Overflow"}, RefusedNumber{"1E5", "Overflow"},
                      RefusedNumber{"1E99999", "Overflow"}, RefusedNumber{"&H8000", "Overflow"},
                      RefusedNumber{"70000&", "Overflow"}, RefusedNumber{"3.5%", "Type mismatch"},
                      RefusedNumber{"1E2%", "Type mismatch"},
                      RefusedNumber{"40000%", "Type mismatch"},
                      RefusedNumber{"2.5&", "Type mismatch"}, RefusedNumber{"abc", ""},
                      RefusedNumber{"12abc", ""}, RefusedNumber{"5,6", ""},
                      RefusedNumber{"12 %", ""}, RefusedNumber{"&H", ""},
                      RefusedNumber{"&", ""}, RefusedNumber{"&H1G", ""}, RefusedNumber{"-", ""},
                      RefusedNumber{".", ""}, RefusedNumber{"E5", ""},
                      RefusedNumber{"1.2.3", ""}, RefusedNumber{"\"5\"", ""}));
// clang-format on

TEST_F(LineInputTest, RefusalsRepeatUntilAnAnswerIsRead) {
  // Two refusals of different kinds in one input. "x" cannot be read and costs rows 8 to 10; 99999
  // is asked for on row 11 and, with its Overflow line, costs rows 11 to 14; the accepted -4 lands
  // on row 15.
  m.host.type("x\r99999\r-4\r");
  EXPECT_EQ(InputNumber(c, "", true, false), -4);
  EXPECT_EQ(At25(8), "? x");
  EXPECT_EQ(Trimmed(10), "Redo from start");
  EXPECT_EQ(Trimmed(11), "? 99999");
  EXPECT_EQ(Row(12), kBlankRow);
  EXPECT_EQ(Trimmed(13), "Overflow");
  EXPECT_EQ(Trimmed(14), "Redo from start");
  EXPECT_EQ(Trimmed(15), "? -4");
}

// ----- reading texts --------------------------------------------------------

struct TextCase {
  // Without quotes, blanks at both ends are dropped and those inside stay. An opening quote keeps
  // commas and blanks up to the closing quote, or to the end of the line if none follows. A quote
  // that is not the first character is ordinary text, as in it's "so".
  std::string typed;
  std::string answer;
};

std::ostream& operator<<(std::ostream& os, const TextCase& k) {
  return os << '"' << k.typed << "\" -> \"" << k.answer << '"';
}

struct TextReading : LineInputTest, ::testing::WithParamInterface<TextCase> {};

TEST_P(TextReading, GivesTheAnswer) {
  const TextCase& k = GetParam();
  m.host.type(k.typed + "\r");
  EXPECT_EQ(InputText(c, "", true, false), k.answer);
  EXPECT_EQ(Row(9), kBlankRow);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, TextReading,
    ::testing::Values(TextCase{"y", "y"}, TextCase{"  y  ", "y"}, TextCase{"", ""},
                      TextCase{"    ", ""}, TextCase{"a b  ", "a b"},
                      TextCase{"\"a, b \"", "a, b "}, TextCase{"  \"x,y\"   ", "x,y"},
                      TextCase{"\"open, to the end  ", "open, to the end  "},
                      TextCase{"\"\"", ""}, TextCase{"it's \"so\"", "it's \"so\""},
                      TextCase{"Append", "Append"}));
// clang-format on

struct TextRefusal : LineInputTest, ::testing::WithParamInterface<std::string> {};

// A refused text has no message of its own, so "Redo from start" comes straight after the empty
// row 9, and the new question follows on row 11.
TEST_P(TextRefusal, AsksAgain) {
  m.host.type(GetParam() + "\rok\r");
  EXPECT_EQ(InputText(c, "", true, false), "ok");
  EXPECT_EQ(Row(9), kBlankRow);
  EXPECT_EQ(Trimmed(10), "Redo from start");
  EXPECT_EQ(Trimmed(11), "? ok");
}

// Two things make a text unreadable: a comma outside quotes, and anything but blanks after a
// closing quote. A doubled quote is no escape: in "a""b" the text ends at the second quote and the
// rest spoils it.
INSTANTIATE_TEST_SUITE_P(Answers, TextRefusal,
                         ::testing::Values("a,b", ",", "a,", "\"ab\"c", "\"ab\" ,", "\"a\"\"b\""));

TEST_F(LineInputTest, PromptIsPrintedAgainAtEachAsking) {
  Locate(c, 3, 1);
  m.host.type("a,b\rq\r");
  EXPECT_EQ(InputText(c, "Name", true, false), "q");
  EXPECT_EQ(Trimmed(3), "Name? a,b");
  EXPECT_EQ(Trimmed(4), "");
  EXPECT_EQ(Trimmed(5), "Redo from start");
  EXPECT_EQ(Trimmed(6), "Name? q");
  EXPECT_EQ(CursorRow(m.pc), 7);
}

// From column 75 the six cells to the row's end take "Users ", and the rest goes on at column 1 of
// the next row. From column 80 the question mark fills the last cell and its blank opens row 13,
// hence " y" with a leading blank.
TEST_F(LineInputTest, APromptNearTheRowsEndStartsThereAndWraps) {
  Locate(c, 5, 75);
  m.host.type("7\r");
  EXPECT_EQ(InputNumber(c, "Users here", true, false), 7);
  EXPECT_EQ(Row(5).substr(74), "Users ");
  EXPECT_EQ(Trimmed(6), "here? 7");
  Locate(c, 12, 80);
  m.host.type("y\r");
  EXPECT_EQ(InputText(c, "", true, false), "y");
  EXPECT_EQ(Row(12).substr(79), "?");
  EXPECT_EQ(Trimmed(13), " y");
}

TEST_F(LineInputTest, WithoutQuestionMarkTypingStartsBehindThePrompt) {
  Locate(c, 3, 1);
  m.host.type("x\r");
  // The first flag decides whether "? " follows the prompt; with false, the typed x touches the
  // colon.
  EXPECT_EQ(InputText(c, "Go:", false, false), "x");
  EXPECT_EQ(Trimmed(3), "Go:x");
}

// A refused confirmation on row 23, staying on the line: "Redo from start"
// on row 24, whose line end scrolls, and the prompt again at row 24.
TEST_F(LineInputTest, RefusalOnRow23StayingOnTheLineScrolls) {
  // Row 25 gets a marker first, to show that the scroll moves rows 1 to 24 and leaves the bottom
  // row alone.
  Locate(c, 25, 1);
  PrintText(c, "bottom row");
  Locate(c, 23, 20);
  m.host.type("a,b\ry\r");
  EXPECT_EQ(InputText(c, "Are you sure (y/n) ", true, true), "y");
  // The question was asked on row 23 and stands on row 22 after one scroll. From column 20, the
  // prompt's 19 cells, "? " and "a,b" make 24, ending in column 43.
  EXPECT_EQ(CellsText(m.pc, 22, 20, 43), "Are you sure (y/n) ? a,b");
  EXPECT_EQ(Trimmed(23), "Redo from start");
  EXPECT_EQ(Trimmed(24), "Are you sure (y/n) ? y");
  EXPECT_EQ(Trimmed(25), "bottom row");
  // Staying on the line: the cursor stands behind the answer.
  EXPECT_EQ(CursorRow(m.pc), 24);
  EXPECT_EQ(CursorColumn(m.pc), 23);
  // The console keeps its own row and column beside the machine's cursor. Both must agree, or the
  // next print would not continue where the cursor stands.
  EXPECT_EQ(c.row, 24);
  EXPECT_EQ(c.column, 23);
}

TEST_F(LineInputTest, EchoTakesTheConsoleColour) {
  // Of background 13 just the low three bits arrive in the cell: 13 & 7 is 5, and with foreground
  // 14 the attribute is 0x5E. Four cells carry it, for "? ab"; the fifth keeps the fill colour.
  SetColor(c, 14, 13);
  m.host.type("ab\r");
  InputText(c, "", true, false);
  EXPECT_EQ(AttrRow(m.pc, 8, 25, 28), "5E5E5E5E");
  EXPECT_EQ(AttrAt(m.pc, 8, 29), 0x17);
}

// ----- the line editor's keys -----------------------------------------------

struct EditCase {
  std::string name;
  std::vector<KeyPress> keys;  // Enter follows
  std::string line;
  // Rings during the whole input, so 0 also states that the keys were accepted or silently
  // ignored. The refused_with_bell case presses eleven refused keys and expects 11.
  int bells;
};

std::ostream& operator<<(std::ostream& os, const EditCase& k) { return os << k.name; }

// Going through unsigned char keeps characters such as 0xFF in the range 0 to 255.
std::vector<KeyPress> Typed(const std::string& text) {
  std::vector<KeyPress> keys;
  for (unsigned char ch : text) keys.push_back(press_for_char(ch));
  return keys;
}

// Lets the table join typed text and special keys in the order they are pressed. The left side is
// taken by value and extended, so neither operand changes.
std::vector<KeyPress> operator+(std::vector<KeyPress> a, const std::vector<KeyPress>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct EditorKeys : LineInputTest, ::testing::WithParamInterface<EditCase> {};

TEST_P(EditorKeys, EditTheLine) {
  const EditCase& k = GetParam();
  // Starting at column 1 makes a position in the line equal to a position in the row text. A Tab
  // fills up to the next multiple of 8 in the line: after "ab" it writes six blanks, after eight
  // characters another eight.
  Locate(c, 5, 1);
  Press(k.keys);
  m.host.type("\r");
  // Calls the editor directly, so no prompt is printed and blanks or commas are not interpreted as
  // they would be in an answer.
  EXPECT_EQ(EditLine(c).text, k.line) << k.name;
  EXPECT_EQ(m.pc.bells, uint64_t(k.bells)) << k.name;
  // What the screen shows is the line.
  EXPECT_EQ(Row(5).substr(0, k.line.size() + 1), k.line + " ") << k.name;
}

// Moving the cursor ends insert mode but Backspace does not. "abc", Home, Ins, Right, X overwrites
// the b; "abc", Left, Ins, Backspace removes the b and then inserts X before the c. Both give
// "aXc". At the start of the line Backspace deletes the character under the cursor, as Del does.
const KeyPress kHome = Key(scan::Home), kEnd = Key(scan::End), kLeft = Key(scan::Left),
               kRight = Key(scan::Right), kIns = Key(scan::Ins), kDel = Key(scan::Del),
               kBackspace = Key(scan::Backspace), kEsc = Key(scan::Esc), kTab = Key(scan::Tab);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, EditorKeys,
    ::testing::Values(
        EditCase{"overwrite", Typed("abc") + std::vector{kHome} + Typed("X"), "Xbc", 0},
        EditCase{"insert", Typed("abc") + std::vector{kHome, kIns} + Typed("XY"), "XYabc", 0},
        EditCase{"ctrl_r_insert", Typed("abc\x0b\x12X"), "Xabc", 0},
        EditCase{"ins_twice_overwrites", Typed("abc") + std::vector{kHome, kIns, kIns} + Typed("X"),
                 "Xbc", 0},
        EditCase{"movement_ends_insert",
                 Typed("abc") + std::vector{kHome, kIns, kRight} + Typed("X"), "aXc", 0},
        EditCase{"backspace_keeps_insert",
                 Typed("abc") + std::vector{kLeft, kIns, kBackspace} + Typed("X"), "aXc", 0},
        EditCase{"backspace", Typed("abc") + std::vector{kBackspace}, "ab", 0},
        EditCase{"backspace_at_start", Typed("abc") + std::vector{kHome, kBackspace}, "bc", 0},
        EditCase{"backspace_on_empty", std::vector{kBackspace}, "", 0},
        EditCase{"del", Typed("abc") + std::vector{kHome, kDel}, "bc", 0},
        EditCase{"del_at_end", Typed("abc") + std::vector{kDel}, "abc", 0},
        EditCase{"right_at_end_adds_blank", Typed("ab") + std::vector{kRight} + Typed("c"),
                 "ab c", 0},
        EditCase{"ctrl_backslash_right", Typed("ab\x1c" "c"), "ab c", 0},
        EditCase{"ctrl_bracket_left", Typed("ab\x1d" "c"), "ac", 0},
        EditCase{"left_at_start", std::vector{kLeft} + Typed("a"), "a", 0},
        EditCase{"end", Typed("abc") + std::vector{kHome, kEnd} + Typed("d"), "abcd", 0},
        EditCase{"ctrl_k_ctrl_n", Typed("abc\x0bX\x0eY"), "XbcY", 0},
        EditCase{"word_left", Typed("ab cd") + std::vector{Ctrl(scan::Left)} + Typed("X"),
                 "ab Xd", 0},
        EditCase{"word_left_twice",
                 Typed("ab, cd") + std::vector{Ctrl(scan::Left), Ctrl(scan::Left)} + Typed("X"),
                 "Xb, cd", 0},
        EditCase{"word_left_skips_signs", Typed("ab--") + std::vector{Ctrl(scan::Left)} +
                                              Typed("X"), "Xb--", 0},
        EditCase{"word_right", Typed("ab cd") + std::vector{kHome, Ctrl(scan::Right)} +
                                   Typed("X"), "ab Xd", 0},
        EditCase{"word_right_to_end",
                 Typed("ab cd") + std::vector{kHome, Ctrl(scan::Right), Ctrl(scan::Right)} +
                     Typed("X"), "ab cdX", 0},
        EditCase{"ctrl_b_ctrl_f", Typed("ab cd\x02\x02\x06X"), "ab Xd", 0},
        EditCase{"ctrl_end", Typed("abcdef") + std::vector{kHome, kRight, kRight,
                                                            Ctrl(scan::End)}, "ab", 0},
        EditCase{"ctrl_e", Typed("abcdef\x0b\x05"), "", 0},
        EditCase{"esc_erases", Typed("abc") + std::vector{kEsc} + Typed("d"), "d", 0},
        EditCase{"ctrl_u_erases", Typed("abc\x15" "d"), "d", 0},
        EditCase{"tab", Typed("ab") + std::vector{kTab} + Typed("c"), "ab      c", 0},
        EditCase{"tab_on_multiple", Typed("abcdefgh") + std::vector{kTab} + Typed("c"),
                 "abcdefgh        c", 0},
        EditCase{"tab_from_start", std::vector{kTab} + Typed("c"), "        c", 0},
        EditCase{"tab_overwrites", Typed("abcdefghij") + std::vector{kHome, kTab},
                 "        ij", 0},
        EditCase{"control_chars_typed", Typed("\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"),
                 "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 0},
        EditCase{"high_characters", Typed("\xb0\xdb\xff"), "\xb0\xdb\xff", 0},
        EditCase{"ctrl_j_ignored", Typed("a\x0a" "b"), "ab", 0},
        EditCase{"ctrl_t_ignored", Typed("a\x14" "b"), "ab", 0},
        EditCase{"off_function_key_ignored", Typed("a") + std::vector{function_key(5),
                                                                      function_key(11)} +
                                                 Typed("b"), "ab", 0},
        EditCase{"refused_with_bell",
                 Typed("a") + std::vector{Key(scan::Up), Key(scan::Down), Key(scan::PgUp),
                                          Key(scan::PgDn), Key(scan::Tab, bda::kLeftShift),
                                          Ctrl(scan::Home), Ctrl(scan::PgDn), Ctrl(scan::G),
                                          Ctrl(scan::L), Alt(scan::A), Alt(scan::One)} +
                     Typed("b"),
                 "ab", 11}));
// clang-format on

TEST_F(LineInputTest, A256thCharacterRingsTheBellAndIsDropped) {
  Locate(c, 5, 1);
  // 255 characters is the longest line. The four bells come from y, from z in insert mode, from
  // Tab, and from Right at the end, which would append a blank; Home, Ins and End stay silent.
  std::string full(255, 'x');
  m.host.type(full + "y");
  m.host.press(kHome);
  m.host.press(kIns);
  m.host.type("z");
  m.host.press(kTab);  // insert mode still on: a full line takes no blank
  m.host.press(kEnd);
  m.host.press(kRight);
  m.host.type("\r");
  EXPECT_EQ(InputText(c, "", false, false), full);
  EXPECT_EQ(m.pc.bells, 4u);
  // 255 characters from column 1 fill rows 5 to 7 and leave 15 for row 8.
  EXPECT_EQ(Row(5), std::string(80, 'x'));
  EXPECT_EQ(Row(8), std::string(15, 'x') + std::string(65, ' '));
}

// Overwriting does not lengthen the line, so the limit does not apply and no bell rings.
TEST_F(LineInputTest, OverwritingAFullLineIsTaken) {
  Locate(c, 5, 1);
  std::string full(255, 'x');
  m.host.type(full);
  m.host.press(kHome);
  m.host.type("ab\r");
  EXPECT_EQ(InputText(c, "", false, false), "ab" + full.substr(2));
  EXPECT_EQ(m.pc.bells, 0u);
}

TEST_F(LineInputTest, ALongLineWrapsAtColumn80) {
  Locate(c, 5, 70);
  m.host.type("abcdefghijklmno\r");
  EXPECT_EQ(InputText(c, "", false, false), "abcdefghijklmno");
  // Columns 70 to 80 hold eleven characters, and the other four continue on row 6. Enter then goes
  // below the last row used, to row 7.
  EXPECT_EQ(CellsText(m.pc, 5, 70, 80), "abcdefghijk");
  EXPECT_EQ(CellsText(m.pc, 6, 1, 5), "lmno ");
  EXPECT_EQ(CursorRow(m.pc), 7);
}

TEST_F(LineInputTest, ALineReachingPastRow24ScrollsRows1To24) {
  Locate(c, 1, 1);
  PrintText(c, "top");
  Locate(c, 25, 1);
  PrintText(c, "bottom");
  Locate(c, 24, 75);
  m.host.type("abcdefghij\r");
  // Staying on the line matters here: the one scroll comes from the text wrapping past row 24, and
  // Enter must not add a second. The first six letters move up to row 23 with it.
  EXPECT_EQ(InputText(c, "", false, true), "abcdefghij");
  EXPECT_EQ(CellsText(m.pc, 23, 75, 80), "abcdef");
  EXPECT_EQ(CellsText(m.pc, 24, 1, 5), "ghij ");
  EXPECT_EQ(Trimmed(25), "bottom");
  EXPECT_EQ(Row(1), kBlankRow);  // "top" scrolled away
  // The row scrolled in takes the console's colour, also in cells where nothing was typed.
  EXPECT_EQ(AttrAt(m.pc, 24, 10), 0x17);
}

TEST_F(LineInputTest, EscBlanksTheCellsOfTheErasedLine) {
  Locate(c, 5, 1);
  m.host.type("abcdef");
  m.host.press(kEsc);
  m.host.type("x\r");
  EXPECT_EQ(InputText(c, "", false, false), "x");
  // Without the blanking, the x would stand in front of the leftover "bcdef".
  EXPECT_EQ(Row(5), "x" + std::string(79, ' '));
}

TEST_F(LineInputTest, EnterInsideTheLineEndsTheLineFromTheCursorRow) {
  Locate(c, 5, 1);
  m.host.type(std::string(100, 'a'));
  m.host.press(kHome);
  m.host.type("\r");
  EXPECT_EQ(InputText(c, "", false, false), std::string(100, 'a'));
  // The line covers rows 5 and 6, but the cursor is back on row 5 when Enter comes, so the next
  // output starts on row 6, over the line's second part. Compare the wrapped line above, where
  // Enter is pressed at the end.
  EXPECT_EQ(CursorRow(m.pc), 6);
  EXPECT_EQ(CursorColumn(m.pc), 1);
}

// ----- the cursor -----------------------------------------------------------

struct CursorCase {
  Adapter adapter;
  bool insert;
  // First scan line in the high byte, last in the low one. 0x0707 is a single line at 7, and
  // 0x0407 a taller block from 4 to 7.
  uint16_t shape;
};
// Also serves as the test name, where GoogleTest accepts letters, digits and underscores, so the
// parts are joined with an underscore.
std::string CursorCaseName(const CursorCase& k) {
  return std::string(k.adapter == Adapter::Colour ? "colour" : "monochrome") +
         (k.insert ? "_insert" : "_overwrite");
}
std::ostream& operator<<(std::ostream& os, const CursorCase& k) { return os << CursorCaseName(k); }

struct EditorCursor : ::testing::TestWithParam<CursorCase> {};

TEST_P(EditorCursor, ShownWhileWaitingWithTheModesShape) {
  const CursorCase& k = GetParam();
  HeadlessHost host;
  Pc pc(host, k.adapter);
  Console c(pc);
  Locate(c, 4, 10);
  host.type("ab");
  if (k.insert) host.press(Key(scan::Ins));
  EXPECT_FALSE(CursorShown(pc));
  // No Enter is queued, so the exception leaves the editor in the middle of its wait and the
  // machine stays as a user would see it. Two letters from column 10 put the cursor at 12.
  EXPECT_THROW(InputText(c, "", false, false), HeadlessIdle);  // waiting for more
  EXPECT_TRUE(CursorShown(pc));
  EXPECT_EQ(pc.cursor_shape(), k.shape);
  EXPECT_EQ(CursorRow(pc), 4);
  EXPECT_EQ(CursorColumn(pc), 12);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EditorCursor,
                         ::testing::Values(CursorCase{Adapter::Colour, false, 0x0707},
                                           CursorCase{Adapter::Colour, true, 0x0407},
                                           CursorCase{Adapter::Monochrome, false, 0x0C0C},
                                           CursorCase{Adapter::Monochrome, true, 0x040C}),
                         [](const auto& info) { return CursorCaseName(info.param); });

TEST_F(LineInputTest, CursorIsHiddenOnceTheLineIsTaken) {
  m.host.type("1\r");
  InputNumber(c, "", true, false);
  EXPECT_FALSE(CursorShown(m.pc));
}

TEST_F(LineInputTest, EveryInputStartsInOverwriteMode) {
  // The first line ends with insert mode still on. The second input is stopped while waiting,
  // where the cursor shape tells which mode it started in.
  m.host.press(kIns);
  m.host.type("a\r");
  InputText(c, "", false, false);
  Locate(c, 12, 1);
  m.host.type("b");
  EXPECT_THROW(InputText(c, "", false, false), HeadlessIdle);
  EXPECT_EQ(m.pc.cursor_shape(), 0x0707);
}

// ----- function keys during an input ----------------------------------------

TEST_F(LineInputTest, TrappedKeysNeverReachTheLineAndRunInPressOrder) {
  std::string ran;
  for (int key : {2, 3, 4}) {
    // The key number is captured by value, because the handlers run long after this loop variable
    // is gone.
    OnFunctionKey(c, key, [&ran, key] { ran += char('0' + key); });
    EnableFunctionKey(c, key);
  }
  m.host.type("a");
  m.host.function(4);
  m.host.type("b");
  m.host.function(2);
  m.host.function(3);
  m.host.type("\r");
  EXPECT_EQ(InputText(c, "", true, false), "ab");
  EXPECT_EQ(ran, "");  // no handler inside the input
  EXPECT_EQ(At25(8), "? ab");
  // Trapped keys wait until events are polled. The result follows the order of pressing, 4, 2, 3,
  // not the key numbers or the order in which the handlers were set.
  for (int i = 0; i < 3; ++i) PollEvents(c);
  EXPECT_EQ(ran, "423");
}

// ----- Ctrl-C and Ctrl-Break ------------------------------------------------

struct BreakCase {
  std::string name;
  KeyPress key;
};

std::ostream& operator<<(std::ostream& os, const BreakCase& k) { return os << k.name; }

struct BreakKeys : ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakKeys, EndTheProgramWithBreak) {
  Machine m;
  m.host.type("abc");
  // Moves the cursor back onto the a, so the screen check below proves that *Break* is written
  // behind the whole line and not over it.
  m.host.press(Key(scan::Home));
  // Keys typed ahead behind the break are discarded; one more key ends the
  // report's wait.
  m.host.press_together({GetParam().key, press_for_char('z'), press_for_char('z')});
  // Queued apart from the group above, this is the key that ends the report's wait; without it the
  // run would end as kScriptRanOut.
  m.host.type("q");
  // Stays false if the break leaves the program body from inside the input instead of returning an
  // answer.
  bool after_input = false;
  int status = RunHeadless(m.pc, [&](Console& c) {
                 SetColor(c, 7, 1);
                 // The run supplies its own console, so the body repeats the fixture's screen
                 // setup.
                 bios_scroll_up(m.pc, 0, 0x17, 0, 0, 24, 79);
                 Locate(c, 8, 25);
                 InputText(c, "", true, false);
                 after_input = true;
               }).status;
  ASSERT_NE(status, kScriptRanOut) << "the report's key wait took no key";
  EXPECT_FALSE(after_input);
  EXPECT_EQ(status, 130);
  EXPECT_EQ(CellsText(m.pc, 8, 25, 40), "? abc*Break*    ");
  EXPECT_EQ(RowText(m.pc, 9).substr(0, 31), "Hit any key to return to system");
  EXPECT_FALSE(CursorShown(m.pc));
}

// On a PC keyboard Ctrl-Break is sent with the scan code of Scroll Lock, and it must end the
// program just as Ctrl-C does.
INSTANTIATE_TEST_SUITE_P(Keys, BreakKeys,
                         ::testing::Values(BreakCase{"ctrl_c", Ctrl(scan::C)},
                                           BreakCase{"ctrl_break", Ctrl(scan::ScrollLock)}));

}  // namespace
