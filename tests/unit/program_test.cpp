// The whole program on the headless machine: start-up, the idle loop, F10,
// and the fatal report.
#include <gtest/gtest.h>

#include <utility>

#include "app/app_state.h"
#include "app/workflow.h"
#include "errors/errors.h"
#include "headless_run.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "scratch_directory.h"
#include "screen/console.h"
#include "screen_snapshot.h"

namespace {

TEST(ProgramTest, F10FromTheIdleLoopWipesToLightGreyOnBlackAndEndsWithZero) {
  Machine m;
  m.host.type(" ");  // past the title screen
  m.host.function(10);
  EXPECT_EQ(RunProgramHeadless(m.pc).status, 0);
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
  EXPECT_EQ(RunProgramHeadless(m.pc).status, kScriptRanOut);
  EXPECT_GT(m.host.idle_polls, 10u);
  EXPECT_FALSE(keyboard_empty(m.pc)) << "x waits in the buffer for the next prompt";
}

TEST(ProgramTest, ABoundHandlerRunsAtTheLoopsPollPointWithLightGreyOnBlue) {
  Machine m;
  int runs = 0;
  int attribute = -1;
  m.host.function(7);  // F7 is bound by this test's own loop
  EXPECT_EQ(RunHeadless(m.pc,
                        [&](Console& c) {
                          for (int pass = 0; pass < 1000; ++pass) {
                            SetColor(c, 7, 1);
                            OnFunctionKey(c, 7, [&] {
                              ++runs;
                              attribute = c.attribute;
                              EndProgram(c);
                            });
                            EnableFunctionKey(c, 7);
                            PollEvents(c);
                          }
                        })
                .status,
            0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(attribute, 0x17);
}

TEST(ProgramTest, AFunctionKeyOnTheTitleScreenOnlyEndsTheWait) {
  Machine m;
  m.host.function(10);  // no trap is armed yet: it only ends the title's wait
  EXPECT_EQ(RunProgramHeadless(m.pc).status, kScriptRanOut);
  EXPECT_TRUE(keyboard_empty(m.pc));
}

struct ReportCase {
  int number;
  const char* message;
  int status;
};
std::ostream& operator<<(std::ostream& os, const ReportCase& k) { return os << k.message; }

class FatalReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FatalReportTest, ShowsTheErrorLineAnEmptyRowAndTheKeyRequest) {
  Machine m;
  m.host.type("k");
  ReportCase rc = GetParam();
  int status = RunHeadless(m.pc, [&](Console& c) {
                 SetColor(c, 7, 1);
                 Locate(c, 10, 20);
                 PrintText(c, "File 2.bbs is ready!");
                 RaiseError(rc.number);
               }).status;
  EXPECT_EQ(status, rc.status);
  std::string line = RowText(m.pc, 11);
  std::string expected = std::string(rc.message) + " in module QUORVEX  at address ";
  EXPECT_EQ(line.substr(0, expected.size()), expected);
  std::string address = line.substr(expected.size(), 9);
  EXPECT_TRUE(std::all_of(address.begin(), address.end(), [](char ch) {
    return ch == ':' || (std::isxdigit(ch) && !std::islower(ch));
  })) << address;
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
                         [](const auto& info) {
                           return "status" + std::to_string(info.param.status);
                         });

TEST(FatalReportScreen, ReportOnTheLastRowScrollsTheWholeScreen) {
  Machine m;
  m.host.type("k");
  int status = RunHeadless(m.pc, [&](Console& c) {
                 Locate(c, 25, 1);
                 PrintText(c, "bottom");
                 Locate(c, 1, 1);
                 PrintText(c, "top");
                 Locate(c, 25, 7);
                 RaiseError(61);
               }).status;
  EXPECT_EQ(status, 61);
  EXPECT_EQ(CellsText(m.pc, 21, 1, 6), "bottom");
  EXPECT_EQ(CellsText(m.pc, 22, 1, 9), "Disk full");
  EXPECT_EQ(CellsText(m.pc, 24, 1, 31), "Hit any key to return to system");
}

TEST(FatalReportWait, FunctionKeysDoNotEndTheReportsWait) {
  Machine m;
  m.host.function(1);
  m.host.type("k");
  bool ran = false;
  int status = RunHeadless(m.pc, [&](Console& c) {
                 OnFunctionKey(c, 1, [&] { ran = true; });
                 EnableFunctionKey(c, 1);
                 RaiseError(61);
               }).status;
  EXPECT_EQ(status, 61);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(m.host.batches.empty()) << "F1 was taken by its trap; k ended the wait";
}

TEST(FatalReportWait, KeysTypedAheadAreDiscardedBeforeTheWait) {
  Machine m;
  m.host.type("k");
  int status = RunHeadless(m.pc, [&](Console& c) {
                 m.pc.keyboard_interrupt(press_for_char('a'));  // typed ahead
                 (void)c;
                 RaiseError(61);
               }).status;
  EXPECT_EQ(status, 61);
  EXPECT_TRUE(m.host.batches.empty()) << "the typed-ahead key did not end the wait";
}

TEST(FatalReportScreen, BreakEndsWithItsOwnStatusAndNoErrorLine) {
  Machine m;
  m.host.type("k");
  int status = RunHeadless(m.pc, [&](Console& c) {
                 Locate(c, 5, 1);
                 PrintText(c, "typed*Break*");
                 RunTimeError e;
                 e.is_break = true;
                 throw e;
               }).status;
  EXPECT_EQ(status, 130);
  EXPECT_EQ(CellsText(m.pc, 5, 1, 12), "typed*Break*");
  EXPECT_EQ(CellsText(m.pc, 6, 1, 31), "Hit any key to return to system");
}

}  // namespace

