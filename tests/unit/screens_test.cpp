// The title and main screens as a person sees them: golden rows of
// characters and of attributes, and the key waits around them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/workflow.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "screen/console.h"
#include "screen_view.h"

namespace {

// The title screen while it waits for a key.
const std::vector<std::string> kTitleText = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║                                                                              ║",
    "║                                                                              ║",
    "║            QQQQQ  QQ   QQ  QQQQQ  QQQQQQ  QQ   QQ QQQQQQQ QQ   QQ            ║",
    "║           QQ   QQ QQ   QQ QQ   QQ QQ   QQ QQ   QQ QQ      QQ   QQ            ║",
    "║           QQ   QQ QQ   QQ QQ   QQ QQ   QQ QQ   QQ QQ       QQ QQ             ║",
    "║           QQ   QQ QQ   QQ QQ   QQ QQQQQQ  QQ   QQ QQQQQQ    QQQ              ║",
    "║           QQ Q QQ QQ   QQ QQ   QQ QQ QQ    QQ QQ  QQ       QQ QQ             ║",
    "║           QQ  QQ  QQ   QQ QQ   QQ QQ  QQ    QQQ   QQ      QQ   QQ            ║",
    "║            QQQ QQ  QQQQQ   QQQQQ  QQ   QQ    Q    QQQQQQQ QQ   QQ            ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "║      ╔════════════════════════════════════════════════════════════════════╗  ║",
    "║      ║                                                                    ║  ║",
    "║      ║                                                                    ║  ║",
    "║      ║                                                                    ║  ║",
    "║      ║                                                                    ║  ║",
    "║      ║                                                                    ║  ║",
    "║      ║                                                                    ║  ║",
    "║      ║                Press any key to continue...                        ║  ║",
    "║      ║                                                                    ║  ║",
    "║      ╚════════════════════════════════════════════════════════════════════╝  ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
};

// y yellow on blue (1Eh), k yellow on black (0Eh), m magenta on black (05h).
const std::vector<std::string> kTitleAttributes = {
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyyymmmmmyymmyyymmyymmmmmyymmmmmmyymmyyymmymmmmmmmymmyyymmyyyyyyyyyyyyy",
    "yyyyyyyyyyyymmyyymmymmyyymmymmyyymmymmyyymmymmyyymmymmyyyyyymmyyymmyyyyyyyyyyyyy",
    "yyyyyyyyyyyymmyyymmymmyyymmymmyyymmymmyyymmymmyyymmymmyyyyyyymmymmyyyyyyyyyyyyyy",
    "yyyyyyyyyyyymmyyymmymmyyymmymmyyymmymmmmmmyymmyyymmymmmmmmyyyymmmyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyymmymymmymmyyymmymmyyymmymmymmyyyymmymmyymmyyyyyyymmymmyyyyyyyyyyyyyy",
    "yyyyyyyyyyyymmyymmyymmyyymmymmyyymmymmyymmyyyymmmyyymmyyyyyymmyyymmyyyyyyyyyyyyy",
    "yyyyyyyyyyyyymmmymmyymmmmmyyymmmmmyymmyyymmyyyymyyyymmmmmmmymmyyymmyyyyyyyyyyyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkmmmmmmmmmmmmmmmmmmmmmmmmmmmmkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyykkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
    "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy",
};

// The main screen as the idle loop finds it.
const std::vector<std::string> kMainText = {
    "╔══════════════════════════════════════════════════════════════════════════════╗",
    "║  F1 (Files)  F2 (Enter Text)  F3 (Number of Users)  F4 (Go)  F10 (Quit)      ║",
    "║                                                                              ║",
    "║                                                                              ║",
    "╚══════════════════════════════════════════════════════════════════════════════╝",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
    "                                                                                ",
};

// m black on magenta (50h), Y yellow on magenta (5Eh), b brown on blue (16h).
const std::vector<std::string> kMainAttributes = {
    "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
    "mmmYYmmmmmmmmmmYYmmmmmmmmmmmmmmmYYmmmmmmmmmmmmmmmmmmmmYYmmmmmmmYYYmmmmmmmmmmmmmm",
    "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
    "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
    "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
};

// Each legend goes with the golden rows of its own screen, since a letter can change its meaning:
// m is 05h here and 50h on the main screen. An attribute missing from the legend comes out of
// AttrView as '?', which no golden row contains, so an unexpected colour fails the comparison
// instead of passing unnoticed.
const std::map<uint8_t, char> kTitleLegend = {{0x1E, 'y'}, {0x0E, 'k'}, {0x05, 'm'}};
const std::map<uint8_t, char> kMainLegend = {{0x50, 'm'}, {0x5E, 'Y'}, {0x16, 'b'}};

// Reads rows 1 to 25 at their full width of 80 cells; entry 0 of the result is screen row 1. The
// strings are UTF-8, in which a frame character takes three bytes: the top frame row is 240 bytes
// long, and a row with a frame only at both ends is 84. They are therefore compared whole and
// cannot be indexed by column.
std::vector<std::string> ScreenText(const Pc& pc) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(ViewRow(pc, r));
  return rows;
}

// Gives one letter per cell, so unlike the text rows these strings are 80 bytes long and byte n is
// column n + 1. That makes the column of a wrong colour easy to find in a failure message.
std::vector<std::string> ScreenAttributes(const Pc& pc, const std::map<uint8_t, char>& legend) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(AttrView(pc, r, legend));
  return rows;
}

