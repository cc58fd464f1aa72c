/*
 * Runs AskUserCount on a headless machine and reads back the stored count, the screen cells, the
 * attributes and the cursor. The keys have to be queued on the host before the call, because an
 * input that runs out of them ends in HeadlessIdle. The fixture sets the screen and colour the
 * prompt is entered with, and the expected attributes 0x17 and 0x11 depend on that.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/workflow.h"
#include "pc/key_map.h"
#include "pc/video_bios.h"
#include "tests/unit/screen_snapshot.h"

namespace {

// F3 entered from the main loop: light grey on blue over a blue work area.
struct UserCountTest : ::testing::Test {
  Machine m;
  // Members are built in the order of declaration: the console needs the machine and the app needs
  // the console.
  Console c{m.pc};
  App app{c};

  void SetUp() override {
    // A count of 0 lines clears the whole area. These corners count from 0, while the text helpers
    // count rows and columns from 1.
    bios_scroll_up(m.pc, 0, 0x11, 0, 0, 24, 79);
    SetColor(c, 7, 1);
  }
  std::string Trimmed(int row) {
    std::string s = RowText(m.pc, row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

struct CountCase {
  std::string typed;
  int16_t count;
};

std::ostream& operator<<(std::ostream& os, const CountCase& k) {
  return os << '"' << k.typed << "\" -> " << k.count;
}

struct CountAnswers : UserCountTest, ::testing::WithParamInterface<CountCase> {};

TEST_P(CountAnswers, StoredAsTypedAndThePromptWiped) {
  // No case expects 99, so the 0 for an empty answer proves that a value was stored.
  app.state.UserCount = 99;
  m.host.type(GetParam().typed + "\r");
  AskUserCount(app);
  EXPECT_EQ(app.state.UserCount, GetParam().count);
  EXPECT_EQ(CellsText(m.pc, 8, 25, 62), std::string(38, ' '));
  EXPECT_EQ(AttrRow(m.pc, 8, 25, 62), AttrRow(m.pc, 7, 25, 62));  // blue on blue
  EXPECT_EQ(AttrAt(m.pc, 8, 25), 0x11);
  EXPECT_EQ(Trimmed(9), "");
  EXPECT_EQ(CursorRow(m.pc), 9);
  EXPECT_EQ(CursorColumn(m.pc), 1);
  EXPECT_EQ(c.attribute, 0x17);  // light grey on blue again
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, CountAnswers,
                         ::testing::Values(CountCase{"3", 3}, CountCase{"", 0},
                                           CountCase{"0", 0}, CountCase{"-5", -5},
                                           CountCase{"32767", 32767},
                                           CountCase{"-32768", -32768}));
// clang-format on

TEST_F(UserCountTest, PromptAndEchoOnRow8) {
  m.host.type("12");
  EXPECT_THROW(AskUserCount(app), HeadlessIdle);  // still waiting for Enter
  EXPECT_EQ(CellsText(m.pc, 8, 25, 55), "How many users do you have ? 12");
  std::string grey_on_blue;
  for (int i = 0; i < 31; ++i) grey_on_blue += "17";
  EXPECT_EQ(AttrRow(m.pc, 8, 25, 55), grey_on_blue);
  EXPECT_EQ(CursorColumn(m.pc), 56);
  EXPECT_TRUE(CursorShown(m.pc));
}

TEST_F(UserCountTest, RefusedEntryKeepsTheOldCountAndLeavesTheRedoLines) {
  app.state.UserCount = 7;
  m.host.type("32768");
  EXPECT_THROW(AskUserCount(app), HeadlessIdle);
  EXPECT_EQ(app.state.UserCount, 7);

  // The exception left the first input unfinished, so the retry runs on a second machine, which
  // needs the same preparation as in SetUp.
  Machine fresh;
  Console c2(fresh.pc);
  App app2(c2);
  bios_scroll_up(fresh.pc, 0, 0x11, 0, 0, 24, 79);
  SetColor(c2, 7, 1);
  fresh.host.type("abc\r4\r");
  AskUserCount(app2);
  EXPECT_EQ(app2.state.UserCount, 4);
  EXPECT_EQ(CellsText(fresh.pc, 8, 25, 62), std::string(38, ' '));
  // The wipe covers row 8 alone, so the message and the second question mark with its answer stay
  // below it.
  EXPECT_EQ(RowText(fresh.pc, 10).substr(0, 15), "Redo from start");
  EXPECT_EQ(RowText(fresh.pc, 11).substr(0, 3), "? 4");
}

TEST_F(UserCountTest, LongEntryStaysVisibleBeyondColumn62) {
  // The prompt fills columns 25 to 53, so these 13 digits take columns 54 to 66. The wipe ends at
  // column 62 and leaves the last four, 0012.
  m.host.type("0000000000012\r");
  AskUserCount(app);
  EXPECT_EQ(app.state.UserCount, 12);
  EXPECT_EQ(CellsText(m.pc, 8, 25, 62), std::string(38, ' '));
  EXPECT_EQ(CellsText(m.pc, 8, 63, 67), "0012 ");
}

// The only poll point is on entry: a pending key runs before the prompt is
// shown; a key pressed during the input does not run before F3 returns.
TEST_F(UserCountTest, PollsOnEntryOnly) {
  std::string seen;
  int runs = 0;
  OnFunctionKey(c, 1, [&] {
    ++runs;
    seen = CellsText(m.pc, 8, 25, 51);
  });
  EnableFunctionKey(c, 1);
  m.pc.keyboard_interrupt(function_key(1));
  m.host.type("2");
  m.host.function(1);
  m.host.type("\r");
  AskUserCount(app);
  // The second press is still pending here; the explicit poll below runs it.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen, std::string(27, ' '));
  EXPECT_EQ(app.state.UserCount, 2);
  PollEvents(c);
  EXPECT_EQ(runs, 2);
}

}  // namespace
