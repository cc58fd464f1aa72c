// Single keys, the bell and the date through the console, and the keyboard
// BIOS underneath it.
#include <gtest/gtest.h>

#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "screen/console.h"
#include "screen_snapshot.h"

namespace {

// On a PC keyboard Ctrl with Scroll Lock is the Break key.
const KeyPress kCtrlBreak{scan::ScrollLock, bda::kCtrl, 0};

// The console is built on m.pc, so m has to be declared first. Press puts a key into the BIOS
// buffer at once, while m.host holds keys until the program waits for them.
struct KeysTest : ::testing::Test {
  Machine m;
  Console c{m.pc};
  // Puts presses straight through the keyboard interrupt.
  void Press(const KeyPress& k) { m.pc.keyboard_interrupt(k); }
};

TEST_F(KeysTest, ReadKeyAnswersAtOnceWithWhatIsWaiting) {
  EXPECT_EQ(ReadKey(c), "");
  Press(press_for_char('a'));
  Press(function_key(5));
  Press({scan::Left, 0, 0});
  EXPECT_EQ(ReadKey(c), "a");
  // Keys without a character come as a zero byte and the scan code. The length 2 is needed because
  // a plain literal would end at the zero.
  EXPECT_EQ(ReadKey(c), std::string("\0\x3F", 2));
  EXPECT_EQ(ReadKey(c), std::string("\0\x4B", 2));
  EXPECT_EQ(ReadKey(c), "");
}

// The keystroke is taken out of the buffer as well as skipped, or it would stay there for the next
// read.
TEST_F(KeysTest, ReadKeySkipsTheBreakKeystroke) {
  Press(kCtrlBreak);
  EXPECT_EQ(ReadKey(c), "");
  EXPECT_TRUE(keyboard_empty(m.pc));
}

// The letter goes in first so that a wrongly detected break would be seen to wipe it out.
TEST_F(KeysTest, CtrlNumLockIsNoBreakAndGivesNoKeystroke) {
  Press(press_for_char('a'));
  Press({scan::NumLock, bda::kCtrl, 0});
  EXPECT_EQ(ReadKey(c), "a") << "the buffer was not emptied as a break would";
  EXPECT_TRUE(keyboard_empty(m.pc));
}

TEST_F(KeysTest, CtrlCOutsideALineInputIsAnOrdinaryCharacter) {
  Press(press_for_char(3));
  EXPECT_EQ(ReadKey(c), "\x03");
}

// Uses the host queue, because WaitKey has to go on waiting after the break until the second press
// arrives.
TEST_F(KeysTest, WaitKeyIgnoresCtrlBreakAndEndsOnTheNextKey) {
  m.host.press(kCtrlBreak);
  m.host.type("q");
  WaitKey(c);
  EXPECT_TRUE(m.host.batches.empty()) << "both presses were needed";
  EXPECT_TRUE(keyboard_empty(m.pc));
}

// A word holds the scan code in its high byte and the character in its low byte: 'a' is 1Eh and
// 61h, and Alt-A keeps 1Eh with character 0. A character composed on the keypad has scan code 0.
TEST_F(KeysTest, TranslationTableGivesThePcWords) {
  // clang-format off
  struct Case { KeyPress press; uint16_t word; } cases[] = {
      {press_for_char('a'), 0x1E61},
      {press_for_char('A'), 0x1E41},
      {press_for_char(1), 0x1E01},          // Ctrl-A
      {{scan::A, bda::kAlt, 0}, 0x1E00},     // Alt-A
      {press_for_char('!'), 0x0221},
      {press_for_char('\r'), 0x1C0D},
      {press_for_char(0x7F), 0x0E7F},       // Ctrl-Backspace
      {function_key(1), 0x3B00},
      {function_key(1, bda::kLeftShift), 0x5400},
      {function_key(10, bda::kCtrl), 0x6700},
      {function_key(10, bda::kAlt), 0x7100},
      {function_key(12), 0x8600},
      {{scan::Tab, bda::kLeftShift, 0}, 0x0F00},
      {{scan::Left, bda::kCtrl, 0}, 0x7300},
      {{scan::Right, bda::kCtrl, 0}, 0x7400},
      {{scan::End, bda::kCtrl, 0}, 0x7500},
      {{scan::Home, bda::kCtrl, 0}, 0x7700},
      {{scan::PgDn, bda::kCtrl, 0}, 0x7600},
      {{scan::Del, 0, 0}, 0x5300},
      {{0, 0, 0x82}, 0x0082},               // a character composed on the keypad
  };
  // clang-format on
  for (auto [press, word] : cases) {
    auto got = translate_key(press);
    ASSERT_TRUE(got) << press;
    EXPECT_EQ(*got, word) << press;
  }
  // A shift key alone changes state and yields no word.
  EXPECT_FALSE(translate_key({scan::LeftShift, 0, 0}));
}

TEST_F(KeysTest, InsFlipsTheInsertBit) {
  EXPECT_FALSE(m.pc.insert_on());
  Press({scan::Ins, 0, 0});
  EXPECT_TRUE(m.pc.insert_on());
  Press({scan::Ins, 0, 0});
  EXPECT_FALSE(m.pc.insert_on());
  // Ins also leaves a keystroke in the buffer each time, besides flipping the bit.
  EXPECT_EQ(ReadKey(c), std::string("\0\x52", 2));
}

TEST_F(KeysTest, AFullBufferBeepsAndDropsTheKey) {
  // The BIOS buffer has 16 places and keeps one free to tell full from empty, so the sixteenth key
  // is the one refused. The older fifteen stay intact.
  for (int i = 0; i < 15; ++i) Press(press_for_char('a'));
  EXPECT_EQ(m.pc.bells, 0u);
  Press(press_for_char('b'));
  EXPECT_EQ(m.pc.bells, 1u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ReadKey(c), "a");
  EXPECT_EQ(ReadKey(c), "");
}

TEST_F(KeysTest, BeepSoundsWithoutMovingTheCursor) {
  Locate(c, 4, 9);
  Beep(c);
  EXPECT_EQ(m.pc.bells, 1u);
  EXPECT_EQ(CursorRow(m.pc), 4);
  EXPECT_EQ(CursorColumn(m.pc), 9);
}

// The year is cut to its last four digits and filled with zeros: 12345 gives 2345 and 987 gives
// 0987.
TEST_F(KeysTest, DateTextIsMonthDayYearWithLeadingZeros) {
  // clang-format off
  struct Case { Date d; const char* text; } cases[] = {
      {{1991, 7, 4}, "07-04-1991"}, {{2026, 12, 22}, "12-22-2026"}, {{2000, 1, 1}, "01-01-2000"},
      {{987, 10, 9}, "10-09-0987"}, {{12345, 11, 30}, "11-30-2345"}};
  // clang-format on
  for (auto [d, text] : cases) {
    m.host.date = d;
    EXPECT_EQ(DateText(c), text);
  }
}

// The fixture's Console is what turns the check off, so the test needs no action of its own.
TEST_F(KeysTest, CtrlCCheckingIsOffWhileTheConsoleRuns) { EXPECT_FALSE(m.pc.ctrl_c_check); }

}  // namespace
