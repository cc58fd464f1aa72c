// The run loop's tables on the Windows console's devices: typed keys reach
// them as key events written into the console's input, and a request to
// end is a Ctrl-C event sent to the program from outside. The console
// brings no paste and no clicks and always shows the screen, so those rows
// are passed over here.
//
// Without a console (a program Wine starts outside a terminal) they skip;
// tests/windows/console.cmake runs them again in a pseudo-terminal. Wine's
// console there also turns what that terminal sends into key events (now
// and then a NUL byte, as Ctrl-@): the rig reads the console through a
// filter that lets through only what a row types, so that every row counts
// its own keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <chrono>
#include <memory>

#include "host/windows/host.h"
#include "tests/unit/runtime_tables.h"

namespace {

// The console's input without the keys no row types (they all type
// letters, without Shift, Ctrl or Alt).
struct RowKeysOnly : InputSource {
  explicit RowKeysOnly(InputSource& console) : console(console) {}
  bool read(uint64_t now_ms, const Take& take) override {
    return console.read(now_ms, [&](const InputEvent& in) {
      if (in.press.shifts == 0) take(in);
    });
  }
  void wait(int timeout_ms) override { console.wait(timeout_ms); }
  int ending_status() override { return console.ending_status(); }
  InputSource& console;
};

struct ConsoleRig : RuntimeRig {
  ConsoleRig(HANDLE input, HANDLE output) : input(input), devices(input, output) {
    FlushConsoleInputBuffer(input);
    devices.start();
    runtime.redraw();
    runtime.input_check_ns = 0;
  }
  ~ConsoleRig() override { devices.stop(); }

  HostRuntime& host() override { return runtime; }
  Pc& pc() override { return machine; }

  void send(const std::vector<UserAct>& acts, bool) override {
    std::vector<INPUT_RECORD> records;
    for (const UserAct& a : acts) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.bKeyDown = TRUE;
      r.Event.KeyEvent.wRepeatCount = 1;
      r.Event.KeyEvent.wVirtualKeyCode = WORD(std::toupper(uint8_t(a.character)));
      r.Event.KeyEvent.uChar.UnicodeChar = WCHAR(uint8_t(a.character));
      records.push_back(r);
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input, records.data(), DWORD(records.size()), &written));
    ASSERT_EQ(written, DWORD(records.size()));
  }
  // The event arrives on a thread of its own: the rig waits until the
  // console's devices have it.
  void ask_to_end() override {
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (devices.ending_status() == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the Ctrl-C event did not arrive";
      devices.wait(100);
    }
  }
  int ending_status() const override { return 130; }

  HANDLE input;
  ConsoleDevices devices;
  RowKeysOnly keys{devices};
  HostRuntime runtime{devices, keys};
  Pc machine{runtime};
};

struct RuntimeOnConsole : ::testing::Test {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  RigMaker make = [this](bool) { return std::make_unique<ConsoleRig>(input, output); };
  const RigAbilities has{false, false, false, true};

  void SetUp() override {
    input = GetStdHandle(STD_INPUT_HANDLE);
    output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode) || !GetConsoleMode(output, &mode))
      GTEST_SKIP() << "no console: Wine gives one only to a program started in a terminal";
  }
  void TearDown() override {
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }
};

TEST_F(RuntimeOnConsole, KeyHolds) { KeyHoldTable(make, has); }
TEST_F(RuntimeOnConsole, TheReportThrowsAwayTheKeysTypedAhead) { ReportDiscardTable(make, has); }
TEST_F(RuntimeOnConsole, AnEndingSignalWaitsForTheOpenFile) { DeferredExitTable(make, has); }

}  // namespace
