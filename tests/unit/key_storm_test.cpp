// A storm of random keys through the whole program in a scratch directory.
// After every delivered key: the screen is still 80 by 25 with the cursor on
// it, MessageText has only grown; every few keys, each message file is a
// whole sequence of message records. The program may end (F10, Ctrl-C in a
// line input, a full message store); it is then started again in the same
// directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/app_state.h"
#include "app/workflow.h"
#include "files/undo_journal.h"
#include "headless_run.h"
#include "message_records.h"
#include "pc/key_map.h"
#include "scratch_directory.h"
#include "screen_snapshot.h"

namespace fs = std::filesystem;

namespace {

TEST(RecordCheckTest, KnowsWholeAndBrokenFiles) {
  const std::string fresh = NewRecord("07-04-1991", MessageLine("Hello"));
  const std::string appended = AppendRecord("07-05-1991", "");
  EXPECT_EQ(CheckRecords(fresh), "");
  EXPECT_EQ(CheckRecords(fresh + appended + appended), "");
  EXPECT_NE(CheckRecords(fresh.substr(0, fresh.size() - 1)), "");
  EXPECT_NE(CheckRecords(appended), "");
  EXPECT_NE(CheckRecords(fresh + fresh), "");
}

struct StormHost : HeadlessHost {
  std::function<void()> after_key;
  void idle(Pc& pc) override {
    size_t before = batches.size();
    HeadlessHost::idle(pc);
    if (batches.size() != before && after_key) after_key();
  }
};

// The keys of the storm, weighted towards what makes the workflow move.
std::vector<KeyPress> StormKeys(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const std::string letters = "aAoOyYnNxz  Hello";
  const uint8_t shifts[] = {0, bda::kLeftShift, bda::kCtrl, bda::kAlt};
  const uint8_t editing[] = {scan::Left, scan::Right, scan::Home,      scan::End,
                             scan::Del,  scan::Ins,   scan::Up,        scan::Down,
                             scan::PgUp, scan::PgDn,  scan::Backspace, scan::Tab};
  std::vector<KeyPress> keys;
  for (int i = 0; i < count; ++i) {
    int r = pick(1000);  // per mille
    if (r < 380)
      keys.push_back(press_for_char(uint8_t(letters[size_t(pick(int(letters.size())))])));
    else if (r < 560)
      keys.push_back(press_for_char('\r'));
    else if (r < 600)
      keys.push_back(press_for_char(0x1B));
    else if (r < 640)
      keys.push_back(press_for_char(uint8_t('0' + pick(4))));
    else if (r < 790)
      keys.push_back(function_key(1 + pick(4), shifts[pick(4)]));
    else if (r < 910)
      keys.push_back({editing[pick(12)], shifts[pick(3)], 0});
    else if (r < 950)
      keys.push_back(function_key(5 + pick(5)));
    else if (r < 980)
      keys.push_back(press_for_char(uint8_t(1 + pick(26))));  // Ctrl letters
    else if (r < 995)
      keys.push_back(press_for_char(uint8_t(0x80 + pick(128))));
    else if (r < 997)
      keys.push_back({scan::ScrollLock, bda::kCtrl, 0});  // Ctrl-Break
    else
      keys.push_back(function_key(10));
  }
  return keys;
}

class KeyStormTest : public ScratchDirectory, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // While F4 runs (a prompt open at one of its poll points), its journal
  // stands beside the files; once the program has ended, nothing but
  // message files is left.
  void CheckFiles(bool running = false) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (running && IsJournalName(entry.path().filename().string())) continue;
      std::string problem = CheckRecords(ReadBytes(entry.path().string()));
      ASSERT_EQ(problem, "") << entry.path().filename();
    }
  }
};

TEST_P(KeyStormTest, TheProgramSurvivesAndKeepsItsFilesWhole) {
  std::vector<KeyPress> keys = StormKeys(GetParam(), 6000);
  size_t next = 0;
  int runs = 0;
  while (next < keys.size() && runs < 200) {
    ++runs;
    StormHost host;
    Pc pc(host);
    for (; next < keys.size(); ++next) host.press(keys[next]);
    App* app = nullptr;
    size_t last_length = 0;
    int steps = 0;
    host.after_key = [&] {
      ASSERT_LE(CursorRow(pc), 25);
      ASSERT_LE(CursorColumn(pc), 80);
      if (app) {
        ASSERT_GE(app->state.MessageText.size(), last_length) << "MessageText only grows";
        last_length = app->state.MessageText.size();
      }
      if (++steps % 50 == 0) CheckFiles(true);
    };
    int status = RunHeadless(pc, [&](Console& c) {
                   App a(c);
                   app = &a;
                   struct Forget {  // the fatal report still waits after the App is gone
                     App*& app;
                     ~Forget() { app = nullptr; }
                   } forget{app};
                   StartProgram(a);
                 }).status;
    EXPECT_TRUE(status == kScriptRanOut || status == 0 || status == 130 || status == 5)
        << "exit status " << status;
    next = keys.size() - host.batches.size();
    CheckFiles();
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, KeyStormTest, ::testing::Range(1u, 9u),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

}  // namespace
