// Big letters from the 8x8 font: the fill character, the order of the
// cells, untouched unlit cells, the font table itself.
#include "screen/banner.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "pc/font.h"
#include "pc/video_bios.h"
#include "screen/video.h"
#include "screen_view.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own Machine, and a
// glyph or cell changed in one test cannot reach another.
struct BannerTest : ::testing::Test {
  Machine m;

  // Replaces the glyph of a code in the PC's font table.
  void SetGlyph(uint8_t code, std::array<uint8_t, 8> rows) {
    // Each code has eight bytes, one per pixel row from the top. For 'a' (97) the rows lie at
    // kFontOffset + 776 to kFontOffset + 783.
    for (int g = 0; g < 8; ++g)
      m.pc.poke(kFontSegment, uint16_t(kFontOffset + 8 * code + g), rows[size_t(g)]);
  }
  // Fills all 25 rows with dots in attribute 17h. A cell that the banner stores then differs in
  // character and in attribute, so a blank written over an unlit pixel would show.
  void Scribble() {
    for (int r = 1; r <= 25; ++r) PrintAt(m.pc, std::string(80, '.'), int16_t(r), 1, 0x17, 0, 1);
  }
  // Rows of a block as text: the fill character where written, '.' elsewhere.
  std::vector<std::string> Block(int row, int column, int rows, int columns) {
    // Row and column are 1-based. CellsText takes the last column itself, not a count, hence the
    // -1: 9 columns from column 1 are 1 to 9.
    std::vector<std::string> out;
    for (int r = row; r < row + rows; ++r)
      out.push_back(CellsText(m.pc, r, column, column + columns - 1));
    return out;
  }
};

// A small glyph pair whose stores can be listed by hand.
constexpr std::array<uint8_t, 8> kCorners = {0x81, 0, 0, 0, 0, 0, 0, 0x81};
// The high bit is the leftmost pixel, so 18h lights pixels 3 and 4 and 10h lights pixel 3. As the
// second letter of a text at column 5, the glyph begins at column 13, which puts these pixels at
// columns 16 and 17.
constexpr std::array<uint8_t, 8> kMiddle = {0, 0x18, 0, 0, 0, 0, 0, 0x10};

// The order of the stores is part of what is checked: a pixel row is finished for all letters
// before the next row begins. Drawing letter by letter would give the same picture but fail here.
TEST_F(BannerTest, BuildsUpOnePixelRowAtATimeAcrossTheWholeText) {
  SetGlyph('a', kCorners);
  SetGlyph('b', kMiddle);
  StoreLog stores(m.pc);
  DrawBanner(m.pc, "ab", "*", 3, 5, 0x05);
  // (row, column) of every store, 1-based, in order.
  std::vector<std::pair<int, int>> cells;
  for (const CellStore& s : stores) {
    // A cell is the attribute in the high byte and the character in the low one: 05h and '*'
    // (2Ah).
    EXPECT_EQ(s.cell, 0x052A);
    // A screen row is 160 bytes, 80 cells of two bytes. Offset 328 gives row 328 / 160 + 1 = 3 and
    // column 8 / 2 + 1 = 5, the first store expected.
    cells.push_back({s.offset / 160 + 1, s.offset % 160 / 2 + 1});
  }
  std::vector<std::pair<int, int>> expected = {
      {3, 5},  {3, 12},             // row 0 of 'a'; 'b' has none
      {4, 16}, {4, 17},             // row 1 of 'b'
      {10, 5}, {10, 12}, {10, 16},  // row 7 of 'a', then of 'b'
  };
  EXPECT_EQ(cells, expected);
  EXPECT_EQ(CursorRow(m.pc), 10) << "the cursor stays on the last cell written";
  EXPECT_EQ(CursorColumn(m.pc), 16);
}

TEST_F(BannerTest, LeavesTheCellsOfUnlitPixelsAsTheyWere) {
  SetGlyph('a', kCorners);
  Scribble();
  DrawBanner(m.pc, "a", "*", 1, 1, 0x05);
  // The block is one row and one column larger than the letter, so a store just past its edge
  // would show as well.
  EXPECT_EQ(Block(1, 1, 9, 9), (std::vector<std::string>{
                                   "*......*.",
                                   ".........",
                                   ".........",
                                   ".........",
                                   ".........",
                                   ".........",
                                   ".........",
                                   "*......*.",
                                   ".........",
                               }));
  EXPECT_EQ(AttrAt(m.pc, 1, 1), 0x05);
  // The text comparison sees characters only. The attribute shows that the unlit cell next to the
  // corner was not recoloured either.
  EXPECT_EQ(AttrAt(m.pc, 1, 2), 0x17);
}

