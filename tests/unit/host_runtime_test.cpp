// The run loop both interactive hosts share, on scripted devices: each lot
// of acts is one read of the input. The suite is built for each platform,
// so the same tables run natively on Linux and under Wine against the
// Windows build's runtime; the terminal's and the console's own devices run
// them too (terminal_runtime_test.cpp, windows_runtime_test.cpp).
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runtime_tables.h"

namespace {

struct ScriptedDevices : Display, InputSource {
  std::deque<std::vector<InputEvent>> lots;  // one lot per read
  bool shows = true;
  bool pasting = false;
  int ending = 0;

  void present(const Pc&) override {}
  bool shows_screen() const override { return shows; }
  void bell() override {}
  bool read(uint64_t, const Take& take) override {
    if (lots.empty()) return false;
    for (const InputEvent& in : lots.front()) take(in);
    lots.pop_front();
    return true;
  }
  void wait(int) override {}
  bool in_paste() const override { return pasting; }
  int ending_status() override { return ending; }
};

struct ScriptedRig : RuntimeRig {
  ScriptedDevices devices;
  HostRuntime runtime{devices, devices};
  Pc machine{runtime};
  explicit ScriptedRig(bool shows) {
    devices.shows = shows;
    runtime.input_check_ns = 0;
  }

  HostRuntime& host() override { return runtime; }
  Pc& pc() override { return machine; }
  void send(const std::vector<UserAct>& acts, bool paste_goes_on) override {
    std::vector<InputEvent> lot;
    for (const UserAct& a : acts) {
      KeyPress press{0, 0, uint8_t(a.character)};
      switch (a.kind) {
        case UserAct::Kind::Type:
          lot.push_back({press, false, std::nullopt});
          break;
        case UserAct::Kind::Paste:
          lot.push_back({press, true, std::nullopt});
          break;
        case UserAct::Kind::Press:
        case UserAct::Kind::Release:
          lot.push_back(
              {KeyPress{}, false, Click{a.row, a.column, a.kind == UserAct::Kind::Press}});
          break;
      }
    }
    devices.lots.push_back(lot);
    devices.pasting = paste_goes_on;
  }
  void ask_to_end() override { devices.ending = 143; }
  int ending_status() const override { return 143; }
};

const RigMaker kScripted = [](bool shows) { return std::make_unique<ScriptedRig>(shows); };

TEST(HostRuntime, KeyHolds) { KeyHoldTable(kScripted, {}); }
TEST(HostRuntime, TheReportThrowsAwayTheKeysTypedAhead) { ReportDiscardTable(kScripted, {}); }
TEST(HostRuntime, AnEndingSignalWaitsForTheOpenFile) { DeferredExitTable(kScripted, {}); }
TEST(HostRuntime, AClickPressesTheKeyOfThePublishedLabel) { ClickTable(kScripted, {}); }

// The program waits for a key: it polls and finds nothing, as often as it
// takes the runtime to count it idle.
void Waits(ScriptedRig& rig) {
  for (int i = 0; i < rig.runtime.idle_after_polls; ++i) rig.runtime.idle(rig.machine);
}

// Keys typed while the display cannot show the screen wait; once it shows
// it again they go in in order, one each time the program waits for a key
// (a paste as the buffer has room), never while it works.
TEST(HostRuntime, KeysTypedWhileTheScreenCannotShowGoInOnePerWaitOnceItShows) {
  ScriptedRig rig(false);
  rig.send({Typed('a'), Typed('b'), Pasted('c'), Pasted('d'), Typed('e'), Typed('f')}, false);
  Waits(rig);
  EXPECT_EQ(Characters(rig.After(3)), "") << "the screen cannot show";
  rig.devices.shows = true;
  EXPECT_EQ(Characters(rig.After(3)), "") << "the program works and waits for nothing";
  const std::vector<std::string> per_wait = {"a", "b", "cd", "e", "f", ""};
  for (const std::string& keys : per_wait) {
    Waits(rig);
    EXPECT_EQ(Characters(rig.After(0)), keys);
  }
  rig.send({Typed('g'), Typed('h')}, false);
  EXPECT_EQ(Characters(rig.After(2)), "gh") << "typed with the screen shown: one per check";
}

// Whether a paste waits for the program, in the keyboard buffer or in the
// runtime's queue; dropping it keeps the typed keys.
TEST(HostRuntime, KnowsWhenAPasteWaits) {
  ScriptedRig rig(true);
  rig.send({Typed('a'), Pasted('b'), Pasted('c')}, false);
  rig.service();
  EXPECT_TRUE(rig.runtime.paste_waiting(rig.machine)) << "in the queue";
  rig.service();
  EXPECT_EQ(rig.runtime.keys_waiting(), 0u);
  EXPECT_TRUE(rig.runtime.paste_waiting(rig.machine)) << "in the buffer";
  EXPECT_TRUE(keyboard_drop_paste(rig.machine));
  EXPECT_FALSE(rig.runtime.paste_waiting(rig.machine));
  EXPECT_EQ(Characters(rig.After(0)), "a");
  rig.send({Typed('x')}, false);
  rig.service();
  EXPECT_FALSE(rig.runtime.paste_waiting(rig.machine)) << "typed keys only";
}

// A calendar that moves only when the test says, counting how often the
// local date is worked out.
struct TestCalendar : Clock {
  uint64_t now_ns() override { return clock_ns += 1'000; }
  int64_t wall_second() override { return second; }
  Date local_date() override {
    ++dates_asked;
    return date;
  }
  uint64_t clock_ns = 0;
  int64_t second = 1'000'000;
  Date date{1999, 12, 31};
  int dates_asked = 0;
};

// F4 asks the date once a file: it is worked out once a second, and a new
// second brings a new date (midnight passed while the files were written).
TEST(HostRuntime, TheDateIsWorkedOutOnceASecond) {
  ScriptedDevices devices;
  TestCalendar calendar;
  HostRuntime runtime{devices, devices, &calendar};
  struct Ask {
    int64_t second;
    Date date;  // the local date at that moment
    Date today;
    int dates_asked;
  };
  const std::vector<Ask> asks = {
      {1'000'000, {1999, 12, 31}, {1999, 12, 31}, 1},
      {1'000'000, {2000, 1, 1}, {1999, 12, 31}, 1},  // the same second: not asked again
      {1'000'001, {2000, 1, 1}, {2000, 1, 1}, 2},
      {1'000'001, {2000, 1, 1}, {2000, 1, 1}, 2},
      {999'999, {1999, 12, 31}, {1999, 12, 31}, 3},  // the wall clock set back
  };
  for (const Ask& a : asks) {
    calendar.second = a.second;
    calendar.date = a.date;
    Date today = runtime.today();
    EXPECT_EQ(today.year, a.today.year) << a.second;
    EXPECT_EQ(today.month, a.today.month) << a.second;
    EXPECT_EQ(today.day, a.today.day) << a.second;
    EXPECT_EQ(calendar.dates_asked, a.dates_asked) << a.second;
  }
}

}  // namespace
