// Printing through the console: items, line ends, the scroll of rows 1-24,
// the number format and the attribute rule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screen/console.h"
#include "screen/text.h"
#include "screen_snapshot.h"

namespace {

// The number of the run-time error the call raises, or 0.
template <typename Call>
int ErrorOf(Call&& call) {
  try {
    call();
  } catch (const RunTimeError& e) {
    return e.number;
  }
  return 0;
}

// Each test gets a new machine and console. m stands before c because the console is built on
// m.pc, and members are set up in the order they are declared.
struct ConsoleTest : ::testing::Test {
  Machine m;
  Console c{m.pc};
};

TEST_F(ConsoleTest, NumbersPrintWithSignBlankAndTrailingBlank) {
  // clang-format off
  struct Case { int16_t n; const char* shown; } cases[] = {
      {-5, "-5 "}, {0, " 0 "}, {7, " 7 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  // clang-format on
  int row = 1;
  for (auto [n, shown] : cases) {
    Locate(c, row, 1);
    PrintNumber(c, n);
    // The expected text is filled up with blanks to ten cells, so that anything printed behind the
    // number fails as well.
    EXPECT_EQ(CellsText(m.pc, row, 1, 10), (shown + std::string(10, ' ')).substr(0, 10)) << n;
    EXPECT_EQ(c.row, row + 1) << "a line end follows";
    EXPECT_EQ(c.column, 1);
    ++row;
  }
}

TEST_F(ConsoleTest, HashAndNumberMakeTheLineLabel) {
  Locate(c, 8, 1);
  PrintText(c, "#");
  PrintNumber(c, 1);
  EXPECT_EQ(CellsText(m.pc, 8, 1, 5), "# 1  ");
  EXPECT_EQ(c.row, 9);
  EXPECT_EQ(c.column, 1);
}

TEST_F(ConsoleTest, EightyCharactersFillTheRowAndEndOnTheNextRow) {
  Locate(c, 3, 1);
  PrintLine(c, std::string(80, 'x'));
  EXPECT_EQ(RowText(m.pc, 3), std::string(80, 'x'));
  EXPECT_EQ(RowText(m.pc, 4), std::string(80, ' '));
  EXPECT_EQ(c.row, 4);
  EXPECT_EQ(c.column, 1);
  EXPECT_EQ(CursorRow(m.pc), 4);
  EXPECT_EQ(CursorColumn(m.pc), 1);
}

// Column 81 marks a full row whose move to the next row is still owed. The machine's cursor stays
// on column 80 meanwhile, and the next character goes to row 4.
TEST_F(ConsoleTest, FullRowKeepsCursorOnColumn80UntilTheNextCharacter) {
  Locate(c, 3, 1);
  PrintText(c, std::string(80, 'x'));
  EXPECT_EQ(c.column, 81);
  EXPECT_EQ(CursorRow(m.pc), 3);
  EXPECT_EQ(CursorColumn(m.pc), 80);
  PrintText(c, "y");
  EXPECT_EQ(CharAt(m.pc, 4, 1), 'y');
}

// Where an item goes: on the row when it fits there, else from the next
// row's start, and on over the rows below when it is longer than a row.
struct ItemCase {
  // Becomes part of the test's name, so it may hold only letters and digits and must be unique.
  const char* name;
  int row, column;  // where it is printed
  std::string text;
  struct Cells {
    int row, first, last;
    std::string text;
  };
  std::vector<Cells> shown;
};
std::ostream& operator<<(std::ostream& os, const ItemCase& k) { return os << k.name; }

// TestWithParam would bring in a second Test base beside the one in ConsoleTest, so the parameter
// comes through the plain interface.
class ItemPlacement : public ConsoleTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemPlacement, PutsTheItemWhereItFits) {
  const ItemCase& k = GetParam();
  Locate(c, k.row, k.column);
  PrintText(c, k.text);
  for (const ItemCase::Cells& cells : k.shown)
    EXPECT_EQ(CellsText(m.pc, cells.row, cells.first, cells.last), cells.text)
        << "row " << cells.row;
}

// From column 79 "abc" would need column 81, so all of it goes to row 3 and the two cells stay
// blank; from 78 it ends on 80 and stays. Of the 85 characters, 80 fill row 2 and 5 go below.
INSTANTIATE_TEST_SUITE_P(
    Console, ItemPlacement,
    ::testing::Values(
        ItemCase{"AnItemThatDoesNotFitStartsANewRow",
                 2,
                 79,
                 "abc",
                 {{2, 79, 80, "  "}, {3, 1, 3, "abc"}}},
        ItemCase{"AnItemLongerThanARowFromColumnOneContinuesBelow",
                 2,
                 1,
                 std::string(85, 'z'),
                 {{2, 1, 80, std::string(80, 'z')}, {3, 1, 6, "zzzzz "}}},
        ItemCase{"AnItemThatFitsExactlyStaysOnTheRow", 2, 78, "abc", {{2, 78, 80, "abc"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, LineEndOnRow24ScrollsRows1To24AndLeavesRow25) {
  for (int r = 1; r <= 25; ++r) {
    Locate(c, r, 1);
    PrintText(c, "row" + std::to_string(r));
  }
  // Set after the rows are printed, so that 0x17 on row 24 can come only from the scroll.
  SetColor(c, 7, 1);
  Locate(c, 24, 10);
  LineEnd(c);
  EXPECT_EQ(CellsText(m.pc, 1, 1, 4), "row2");
  EXPECT_EQ(CellsText(m.pc, 23, 1, 5), "row24");
  EXPECT_EQ(RowText(m.pc, 24), std::string(80, ' '));
  EXPECT_EQ(AttrAt(m.pc, 24, 1), 0x17) << "the new row takes the current attribute";
  EXPECT_EQ(CellsText(m.pc, 25, 1, 5), "row25");
  EXPECT_EQ(c.row, 24);
  EXPECT_EQ(c.column, 1);
}

// Row 25 itself does not move: the line end scrolls the rows above it and puts the console on row
// 24.
TEST_F(ConsoleTest, LineEndOnRow25ScrollsTheTextWindowToo) {
  Locate(c, 1, 1);
  PrintText(c, "top");
  Locate(c, 25, 1);
  PrintLine(c, "bottom");
  EXPECT_EQ(CellsText(m.pc, 25, 1, 6), "bottom");
  EXPECT_EQ(CellsText(m.pc, 1, 1, 3), "   ");
  EXPECT_EQ(c.row, 24);
}

// The foreground's low four bits are kept as they are, the background counts modulo 8 in bits 4 to
// 6, and a foreground of 16 or more sets bit 7. So 30 on 1 is 0x80 + 0x10 + 0x0E = 0x9E, and
// background 9 gives the same as 1.
TEST_F(ConsoleTest, ColourPairsGiveTheConsoleAttributes) {
  // clang-format off
  struct Case { int fg, bg; uint8_t attr; } cases[] = {
      {7, 1, 0x17}, {14, 13, 0x5E}, {0, 5, 0x50}, {5, 0, 0x05}, {1, 1, 0x11},
      {30, 1, 0x9E}, {7, 9, 0x17}, {16, 15, 0xF0}};
  // clang-format on
  for (auto [fg, bg, attr] : cases) {
    SetColor(c, fg, bg);
    Locate(c, 1, 1);
    PrintText(c, "x");
    EXPECT_EQ(AttrAt(m.pc, 1, 1), attr) << fg << "," << bg;
  }
}

// Each refused value lies one outside its range. The last line takes the largest row and column,
// to show that the limits themselves pass.
TEST_F(ConsoleTest, BadArgumentsAreIllegalFunctionCalls) {
  EXPECT_EQ(ErrorOf([&] { Locate(c, 0, 1); }), 5);
  EXPECT_EQ(ErrorOf([&] { Locate(c, 26, 1); }), 5);
  EXPECT_EQ(ErrorOf([&] { Locate(c, 1, 81); }), 5);
  EXPECT_EQ(ErrorOf([&] { Locate(c, std::nullopt, std::nullopt, 2); }), 5);
  EXPECT_EQ(ErrorOf([&] { SetColor(c, 32, 0); }), 5);
  EXPECT_EQ(ErrorOf([&] { SetColor(c, 0, 16); }), 5);
  EXPECT_EQ(ErrorOf([&] { Locate(c, 25, 80, 1); }), 0);
}

TEST_F(ConsoleTest, LocateVisibilityShowsAndHidesTheCursor) {
  EXPECT_FALSE(CursorShown(m.pc)) << "hidden at start";
  Locate(c, std::nullopt, std::nullopt, 1);
  EXPECT_TRUE(CursorShown(m.pc));
  Locate(c, 5, 5, 0);
  EXPECT_FALSE(CursorShown(m.pc));
  EXPECT_EQ(CursorRow(m.pc), 5);
}

// RepeatChar keeps only the low byte: 0x141 gives 0x41, an 'A'. ReplaceText counts from 1 and
// keeps the text's length: from position 5 of six there is room for X and Y, and Z is dropped.
// Join accepts 32766 + 1 characters and refuses 32767 + 1.
TEST(TextTest, OperationsAndTheirErrors) {
  EXPECT_EQ(NumberText(-12), "-12");
  EXPECT_EQ(NumberText(12), " 12");
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(RepeatChar(2, 0x141), "AA");
  EXPECT_EQ(LeftText("Hello", 2), "He");
  EXPECT_EQ(LeftText("Hi", 5), "Hi");
  EXPECT_EQ(TrimLeft("  a b "), "a b ");
  std::string t = "abcdef";
  ReplaceText(t, 5, "XYZ");
  EXPECT_EQ(t, "abcdXY");
  EXPECT_EQ(ErrorOf([] { Blanks(-1); }), 5);
  EXPECT_EQ(ErrorOf([] { CharText(256); }), 5);
  EXPECT_EQ(ErrorOf([] { LeftText("a", -1); }), 5);
  EXPECT_EQ(ErrorOf([&] { ReplaceText(t, 7, "a"); }), 5);
  EXPECT_EQ(ErrorOf([] { Join(std::string(32767, 'a'), "b"); }), 5);
  EXPECT_EQ(Join(std::string(32766, 'a'), "b").size(), 32767u);
}

}  // namespace