// A text of no lit pixel stores nothing, and the cursor stays where it was.
struct NothingLitCase {
  const char* name;
  std::string text;
};
std::ostream& operator<<(std::ostream& os, const NothingLitCase& k) { return os << k.name; }

class BannerNothingLit : public BannerTest, public ::testing::WithParamInterface<NothingLitCase> {};

TEST_P(BannerNothingLit, TouchesNoCellAndLeavesTheCursor) {
  // The BIOS call counts rows and columns from 0, while CursorRow and CursorColumn count from 1,
  // so 7 and 9 are read back as 8 and 10.
  bios_set_cursor_position(m.pc, 0, 7, 9);
  StoreLog stores(m.pc);
  DrawBanner(m.pc, GetParam().text, "*", 1, 1, 0x05);
  EXPECT_TRUE(stores.empty());
  EXPECT_EQ(CursorRow(m.pc), 8);
  EXPECT_EQ(CursorColumn(m.pc), 10);
}

INSTANTIATE_TEST_SUITE_P(Banner, BannerNothingLit,
                         ::testing::Values(NothingLitCase{"AnEmptyText", ""},
                                           NothingLitCase{"ABlankText", "   "}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
  const char* name;
  std::string fill;
  // Unsigned, so that codes above 127 such as 219 keep their value where plain char is signed.
  uint8_t drawn;
};
std::ostream& operator<<(std::ostream& os, const FillCase& k) { return os << k.name; }

class BannerFill : public BannerTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(BannerFill, EveryLitPixelGetsTheFirstFillCharacter) {
  SetGlyph('a', kCorners);
  // The attribute is wider than a byte on purpose: of 105h only 05h may reach the cell. The letter
  // covers rows and columns 2 to 9, so its corners are the four cells looked at below.
  DrawBanner(m.pc, "a", GetParam().fill, 2, 2, 0x105);
  for (auto [r, col] : {std::pair{2, 2}, {2, 9}, {9, 2}, {9, 9}}) {
    EXPECT_EQ(CharAt(m.pc, r, col), GetParam().drawn) << r << "," << col;
    EXPECT_EQ(AttrAt(m.pc, r, col), 0x05) << "only the low 8 bits of Attr";
  }
}

INSTANTIATE_TEST_SUITE_P(Banner, BannerFill,
                         ::testing::Values(FillCase{"one", "Q", 'Q'}, FillCase{"two", "QX", 'Q'},
                                           FillCase{"empty_is_full_block", "", 219},
                                           FillCase{"shade", "\xB0", 176}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BannerTest, ACodeWithBit7IsDrawnAsTheCodeWithout) {
  // 'A' (65) is compared with code 193, and so on up to 'Z'. Two new machines for each letter keep
  // the previous letter out of the comparison, and rows 5 to 12 are the eight pixel rows of a
  // letter drawn at row 5.
  for (int c = 'A'; c <= 'Z'; ++c) {
    Machine plain;
    DrawBanner(plain.pc, std::string(1, char(c)), "", 5, 5, 0x05);
    Machine high;
    DrawBanner(high.pc, std::string(1, char(c + 128)), "", 5, 5, 0x05);
    for (int r = 5; r <= 12; ++r) ASSERT_EQ(RowText(high.pc, r), RowText(plain.pc, r)) << char(c);
  }
}

TEST_F(BannerTest, TenCharactersFromColumnOneFillTheWidth) {
  // With every pixel lit, ten letters of eight columns must fill all 80 cells of a row. A gap
  // between letters or a wrong step would leave a blank.
  SetGlyph(1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  DrawBanner(m.pc, std::string(10, '\x01'), "#", 1, 1, 0x05);
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(RowText(m.pc, r), std::string(80, '#')) << r;
  // The row under the letters stays blank, so nothing wrapped round from column 80.
  EXPECT_EQ(RowText(m.pc, 9), std::string(80, ' '));
}

// Where the letters land: the BIOS form on the active page, the direct form
// at the segment and offset it is given; the first page stays as it was.
struct PlaceCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*draw)(Pc& pc);
  int page;
  uint16_t cell;  // of the letter's corners
};
std::ostream& operator<<(std::ostream& os, const PlaceCase& k) { return os << k.name; }

class BannerPlace : public BannerTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(BannerPlace, DrawsWhereItIsTold) {
  const PlaceCase& k = GetParam();
  SetGlyph('a', kCorners);
  k.draw(m.pc);
  // cell_at counts rows and columns from 0, so (0, 0) and (7, 7) are opposite corners of a letter
  // drawn at row 1, column 1.
  EXPECT_EQ(cell_at(m.pc, k.page, 0, 0), k.cell);
  EXPECT_EQ(cell_at(m.pc, k.page, 7, 7), k.cell);
  // 0720h is a blank in attribute 07h. Neither case draws on page 0, so a form that ignored its
  // page or offset would fail here.
  EXPECT_EQ(cell_at(m.pc, 0, 0, 0), 0x0720);
}

INSTANTIATE_TEST_SUITE_P(Banner, BannerPlace,
                         ::testing::Values(PlaceCase{"DrawsOnTheActivePage",
                                                     [](Pc& pc) {
                                                       // The active page is set directly in the BIOS data
                                                       // area, so the drawing has to look it up there.
                                                       pc.set_bda_byte(bda::kActivePage, 2);
                                                       DrawBanner(pc, "a", "*", 1, 1, 0x05);
                                                     },
                                                     2, 0x052A},
                                           PlaceCase{"TheDirectFormWritesWhereItIsTold",
                                                     [](Pc& pc) {
                                                       // Offset 4096 is where page 1 begins in 80-column
                                                       // text mode, which is why the result is read from
                                                       // page 1 although the active page was never changed.
                                                       DrawBannerDirect(pc, kColourSegment, 4096,
                                                                        "a", "*", 1, 1, 0x4E);
                                                     },
                                                     1, 0x4E2A}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BannerTest, TheDirectFormStoresTheSameCellsInTheSameOrderWithoutWaiting) {
  // The BIOS form draws on a machine of its own, so both forms start from the same screen and
  // their logs can be compared store by store.
  Machine bios;
  StoreLog bios_stores(bios.pc);
  DrawBanner(bios.pc, "Hi!", "QX", 4, 13, 0x05);

  StoreLog stores(m.pc);
  bios_set_cursor_position(m.pc, 0, 20, 3);
  // The count of retraces is taken just before the drawing. If it is unchanged afterwards, no
  // retrace began while the direct form was storing.
  uint64_t retraces = m.pc.retrace_starts;
  DrawBannerDirect(m.pc, kColourSegment, 0, "Hi!", "QX", 4, 13, 0x05);
  // Two empty logs would also be equal, so the comparison first makes sure that something was
  // drawn.
  ASSERT_FALSE(stores.empty());
  ASSERT_EQ(stores.size(), bios_stores.size());
  for (size_t i = 0; i < stores.size(); ++i) {
    EXPECT_EQ(stores[i].offset, bios_stores[i].offset) << i;
    EXPECT_EQ(stores[i].cell, bios_stores[i].cell) << i;
  }
  EXPECT_EQ(m.pc.retrace_starts, retraces);
  EXPECT_EQ(CursorRow(m.pc), 21) << "the cursor is not moved";
}

// The font table: at F000:FA6E from the moment the PC exists, and a glyph of
// its own for every printable character.
TEST(FontTest, IsInThePcsMemoryAtTheFontTable) {
  // Nothing is drawn or set up first: the table must be there as soon as the Machine is
  // constructed.
  Machine m;
  for (int code = 0; code < kFontCodes; ++code) {
    std::array<uint8_t, 8> glyph = font_glyph(uint8_t(code));
    for (int g = 0; g < 8; ++g)
      ASSERT_EQ(m.pc.peek(kFontSegment, uint16_t(kFontOffset + 8 * code + g)), glyph[size_t(g)])
          << code << " row " << g;
  }
}

TEST(FontTest, EveryPrintableCharacterHasItsOwnGlyphAndTheBlankNone) {
  std::set<std::array<uint8_t, 8>> seen;
  // Codes 33 to 126 are the printable ASCII characters without the blank, whose glyph has to be
  // empty and is checked after the loop.
  for (int code = 33; code < 127; ++code) {
    std::array<uint8_t, 8> glyph = font_glyph(uint8_t(code));
    EXPECT_NE(glyph, (std::array<uint8_t, 8>{})) << char(code);
    // insert reports false when an equal glyph is already in the set, which catches two characters
    // that look alike.
    EXPECT_TRUE(seen.insert(glyph).second) << char(code) << " looks like another character";
  }
  EXPECT_EQ(font_glyph(' '), (std::array<uint8_t, 8>{}));
  EXPECT_EQ(font_glyph(0), (std::array<uint8_t, 8>{}));
}

TEST(FontTest, LettersAndDigitsKeepTheirRightColumnAndBottomRowClear) {
  // So that neighbouring big letters never touch.
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    std::array<uint8_t, 8> glyph = font_glyph(uint8_t(c));
    // Bit 0 is the rightmost pixel of a row.
    for (int g = 0; g < 8; ++g) EXPECT_EQ(glyph[size_t(g)] & 1, 0) << c << " row " << g;
    EXPECT_EQ(glyph[7], 0) << c;
  }
}

}  // namespace
