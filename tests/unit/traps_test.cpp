// Function-key traps: marking, collection, the dispatch list and nesting.
#include <gtest/gtest.h>

#include <string>

#include "pc/key_map.h"
#include "screen/console.h"
#include "screen_snapshot.h"

namespace {

// The order of m and c matters: members are built in the order declared, and c is built from m.pc.
struct TrapsTest : ::testing::Test {
  TrapsTest() { m.host.idle_threshold = 1 << 30; }  // polls here drive no script
  Machine m;
  Console c{m.pc};
  std::string log;

  void Press(int key, uint8_t shifts = 0) { m.pc.keyboard_interrupt(function_key(key, shifts)); }
  // Binding a handler and enabling the trap are separate steps; a key can be enabled with no
  // handler bound.
  void Bind(int key, Handler h) {
    OnFunctionKey(c, key, std::move(h));
    EnableFunctionKey(c, key);
  }
  void BindLogging(int key) {
    Bind(key, [this, key] { log += 'F' + std::to_string(key) + ' '; });
  }
  // One pass of an idle loop: bind again, enable again, poll.
  void Pass(std::initializer_list<int> keys) {
    for (int k : keys) BindLogging(k);
    PollEvents(c);
  }
};

TEST_F(TrapsTest, APressOfAnEnabledKeyIsTakenOutOfTheKeystrokes) {
  BindLogging(1);
  Press(1);
  Press(1, bda::kCtrl | bda::kAlt);
  EXPECT_EQ(ReadKey(c), "");
  PollEvents(c);
  EXPECT_EQ(log, "F1 ");
}

TEST_F(TrapsTest, AKeyWhoseTrapIsOffIsAnOrdinaryKeystroke) {
  BindLogging(1);
  Press(2);
  // The length is given because the string starts with a zero byte, which would otherwise end it
  // at once. 0x3C is the scan code of F2.
  EXPECT_EQ(ReadKey(c), std::string("\0\x3C", 2));
  PollEvents(c);
  EXPECT_EQ(log, "");
}

TEST_F(TrapsTest, TwoPressesBeforeACollectionRunOnce) {
  BindLogging(4);
  Press(4);
  Press(4);
  for (int i = 0; i < 5; ++i) Pass({4});
  EXPECT_EQ(log, "F4 ");
}

TEST_F(TrapsTest, APressDuringItsOwnHandlerRunsOnceAfterIt) {
  int runs = 0;
  Bind(1, [&] {
    // Only the first run presses the key again; otherwise each run would cause another and the
    // count would not settle at 2.
    if (++runs == 1) {
      Press(1);
      PollEvents(c);  // held: not run here
      EXPECT_EQ(runs, 1);
    }
  });
  Press(1);
  for (int i = 0; i < 6; ++i) {
    OnFunctionKey(c, 1, c.traps[1].handler);  // the idle loop binds again
    EnableFunctionKey(c, 1);
    PollEvents(c);
  }
  EXPECT_EQ(runs, 2);
}

TEST_F(TrapsTest, AnotherKeysHandlerRunsNestedAtAPollPointInsideAHandler) {
  Bind(3, [&] { log += "F3 "; });
  Bind(1, [&] {
    log += "F1-start ";
    Press(3);
    PollEvents(c);
    log += "F1-end ";
  });
  Press(1);
  PollEvents(c);
  EXPECT_EQ(log, "F1-start F3 F1-end ");
}

// The first poll collects all three presses, so the order they were pressed in, 10, 4, 1, is lost
// and they run as 1, 4, 10. F2 is bound but not pressed and stays out of the log.
TEST_F(TrapsTest, KeysCollectedTogetherRunInAscendingOrderOnePerPollPoint) {
  for (int k : {1, 2, 4, 10}) BindLogging(k);
  Press(10);
  Press(4);
  Press(1);
  PollEvents(c);
  EXPECT_EQ(log, "F1 ");
  PollEvents(c);
  EXPECT_EQ(log, "F1 F4 ");
  PollEvents(c);
  EXPECT_EQ(log, "F1 F4 F10 ");
}

// Collecting after each press puts F3 on the list before F1, and a later collection adds behind
// what is already listed.
TEST_F(TrapsTest, KeysCollectedOneByOneRunInTheOrderPressed) {
  for (int k : {1, 3}) BindLogging(k);
  Press(3);
  CollectFunctionKeys(c);
  Press(1);
  CollectFunctionKeys(c);
  PollEvents(c);
  PollEvents(c);
  EXPECT_EQ(log, "F3 F1 ");
}

TEST_F(TrapsTest, BindingAListedKeyDoesNotListItAgain) {
  BindLogging(3);
  Press(3);
  CollectFunctionKeys(c);
  for (int i = 0; i < 4; ++i) Pass({3});
  EXPECT_EQ(log, "F3 ");
}

// A poll that finds no handler must keep the press instead of dropping it. The last poll checks
// that it is used up after one run.
TEST_F(TrapsTest, APressCollectedWithoutAHandlerRunsOnceOneIsBound) {
  EnableFunctionKey(c, 2);
  Press(2);
  PollEvents(c);
  EXPECT_EQ(log, "");
  BindLogging(2);
  PollEvents(c);
  PollEvents(c);
  EXPECT_EQ(log, "F2 ");
}

// The press comes before the program starts ending, so even a key already waiting must not run its
// handler.
TEST_F(TrapsTest, NoHandlerStartsOnceTheProgramIsEnding) {
  BindLogging(1);
  Press(1);
  c.ending = true;
  PollEvents(c);
  EXPECT_EQ(log, "");
}

}  // namespace
