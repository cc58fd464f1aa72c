// A paste answers no wait and lands in no later prompt, and the keys typed
// while the screen cannot be shown are kept for when it is back: the whole
// program (or the report) on the interactive hosts' run loop, headless, on
// a virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scratch_directory.h"
#include "workflow_run.h"

namespace {

// One step of a script: typed keys, a paste, or a function key.
struct Act {
  enum class Kind { Type, Paste, Function } kind = Kind::Type;
  std::string text;
  int key = 0;
};
Act Typed(const std::string& text) { return {Act::Kind::Type, text, 0}; }
Act Pasted(const std::string& text) { return {Act::Kind::Paste, text, 0}; }
Act Key(int key) { return {Act::Kind::Function, "", key}; }

void Play(WorkflowRun& run, const std::vector<Act>& acts) {
  for (const Act& a : acts) {
    if (a.kind == Act::Kind::Type) run.Type(a.text);
    if (a.kind == Act::Kind::Paste) run.Paste(a.text);
    if (a.kind == Act::Kind::Function) run.Function(a.key);
  }
}

struct WaitCase {
  const char* name;
  std::vector<Act> acts;  // through the whole program, from the title on
  std::string shows;      // on the screen when the script has run out
  std::string hidden;     // nowhere on the screen then
};
std::ostream& operator<<(std::ostream& os, const WaitCase& k) { return os << k.name; }

const WaitCase kWaitCases[] = {
    {"TheTitleWaitsOn", {Pasted("hello")}, "Press any key to continue...", "(Quit)"},
    // ... and the rest of the paste does not become F2's first line.
    {"TheTitlesPasteReachesNoLaterPrompt",
     {Pasted("hello"), Typed(" "), Key(2)},
     "<Enter Text>",
     "ello"},
    {"PressAnyKeyToContinueWaitsOn",
     {Typed(" "), Key(1), Typed("a\r"), Pasted("z")},
     "Press any key to continue.",
     "them ? az"},
    // On the main screen no prompt is open: the paste goes, the typed key
    // in front of it stays for the next prompt.
    {"APasteOnTheMainScreenIsDropped",
     {Typed(" "), Typed("x"), Pasted("hello"), Key(1)},
     "them ? x",
     "hello"},
    {"APasteOnTheMainScreenReachesNoLaterF2",
     {Typed(" "), Pasted("Dear users\n"), Key(2)},
     "<Enter Text>",
     "Dear users"},
};

class PasteWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(PasteWait, IsDroppedWithOneBeep) {
  const WaitCase& k = GetParam();
  WorkflowRun run;
  Play(run, k.acts);
  run.Program();
  EXPECT_EQ(run.status, kScriptRanOut);
  EXPECT_TRUE(ScreenShows(run.m.pc, k.shows)) << k.shows;
  EXPECT_FALSE(ScreenShows(run.m.pc, k.hidden)) << k.hidden;
  EXPECT_EQ(run.m.pc.bells, 1u);
  EXPECT_EQ(run.state.MessageText, "");
}

INSTANTIATE_TEST_SUITE_P(Program, PasteWait, ::testing::ValuesIn(kWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The report's key request is a wait like the others: a paste leaves it
// waiting, a typed key ends it.
TEST(PasteWait, TheReportWaitsForATypedKey) {
  for (bool typed_after : {false, true}) {
    Machine m;
    m.host.paste("z");
    if (typed_after) m.host.type("k");
    int status = RunHeadless(m.pc, [](Console&) { RaiseError(61); }).status;
    EXPECT_EQ(status, typed_after ? 61 : kScriptRanOut) << typed_after;
    EXPECT_EQ(m.pc.bells, 1u) << typed_after;
    EXPECT_TRUE(ScreenShows(m.pc, "Hit any key to return to system"));
  }
}

// Space on the title, F3, 2, Enter, F4: the same files whether the keys were
// typed with the screen in view or while the window was too small for it
// (and the window enlarged afterwards).
struct SizeCase {
  const char* name;
  bool too_small;
};
std::ostream& operator<<(std::ostream& os, const SizeCase& k) { return os << k.name; }

class KeysWhileTooSmall : public ScratchDirectory,
                          public ::testing::WithParamInterface<SizeCase> {};

TEST_P(KeysWhileTooSmall, AreTakenInOrderOnceTheScreenIsBack) {
  WorkflowRun run;
  if (GetParam().too_small) run.m.host.screen_shown(false);
  run.Type(" ");
  run.Function(3);
  run.Type("2\r");
  run.Function(4);
  if (GetParam().too_small) run.m.host.screen_shown(true);
  run.Program();
  EXPECT_EQ(run.status, kScriptRanOut);
  EXPECT_EQ(run.state.UserCount, 2);
  EXPECT_EQ(run.state.MessageText, "") << "nothing reached F2";
  EXPECT_TRUE(std::filesystem::exists("1.bbs"));
  EXPECT_TRUE(std::filesystem::exists("2.bbs"));
  EXPECT_FALSE(std::filesystem::exists("3.bbs"));
  EXPECT_TRUE(ScreenShows(run.m.pc, "(Quit)"));
  EXPECT_FALSE(ScreenShows(run.m.pc, "How many users")) << "F3's line was cleared";
}

INSTANTIATE_TEST_SUITE_P(Program, KeysWhileTooSmall,
                         ::testing::Values(SizeCase{"AtFullSize", false},
                                           SizeCase{"WhileTheNoticeShows", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
