// The whole program on the headless machine: start-up, the idle loop, F10,
// and the fatal report.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/workflow.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "screen/console.h"
#include "screen_snapshot.h"

namespace {

// Runs `program` on the console and returns the exit status, or -1 when the
// script ran out while the program still waited.
int RunBody(Machine& m, const std::function<void(Console&)>& program) {
  try {
    return RunConsoleProgram(m.pc, program);
  } catch (const HeadlessIdle&) {
    return -1;
  }
}

int RunProgram(Machine& m) {
  try {
    return RunQuorvex(m.pc);
  } catch (const HeadlessIdle&) {
    return -1;
  }
}

TEST(ProgramTest, F10FromTheIdleLoopWipesToLightGreyOnBlackAndEndsWithZero) {
  Machine m;
  m.host.type(" ");  // past the title screen
  m.host.function(10);
  EXPECT_EQ(RunProgram(m), 0);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(RowText(m.pc, r), std::string(80, ' ')) << r;
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(AttrAt(m.pc, r, col), 0x07) << r << "," << col;
  }
  EXPECT_TRUE(m.pc.ctrl_c_check) << "Ctrl-C checking is restored";
  EXPECT_FALSE(m.pc.keyboard_hook) << "the keyboard hook is removed";
}

TEST(ProgramTest, TheIdleLoopSpinsWithoutTakingOrdinaryKeys) {
  Machine m;
  m.host.type(" ");
  m.host.type("x");
  EXPECT_EQ(RunProgram(m), -1);
  EXPECT_GT(m.host.idle_polls, 10u);
  EXPECT_FALSE(keyboard_empty(m.pc)) << "x waits in the buffer for the next prompt";
}

TEST(ProgramTest, ABoundHandlerRunsAtTheLoopsPollPointWithLightGreyOnBlue) {
  Machine m;
  int runs = 0;
  int attribute = -1;
  m.host.function(7);  // F7 is bound by this test's own loop
  EXPECT_EQ(RunBody(m, [&](Console& c) {
    for (int pass = 0; pass < 1000; ++pass) {
      SetColor(c, 7, 1);
      OnFunctionKey(c, 7, [&] { ++runs; attribute = c.attribute; EndProgram(c); });
      EnableFunctionKey(c, 7);
      PollEvents(c);
    }
  }), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(attribute, 0x17);
}

TEST(ProgramTest, AFunctionKeyOnTheTitleScreenOnlyEndsTheWait) {
  Machine m;
  m.host.function(10);  // no trap is armed yet: it only ends the title's wait
  EXPECT_EQ(RunProgram(m), -1);
  EXPECT_TRUE(keyboard_empty(m.pc));
}

struct ReportCase {
  int number;
  const char* message;
  int status;
};

class FatalReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FatalReportTest, ShowsTheErrorLineAnEmptyRowAndTheKeyRequest) {
  Machine m;
  m.host.type("k");
  ReportCase rc = GetParam();
  int status = RunBody(m, [&](Console& c) {
    SetColor(c, 7, 1);
    Locate(c, 10, 20);
    PrintText(c, "File 2.bbs is ready!");
    RaiseError(rc.number);
  });
  EXPECT_EQ(status, rc.status);
  std::string line = RowText(m.pc, 11);
  std::string expected = std::string(rc.message) + " in module QUORVEX  at address ";
  EXPECT_EQ(line.substr(0, expected.size()), expected);
  std::string address = line.substr(expected.size(), 9);
  EXPECT_TRUE(std::all_of(address.begin(), address.end(),
                          [](char ch) { return ch == ':' || (std::isxdigit(ch) && !std::islower(ch)); }))
      << address;
  EXPECT_EQ(address[4], ':');
  EXPECT_EQ(RowText(m.pc, 12), std::string(80, ' '));
  EXPECT_EQ(CellsText(m.pc, 13, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(CellsText(m.pc, 10, 20, 39), "File 2.bbs is ready!");
  EXPECT_TRUE(m.host.batches.empty()) << "the report waited for a key";
  EXPECT_TRUE(m.pc.ctrl_c_check);
}

INSTANTIATE_TEST_SUITE_P(Errors, FatalReportTest,
                         ::testing::Values(ReportCase{61, "Disk full", 61},
                                           ReportCase{75, "Path/File access error", 75},
                                           ReportCase{5, "Illegal function call", 5},
                                           ReportCase{-1, "Out of stack space", 1}),
                         [](const auto& info) { return "status" + std::to_string(info.param.status); });

TEST(FatalReportTest2, ReportOnTheLastRowScrollsTheWholeScreen) {
  Machine m;
  m.host.type("k");
  int status = RunBody(m, [&](Console& c) {
    Locate(c, 25, 1);
    PrintText(c, "bottom");
    Locate(c, 1, 1);
    PrintText(c, "top");
    Locate(c, 25, 7);
    RaiseError(61);
  });
  EXPECT_EQ(status, 61);
  EXPECT_EQ(CellsText(m.pc, 21, 1, 6), "bottom");
  EXPECT_EQ(CellsText(m.pc, 22, 1, 9), "Disk full");
  EXPECT_EQ(CellsText(m.pc, 24, 1, 31), "Hit any key to return to system");
}

TEST(FatalReportTest2, FunctionKeysDoNotEndTheReportsWait) {
  Machine m;
  m.host.function(1);
  m.host.type("k");
  bool ran = false;
  int status = RunBody(m, [&](Console& c) {
    OnFunctionKey(c, 1, [&] { ran = true; });
    EnableFunctionKey(c, 1);
    RaiseError(61);
  });
  EXPECT_EQ(status, 61);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(m.host.batches.empty()) << "F1 was taken by its trap; k ended the wait";
}

TEST(FatalReportTest2, KeysTypedAheadAreDiscardedBeforeTheWait) {
  Machine m;
  m.host.type("k");
  int status = RunBody(m, [&](Console& c) {
    m.pc.keyboard_interrupt(press_for_char('a'));  // typed ahead
    (void)c;
    RaiseError(61);
  });
  EXPECT_EQ(status, 61);
  EXPECT_TRUE(m.host.batches.empty()) << "the typed-ahead key did not end the wait";
}

TEST(FatalReportTest2, BreakEndsWithItsOwnStatusAndNoErrorLine) {
  Machine m;
  m.host.type("k");
  int status = RunBody(m, [&](Console& c) {
    Locate(c, 5, 1);
    PrintText(c, "typed*Break*");
    RunTimeError e;
    e.is_break = true;
    throw e;
  });
  EXPECT_EQ(status, 130);
  EXPECT_EQ(CellsText(m.pc, 5, 1, 12), "typed*Break*");
  EXPECT_EQ(CellsText(m.pc, 6, 1, 31), "Hit any key to return to system");
}

}  // namespace

namespace {

TEST(FatalReportTest2, RunningOutOfMemoryIsOutOfStringSpace) {
  Machine m;
  m.host.type("k");
  int status = RunBody(m, [&](Console& c) {
    Locate(c, 3, 1);
    throw std::bad_alloc();
  });
  EXPECT_EQ(status, 14);
  EXPECT_EQ(CellsText(m.pc, 4, 1, 19), "Out of string space");
}

}  // namespace
