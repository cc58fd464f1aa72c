// Direct video output: attributes, string and attribute stores, the wipe,
// adapters, pages and retrace waits.
#include "screen/video.h"

#include <gtest/gtest.h>

#include "screen/console.h"
#include "screen_snapshot.h"

namespace {

// Pins the packing: the low four bits of fg stay in place, bit 4 of fg becomes 0x80, and bg fills
// the high digit. So 30 on 1 is 0x80 + 0x10 + 0x0E = 0x9E, a bg above 7 sets the same 0x80 (13
// gives 0xD7), and fg 32 wraps to 0.
TEST(MakeAttributeTest, ColourPairs) {
  // clang-format off
  struct Case { int16_t fg, bg, attr; } cases[] = {
      {14, 1, 0x1E}, {6, 1, 0x16}, {0, 5, 0x50}, {7, 0, 0x07}, {8, 0, 0x08}, {5, 0, 0x05},
      {7, 13, 0xD7}, {30, 1, 0x9E}, {3, 12, 0xC3}, {32, 0, 0x00}};
  // clang-format on
  for (auto [fg, bg, attr] : cases) {
    // No expected value is -1, so a call that leaves the output unset fails.
    int16_t got = -1;
    MakeAttribute(fg, bg, got);
    EXPECT_EQ(got, attr) << fg << "," << bg;
  }
}

// A run of cells stores exactly what one store per cell would: with the
// store log on and off, at the end of a page and where the offset wraps.
TEST(CellRunTest, StoresWhatOneStorePerCellWould) {
  // The last two bytes are above 0x7F: sign-extended, 0xB0 would become 0xFFB0 and overwrite the
  // attribute half of the cell.
  const uint8_t text[] = {'F', 'i', 'l', 'e', ' ', 0xB0, 0xDB};
  // Seven cells take 14 bytes. From 3990 they run past 4000, the end of the 80x25 text; from
  // 0xFFFC the third cell lands at offset 0.
  for (uint16_t offset : {uint16_t(0), uint16_t(3990), uint16_t(0xFFFC)})
    for (bool logged : {false, true}) {
      Machine run, single;
      std::vector<CellStore> run_stores, single_stores;
      // Without logging both vectors stay empty, so the size check compares 0 with 0 and only
      // memory and activity are tested.
      if (logged) {
        run.pc.store_log = &run_stores;
        single.pc.store_log = &single_stores;
      }
      run.pc.pokew_cells(0xB800, offset, 0x1E, text, sizeof text);
      for (size_t i = 0; i < sizeof text; ++i)
        single.pc.pokew(0xB800, uint16_t(offset + 2 * i), uint16_t(0x1E00 | text[i]));
      EXPECT_EQ(run.pc.memory, single.pc.memory) << offset;
      EXPECT_EQ(run.pc.activity, single.pc.activity) << offset;
      // Fatal on purpose, because the loop below indexes both vectors up to the size of one.
      ASSERT_EQ(run_stores.size(), single_stores.size()) << offset;
      for (size_t i = 0; i < run_stores.size(); ++i) {
        EXPECT_EQ(run_stores[i].offset, single_stores[i].offset);
        EXPECT_EQ(run_stores[i].cell, single_stores[i].cell);
      }
    }
}

// Each test gets a fresh Machine. Retrace waits are measured as the difference of two starts()
// readings, never as an absolute count.
struct VideoTest : ::testing::Test {
  Machine m;
  uint64_t starts() const { return m.pc.retrace_starts; }
};

TEST_F(VideoTest, PrintAtWrapsToTheNextRowWithoutClipping) {
  PrintAt(m.pc, "abcde", 1, 78, 0x1E, 0, 1);
  EXPECT_EQ(CellsText(m.pc, 1, 78, 80), "abc");
  EXPECT_EQ(CellsText(m.pc, 2, 1, 2), "de");
  EXPECT_EQ(AttrAt(m.pc, 2, 2), 0x1E);
  // The cell after the last character keeps the attribute of the blank page.
  EXPECT_EQ(AttrAt(m.pc, 2, 3), 0x07);
}

TEST_F(VideoTest, PrintAtEmptyStoresNothing) {
  StoreLog stores(m.pc);
  PrintAt(m.pc, "", 5, 5, 0x1E, 0, 0);
  EXPECT_TRUE(stores.empty());
}

// PrintAt tests the whole word of NoWait, so 256 suppresses the waits here although
// PaintAttributes would wait.
TEST_F(VideoTest, PrintAtWaitsForOneRetraceStartPerCellUnlessNoWait) {
  struct Case {
    int16_t no_wait;
    uint64_t starts;
  } cases[] = {{0, 4}, {1, 0}, {256, 0}};
  for (auto [no_wait, expected] : cases) {
    uint64_t before = starts();
    PrintAt(m.pc, "abcd", 3, 1, 0x07, 0, no_wait);
    EXPECT_EQ(starts() - before, expected) << "NoWait " << no_wait;
  }
}

TEST_F(VideoTest, PaintAttributesLooksOnlyAtTheLowByteOfNoWait) {
  uint64_t before = starts();
  PaintAttributes(m.pc, 1, 1, 1, 3, 0x70, 0, 256);
  EXPECT_EQ(starts() - before, 3u) << "256 has a zero low byte: it waits";
  before = starts();
  PaintAttributes(m.pc, 1, 1, 1, 3, 0x70, 0, 1);
  EXPECT_EQ(starts() - before, 0u);
}

TEST_F(VideoTest, PaintAttributesOnOneCellKeepsItsCharacter) {
  PrintAt(m.pc, "xyz", 10, 20, 0x07, 0, 1);
  PaintAttributes(m.pc, 10, 21, 10, 21, 0x4E, 0, 1);
  EXPECT_EQ(CellsText(m.pc, 10, 20, 22), "xyz");
  // Two hex digits per cell for columns 19 to 23. Both corners are inclusive, so equal corners
  // recolour exactly one cell.
  EXPECT_EQ(AttrRow(m.pc, 10, 19, 23), "07074E0707");
}

TEST_F(VideoTest, PaintAttributesCoversTheRectangleRowByRow) {
  PaintAttributes(m.pc, 2, 3, 4, 5, 0x08, 0, 1);
  for (int r = 1; r <= 5; ++r)
    EXPECT_EQ(AttrRow(m.pc, r, 1, 6), r >= 2 && r <= 4 ? "070708080807" : "070707070707") << r;
}

TEST_F(VideoTest, PagesMoveTheStoresOnAColourAdapter) {
  PrintAt(m.pc, "P", 1, 1, 0x07, 1, 1);
  PaintAttributes(m.pc, 1, 2, 1, 2, 0x30, 2, 1);
  // cell_at counts rows and columns from 0, unlike PrintAt: row 1, column 1 is cell 0,0.
  EXPECT_EQ(cell_at(m.pc, 1, 0, 0), 0x0750);
  EXPECT_EQ(cell_at(m.pc, 0, 0, 0), 0x0720);
  EXPECT_EQ(cell_at(m.pc, 2, 0, 1) >> 8, 0x30);
}

TEST(MonoVideoTest, MonochromeStoresAtB000IgnoringPageAndNeverWaiting) {
  HeadlessHost host;
  Pc pc(host, Adapter::Monochrome);
  PrintAt(pc, "mono", 1, 1, 0x07, 3, 0);
  PaintAttributes(pc, 1, 1, 1, 2, 0x70, 3, 0);
  EXPECT_EQ(pc.retrace_starts, 0u);
  // The character 'm' (0x6D) from PrintAt under the 0x70 painted over the first two cells; offset
  // 6 is the fourth cell, which keeps 0x07.
  EXPECT_EQ(pc.peekw(kMonoSegment, 0), 0x706D);
  EXPECT_EQ(pc.peekw(kMonoSegment, 6), 0x076F);
  EXPECT_EQ(pc.peekw(kColourSegment, 3 * 4096), 0) << "colour memory untouched";
}

TEST_F(VideoTest, WipeBlanksEveryCellInItsColumnOrderAtFourRetracesEach) {
  Console c(m.pc);
  // Rows are filled with 'B' to 'Z', so no cell is blank before the wipe.
  for (int r = 1; r <= 25; ++r)
    PrintAt(m.pc, std::string(80, char('A' + r)), int16_t(r), 1, 0x1E, 0, 1);
  Locate(c, 12, 34);
  // Attached after the fill, so the log holds the wipe's stores alone.
  StoreLog stores(m.pc);
  uint64_t before = starts();
  WipeScreen(m.pc, 0x07);
  EXPECT_EQ(starts() - before, 4u * 2000);
  ASSERT_EQ(stores.size(), 2000u);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(RowText(m.pc, r), std::string(80, ' '));
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(AttrAt(m.pc, r, col), 0x07) << r << "," << col;
  }
  EXPECT_EQ(CursorRow(m.pc), 12);
  EXPECT_EQ(CursorColumn(m.pc), 34);
  // Columns of the passes, counted from 1: 1, 8, 2, 7, 3, 6, 4, 5 of each group.
  const int pass_column[] = {1, 8, 2, 7, 3, 6, 4, 5};
  // A pass stores one column of each group of eight: 10 groups in 25 rows make 250 stores. The
  // next store is 8 cells, or 16 bytes, further on. Pass 1 takes column 8 and ends at 2 * (1920 +
  // 72 + 7) = 3998, the last cell of the page.
  for (int pass = 0; pass < 8; ++pass) {
    const CellStore& first = stores[size_t(pass) * 250];
    const CellStore& second = stores[size_t(pass) * 250 + 1];
    const CellStore& last = stores[size_t(pass) * 250 + 249];
    EXPECT_EQ(first.offset, 2 * (pass_column[pass] - 1)) << pass;
    EXPECT_EQ(second.offset, first.offset + 16) << pass;
    EXPECT_EQ(last.offset, 2 * (24 * 80 + 72 + pass_column[pass] - 1)) << pass;
    EXPECT_EQ(first.cell, 0x0720);
  }
}

TEST_F(VideoTest, ReplaceAttributeSwapsOnlyMatchingAttributes) {
  PrintAt(m.pc, "ab", 1, 1, 0x1E, 0, 1);
  ReplaceAttribute(m.pc, 0x1E, 0x4F);
  // The third cell has 0x07, which does not match 0x1E, and must survive.
  EXPECT_EQ(AttrRow(m.pc, 1, 1, 3), "4F4F07");
  EXPECT_EQ(CellsText(m.pc, 1, 1, 2), "ab");
}

}  // namespace