// Compares all 25 rows, characters and colours apart, so a failure tells whether the glyphs or the
// attributes differ. Both golden vectors must hold at least 25 entries, because they are indexed
// without a bounds check.
void ExpectScreen(const Pc& pc, const std::vector<std::string>& text,
                  const std::vector<std::string>& attributes,
                  const std::map<uint8_t, char>& legend) {
  std::vector<std::string> shown = ScreenText(pc);
  std::vector<std::string> colours = ScreenAttributes(pc, legend);
  // The index counts from 0 and the screen from 1, hence r + 1 in the messages. EXPECT_EQ rather
  // than ASSERT_EQ lets the loop go on after a mismatch, so one run reports every differing row.
  for (size_t r = 0; r < 25; ++r) {
    EXPECT_EQ(shown[r], text[r]) << "row " << r + 1;
    EXPECT_EQ(colours[r], attributes[r]) << "attributes of row " << r + 1;
  }
}

// GoogleTest builds a new fixture for each test, so no screen contents or waiting keys carry over
// from one test to the next. The order of the members matters: the console is built on the
// machine's pc and the app on the console, and they are destroyed in the reverse order.
struct ScreensTest : ::testing::Test {
  Machine m;
  Console c{m.pc};
  App app{c};
};

TEST_F(ScreensTest, TheTitleScreenShowsTheNameInBigLettersAndWaits) {
  // No key is supplied, so the wait ends in HeadlessIdle instead of a return; a ShowTitleScreen
  // that returned by itself would fail here. The machine belongs to the fixture and outlives the
  // exception, which leaves the screen to be examined as it stood during the wait.
  EXPECT_THROW(ShowTitleScreen(app), HeadlessIdle) << "it waits for a key";
  ExpectScreen(m.pc, kTitleText, kTitleAttributes, kTitleLegend);
  EXPECT_FALSE(CursorShown(m.pc));
}

TEST_F(ScreensTest, TheTitleScreenEndsOnAnyKeyAndDiscardsIt) {
  // A plain character, a function key and a function key with Alt stand for the different kinds of
  // key that must end the wait.
  for (KeyPress k : {press_for_char('q'), function_key(10), function_key(5, bda::kAlt)}) {
    // Each key gets its own machine, console and app in place of the fixture's, so the screen
    // drawn for one key cannot satisfy the check for the next.
    Machine one;
    Console console(one.pc);
    App a(console);
    one.host.press(k);
    // Returning at all is part of the test: if the key did not end the wait, HeadlessIdle would
    // escape from here and fail the test.
    ShowTitleScreen(a);
    // The key that ends the title must not stay behind, where the main screen would take it as a
    // command; F10, for one, is its Quit key.
    EXPECT_TRUE(keyboard_empty(one.pc)) << k;
    // The title is still complete after the return: ShowTitleScreen does not clear it on the way
    // out.
    ExpectScreen(one.pc, kTitleText, kTitleAttributes, kTitleLegend);
  }
}

TEST_F(ScreensTest, AKeyTypedWhileTheTitleIsDrawnEndsTheWaitAtOnce) {
  // The delay is in nanoseconds. The key has to arrive while drawing is under way, not before the
  // call as in the test above, to show that a key typed ahead is kept for the wait.
  m.host.press_after(1'000'000, {press_for_char('a')});  // 1 ms in: the outer window
  ShowTitleScreen(app);
  EXPECT_TRUE(keyboard_empty(m.pc));
  // Two windows with six poll points each give 12. The count is exact, so a single poll in the
  // final wait would make it 13 and fail; a change to how often the window drawing polls changes
  // this number too.
  EXPECT_EQ(m.host.idle_polls, 12u) << "the six poll points of each window; none in the wait";
  ExpectScreen(m.pc, kTitleText, kTitleAttributes, kTitleLegend);
}

TEST_F(ScreensTest, TheTitleWindowsWaitForTheRetraceAtEveryCell) {
  // The exception comes only once both windows are drawn, so the retrace count read next covers
  // all their cells. The bound is 80 * 25 + 70 * 10 = 2700, and it is a lower one because retraces
  // may also pass outside the cell writes. If the inner window stopped waiting, its 700 would be
  // missing from the count.
  EXPECT_THROW(ShowTitleScreen(app), HeadlessIdle);
  // Two windows of 80 x 25 and 70 x 10 cells, each cell stored in a retrace.
  EXPECT_GE(m.pc.retrace_starts, 2000u + 700u);
}

TEST_F(ScreensTest, TheMainScreenShowsTheKeyBandOverTheWorkArea) {
  // The space is for the title screen. Without it the program would stop in the title's wait, the
  // same exception would be thrown, and the comparison below would find the title instead of the
  // main screen.
  m.host.type(" ");
  // This runs the program from its entry point on the bare machine, so the fixture's own console
  // and app take no part. With the space used up, the next wait for a key is the main screen's
  // idle loop, and that is where the exception comes from.
  EXPECT_THROW(RunQuorvex(m.pc), HeadlessIdle) << "the idle loop spins on";
  ExpectScreen(m.pc, kMainText, kMainAttributes, kMainLegend);
  EXPECT_FALSE(CursorShown(m.pc));
}

TEST_F(ScreensTest, TheMainScreenLeavesTheConsoleBlackOnMagentaOnTheNextRow) {
  // Called directly, without the title before it; it returns without waiting for a key, so none is
  // supplied.
  ShowMainScreen(app);
  // Printing through the same console that the app was built on shows the position and colour that
  // ShowMainScreen left behind for whatever prints next.
  PrintText(c, "ok");
  // The text starts at column 1 of row 3, just below the key labels, and so replaces the left
  // frame character there.
  EXPECT_EQ(CellsText(m.pc, 3, 1, 2), "ok");
  // The key names on the row above are yellow on magenta, 5Eh. The check fails if that colour, or
  // the work area's 16h, were still in force when the text was printed.
  EXPECT_EQ(AttrAt(m.pc, 3, 1), 0x50);
}

}  // namespace