namespace {

TEST(FatalReportScreen, RunningOutOfMemoryIsOutOfStringSpace) {
  Machine m;
  m.host.type("k");
  int status = RunHeadless(m.pc, [&](Console& c) {
                 Locate(c, 3, 1);
                 throw std::bad_alloc();
               }).status;
  EXPECT_EQ(status, 14);
  EXPECT_EQ(CellsText(m.pc, 4, 1, 19), "Out of string space");
}

}  // namespace

namespace {

// The run hands back the line that the report showed, for the world outside
// (standard error), and the report names the module it is given.
TEST(FatalReportLine, TheRunReturnsTheLineTheReportShows) {
  struct LineCase {
    const char* name;
    std::function<void(Console&)> body;
    std::string module_name;
    int status;
    std::optional<std::string> line;  // nullopt: no line; else its start
  };
  // clang-format off
  const LineCase cases[] = {
      {"disk full", [](Console&) { RaiseError(61); }, "QUORVEX", 61, "Disk full in module QUORVEX  at address "},
      {"another module", [](Console&) { RaiseError(75); }, "BATCH", 75,
       "Path/File access error in module BATCH    at address "},
      {"break", [](Console& c) {
         PrintText(c, "12*Break*");
         RunTimeError e;
         e.is_break = true;
         throw e;
       }, "QUORVEX", 130, "*Break*"},
      {"end program", [](Console& c) { EndProgram(c); }, "QUORVEX", 0, std::nullopt},
  };
  // clang-format on
  for (const LineCase& lc : cases) {
    Machine m;
    m.host.type("k");
    ProgramEnd end = RunHeadless(
        m.pc,
        [&](Console& c) {
          Locate(c, 5, 1);
          lc.body(c);
        },
        lc.module_name);
    EXPECT_EQ(end.status, lc.status) << lc.name;
    ASSERT_EQ(end.error_line.has_value(), lc.line.has_value()) << lc.name;
    if (!lc.line) continue;
    EXPECT_EQ(end.error_line->substr(0, lc.line->size()), *lc.line) << lc.name;
    bool shown = false;
    for (int row = 1; row <= 25; ++row)
      shown |= RowText(m.pc, row).find(*end.error_line) != std::string::npos;
    EXPECT_TRUE(shown) << lc.name << ": the screen shows the line";
  }
}

// The address names the source file by its folder and its own name, so a
// build from another folder, or one whose compiler saw the whole path, gives
// the same address; another file or line gives another.
TEST(FatalReportAddress, TheSameFileAndLineGiveTheSameAddressFromAnyFolder) {
  auto address = [](const char* file, unsigned line) {
    try {
      RaiseError(61, file, line);
    } catch (const RunTimeError& e) {
      return std::pair(e.segment, e.offset);
    }
    return std::pair<uint16_t, uint16_t>(0, 0);
  };
  const auto screen_files = address("screen/files.cpp", 52);
  const char* same[] = {"./screen/files.cpp", "/home/sysop/quorvex/screen/files.cpp",
                        "/tmp/x/other-checkout/screen/files.cpp",
                        "C:\\src\\quorvex\\screen\\files.cpp"};
  for (const char* file : same) EXPECT_EQ(address(file, 52), screen_files) << file;
  EXPECT_NE(address("./host/posix/files.cpp", 52).first, screen_files.first);
  EXPECT_NE(address("./screen/files.cpp", 53).second, screen_files.second);
  EXPECT_EQ(screen_files.first & 0xF000, 0x1000);
}

// A file error's run also hands back the file and the system's reason, as
// a batch run reports them; other errors have none.
TEST(FatalReportLine, AFileErrorAlsoGivesTheFileAndTheReason) {
  struct FileCase {
    const char* name;
    std::function<void(Console&)> body;
    std::optional<std::string> file_line;
  };
  const FileCase cases[] = {
      {"a directory", [](Console&) { RaiseFileError(75, "2.bbs", "Is a directory"); },
       "2.bbs: Is a directory (Path/File access error)"},
      {"disk full", [](Console&) { RaiseFileError(61, "14.bbs", "No space left on device"); },
       "14.bbs: No space left on device (Disk full)"},
      {"no file", [](Console&) { RaiseError(61); }, std::nullopt},
      {"end program", [](Console& c) { EndProgram(c); }, std::nullopt},
  };
  for (const FileCase& fc : cases) {
    Machine m;
    m.host.type("k");
    ProgramEnd end = RunHeadless(m.pc, fc.body);
    EXPECT_EQ(end.file_line, fc.file_line) << fc.name;
  }
}

// Where a character of the report lands in a cell whose foreground is its
// background colour it is written readable; every other cell keeps its
// attribute.
TEST(FatalReportColours, CharactersInCellsOfOneColourAreWrittenReadable) {
  struct Span {
    int first, last;        // columns of row 11
    uint8_t before, after;  // the cell's attribute, and that of a report character in it
  };
  const Span spans[] = {
      {1, 10, 0x11, 0x17},   // blue on blue: light grey on blue
      {11, 20, 0x77, 0x70},  // light grey on light grey: black on light grey
      {21, 30, 0x16, 0x16},  // brown on blue: readable already
      {31, 40, 0x99, 0x99},  // light blue on blue: another colour number
      {41, 50, 0x00, 0x07},  // black on black
      {51, 62, 0xC4, 0xC7},  // blinking red on red: the blink stays
      {63, 80, 0x44, 0x44},  // red on red behind the line's end: no character lands
  };
  Machine m;
  m.host.type("k");
  ProgramEnd end = RunHeadless(m.pc, [&](Console& c) {
    for (const Span& s : spans)
      for (int col = s.first; col <= s.last; ++col)
        m.pc.pokew(m.pc.video_segment(), uint16_t(2 * (10 * 80 + col - 1)),
                   uint16_t(s.before << 8 | ' '));
    Locate(c, 10, 1);
    RaiseError(err::kPathFileAccessError);  // its line is 62 characters long
  });
  ASSERT_EQ(end.status, 75);
  ASSERT_EQ(CellsText(m.pc, 11, 1, 22), "Path/File access error");
  for (const Span& s : spans)
    for (int col = s.first; col <= s.last; ++col)
      EXPECT_EQ(AttrAt(m.pc, 11, col), s.after) << "column " << col;
}

// Through the whole program: the rows that F2 cleared blue on blue, where
// the report used to be invisible.
struct ReadableReportCase {
  const char* name;
  std::function<void(HeadlessHost&)> script;  // after the title screen
  int status;
  int line_row;  // the row of the error line, 0 for a break
  int key_row;   // the row of "Hit any key to return to system"
};

std::ostream& operator<<(std::ostream& os, const ReadableReportCase& c) { return os << c.name; }

class ReadableReport : public ScratchDirectory,
                       public ::testing::WithParamInterface<ReadableReportCase> {};

TEST_P(ReadableReport, ShowsLightGreyOnBlueWhereTheRowsWereBlueOnBlue) {
  const ReadableReportCase& rc = GetParam();
  std::filesystem::create_directory("1.bbs");  // F4 cannot write it
  Machine m;
  m.host.type(" ");
  rc.script(m.host);
  m.host.type("k");
  ProgramEnd end = RunProgramHeadless(m.pc);
  ASSERT_EQ(end.status, rc.status);
  std::string key_request = "Hit any key to return to system";
  EXPECT_EQ(CellsText(m.pc, rc.key_row, 1, 31), key_request);
  std::string light_grey_on_blue;
  for (size_t i = 0; i < key_request.size(); ++i) light_grey_on_blue += "17";
  EXPECT_EQ(AttrRow(m.pc, rc.key_row, 1, 31), light_grey_on_blue);
  EXPECT_EQ(AttrRow(m.pc, rc.key_row, 32, 79), std::string(2 * 48, '1')) << "the rest stays";
  if (rc.status == 130) {  // "*Break*" behind the typed text, the row above
    size_t at = RowText(m.pc, rc.key_row - 1).find("*Break*");
    ASSERT_NE(at, std::string::npos);
    for (int col = int(at) + 1; col <= int(at) + 7; ++col)
      EXPECT_EQ(AttrAt(m.pc, rc.key_row - 1, col), 0x17) << "*Break* at column " << col;
  }
  if (rc.line_row) {
    ASSERT_TRUE(end.error_line);
    size_t length = end.error_line->size();
    EXPECT_EQ(CellsText(m.pc, rc.line_row, 1, int(length)), *end.error_line);
    for (int col = 1; col <= int(length); ++col)
      EXPECT_EQ(AttrAt(m.pc, rc.line_row, col), 0x17) << "column " << col;
  }
}

void EnterTwoLines(HeadlessHost& h) {
  h.function(2);
  h.type("hi\r\ry\r");
}

INSTANTIATE_TEST_SUITE_P(
    AfterF2, ReadableReport,
    ::testing::Values(ReadableReportCase{"BreakInF3",
                                         [](HeadlessHost& h) {
                                           EnterTwoLines(h);
                                           h.function(3);
                                           h.type("12");
                                           h.press(KeyPress{scan::ScrollLock, bda::kCtrl, 0});
                                         },
                                         130, 0, 9},
                      ReadableReportCase{"FileErrorInF4",
                                         [](HeadlessHost& h) {
                                           EnterTwoLines(h);
                                           h.function(3);
                                           h.type("1\r");
                                           h.function(4);
                                         },
                                         75, 12, 14},
                      // 431 lines of 76 bytes fill the message; the 432nd is one too many.
                      ReadableReportCase{"IllegalFunctionCallAtLine432",
                                         [](HeadlessHost& h) {
                                           for (int f2 = 0; f2 < 29; ++f2) {
                                             h.function(2);
                                             for (int line = 0; line < 15; ++line) h.type("x\r");
                                             h.type("y\r");
                                           }
                                         },
                                         5, 20, 22}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// F1 clears its rows blue on blue from column 20 on; a break in an F3
// answer long enough to wrap puts the key request on such a row.
TEST(ReadableReportAfterF1, TheKeyRequestIsReadableWhereF1ClearedItsRow) {
  Machine m;
  m.host.type(" ");
  m.host.function(1);
  m.host.type("a\r ");
  m.host.function(3);
  m.host.type(std::string(35, '1'));
  m.host.press(KeyPress{scan::ScrollLock, bda::kCtrl, 0});
  m.host.type("k");
  ProgramEnd end = RunProgramHeadless(m.pc);
  ASSERT_EQ(end.status, 130);
  ASSERT_EQ(CellsText(m.pc, 10, 1, 31), "Hit any key to return to system");
  auto repeat = [](const std::string& pair, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += pair;
    return s;
  };
  // Brown on blue before column 20 stays; F1's blue on blue becomes light
  // grey on blue under the text, and stays blue on blue behind it.
  EXPECT_EQ(AttrRow(m.pc, 10, 1, 31), repeat("16", 19) + repeat("17", 12));
  EXPECT_EQ(AttrRow(m.pc, 10, 32, 65), repeat("11", 34));
}

}  // namespace
