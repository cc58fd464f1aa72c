// The whole program on the interactive hosts' run loop, headless: typed
// keys, pasted text (also a paste that is still arriving), clicks, the
// screen lost and too small and back, pauses of any length, in any order and
// timing, over a scratch directory with message files a board left there.
// When the input is used up and the program waits, the terminal hangs up.
// A program that ends before the input is used up is started again, up to
// four times, in the same directory.
//
// What must hold after every run:
// - the program returns (no crash, no exception escapes), and ends only
//   through its ways out: F10, Ctrl-C, a fatal report, or the hang-up;
// - once the hang-up comes it ends at the next chance;
// - every message file holds its old bytes or whole records, and keeps its
//   mode; a file nobody may write stays as it is;
// - nothing is left beside them but the leftover of a killed run planted at
//   the start (which a run that writes removes), and nothing is made outside
//   the directory.
// With QUORVEX_FUZZ_SHOW set, each run's last screen and status go to
// standard error, to follow an input found.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/workflow.h"
#include "host/runtime/host.h"
#include "pc/key_map.h"
#include "pc/pc.h"
#include "pc/video_bios.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/unit/message_records.h"

namespace fs = std::filesystem;

namespace {

constexpr int kHangUp = 128 + 1;  // what a hung-up terminal ends the run with
constexpr size_t kMostLots = 400;
constexpr int kMostRuns = 4;

// One read's worth of what the user did, due a while after the previous.
struct Lot {
  uint64_t due_ms = 0;
  std::vector<InputEvent> events;
  bool paste_goes_on = false;  // a paste that has not ended with this lot
  std::optional<bool> screen;  // the display lost its screen; shows it (or is too small)
  bool hang_up = false;
};

struct FuzzDevices : Display, InputSource {
  uint64_t& clock_ns;
  std::deque<Lot> lots;
  bool shows = true;
  bool lost = false;
  bool pasting = false;
  bool hung_up = false;
  int idle_after_script = 0;
  long asked_after_hang_up = 0;

  explicit FuzzDevices(uint64_t& clock) : clock_ns(clock) {}
  uint64_t now_ms() const { return clock_ns / 1'000'000; }

  void present(const Pc&) override {}
  bool shows_screen() const override { return shows; }
  bool take_lost() override { return std::exchange(lost, false); }
  void bell() override {}

  bool read(uint64_t, const Take& take) override {
    if (lots.empty() || lots.front().due_ms > now_ms()) return false;
    Lot lot = std::move(lots.front());
    lots.pop_front();
    if (lot.screen) {
      shows = *lot.screen;
      lost = true;
    }
    if (lot.hang_up) hung_up = true;
    pasting = lot.paste_goes_on;
    for (const InputEvent& in : lot.events) take(in);
    return true;
  }
  // Waiting is time passing: up to the next lot or the end of the wait.
  void wait(int timeout_ms) override {
    uint64_t end = clock_ns + uint64_t(std::max(timeout_ms, 1)) * 1'000'000;
    if (!lots.empty()) {
      end = std::min(end, std::max(lots.front().due_ms * 1'000'000, clock_ns + 1));
    } else if (++idle_after_script >= 2) {
      hung_up = true;  // the program waits with nothing more to come
    }
    clock_ns = end;
  }
  bool in_paste() const override { return pasting; }
  int ending_status() override {
    if (!hung_up) return 0;
    // The runtime ends the program at the first check with no file open; a
    // file is finished within a few checks.
    FuzzCheck(++asked_after_hang_up < 100'000, "the program ends once the terminal hangs up");
    return kHangUp;
  }
};

// The run loop on a virtual clock, advancing with every read of it.
struct FuzzHost : HostRuntime {
  explicit FuzzHost(FuzzDevices& devices)
      : HostRuntime(devices, devices), clock(devices.clock_ns) {}
  uint64_t& clock;
  uint64_t now_ns() override { return clock += 20'000; }
  Date today() override { return {1991, 7, 4}; }
};

// Keys weighted towards what moves the program on: its answers, Enter,
// function keys, digits for the user count, editing keys.
KeyPress TypedKey(FuzzedDataProvider& in) {
  static const std::string kChars = "aAoOyYnN0123456789 Hello\r\r\r\x1b";
  const uint8_t shifts[] = {0, bda::kLeftShift, bda::kCtrl, bda::kAlt};
  const uint8_t editing[] = {scan::Left, scan::Right, scan::Home,      scan::End,
                             scan::Del,  scan::Ins,   scan::Up,        scan::Down,
                             scan::PgUp, scan::PgDn,  scan::Backspace, scan::Tab};
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
    case 1:
    case 2:
      return press_for_char(
          uint8_t(kChars[in.ConsumeIntegralInRange<size_t>(0, kChars.size() - 1)]));
    case 3: {
      int number = in.ConsumeIntegralInRange(1, 4);
      return function_key(number, in.PickValueInArray(shifts));
    }
    case 4:
      return function_key(in.ConsumeIntegralInRange(5, 10));
    case 5:
      return {in.PickValueInArray(editing), in.PickValueInArray(shifts), 0};
    case 6:
      return press_for_char(in.ConsumeIntegralInRange<uint8_t>(1, 26));  // Ctrl letters
    default:
      if (in.ConsumeBool()) return {scan::ScrollLock, bda::kCtrl, 0};  // Ctrl-Break
      return press_for_char(in.ConsumeIntegral<uint8_t>());
  }
}

InputEvent Key(KeyPress press, bool pasted = false) { return {press, pasted, std::nullopt}; }

std::deque<Lot> Script(FuzzedDataProvider& in) {
  std::deque<Lot> lots;
  uint64_t at_ms = 0;
  while (in.remaining_bytes() > 0 && lots.size() < kMostLots) {
    Lot lot;
    // Mostly close together, as typing is; now and then a long pause.
    at_ms +=
        in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 40) : in.ConsumeIntegralInRange(0, 5'000);
    lot.due_ms = at_ms;
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3:
        lot.events.push_back(Key(TypedKey(in)));
        break;
      case 4:
        for (int i = 0, n = in.ConsumeIntegralInRange(1, 4); i < n; ++i)
          lot.events.push_back(Key(TypedKey(in)));  // typed faster than checked
        break;
      case 5: {
        std::string text = in.ConsumeRandomLengthString(40);
        for (char c : text)
          lot.events.push_back(Key(press_for_char(c == '\n' ? '\r' : uint8_t(c)), true));
        lot.paste_goes_on = in.ConsumeBool();
        break;
      }
      case 6: {
        // Mostly on the row of the function keys' labels in the band at the
        // top of the main screen.
        int row = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange(-1, 25);
        int column = in.ConsumeIntegralInRange(-1, 80);
        bool pressed = in.ConsumeBool();
        lot.events.push_back({KeyPress{}, false, Click{row, column, pressed}});
        if (pressed && in.ConsumeBool()) {
          int to = in.ConsumeBool() ? column : in.ConsumeIntegralInRange(0, 79);
          lot.events.push_back({KeyPress{}, false, Click{row, to, false}});
        }
        break;
      }
      case 7:
      case 8:
        lot.screen = in.ConsumeBool();
        break;
      default:
        lot.hang_up = in.ConsumeIntegralInRange(0, 7) == 0;
        break;
    }
    lots.push_back(std::move(lot));
  }
  return lots;
}

// The board's files at the start of every input.
struct Fixture {
  std::string name;
  std::string bytes;
  fs::perms mode;
};

const std::string kOld = NewRecord("07-01-1991", MessageLine("From the board"));
const std::string kLeftover = "2.bbs.quorvex-0fuzz0left00";  // a killed run's
const Fixture kFixtures[] = {
    {"1.bbs", kOld, fs::perms(0604)},
    {"2.bbs", kOld + "\x1A", fs::perms(0640)},  // an end-of-file mark to write over
    {"7.bbs", kOld, fs::perms(0444)},           // nobody may write it
    {kLeftover, "half a rec", fs::perms(0600)},
};

struct Scratch {
  fs::path root;
  fs::path board;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "quorvex-fuzz-XXXXXX").string();
    FuzzCheck(mkdtemp(pattern.data()) != nullptr, "a scratch directory");
    root = pattern;
    board = root / "board";
    fs::create_directory(board);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// The board's directory is the current one while an input runs; libFuzzer's
// own paths stay relative to where it started.
struct InBoard {
  fs::path home = fs::current_path();
  explicit InBoard(const Scratch& s) { fs::current_path(s.board); }
  ~InBoard() { fs::current_path(home); }
};

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Reset(const Scratch& s) {
  for (const auto& entry : fs::directory_iterator(s.board)) {
    bool fixture = false;
    for (const Fixture& f : kFixtures) fixture |= entry.path().filename() == f.name;
    if (!fixture) fs::remove(entry.path());
  }
  for (const Fixture& f : kFixtures) {
    fs::path file = s.board / f.name;
    std::error_code ignored;
    fs::permissions(file, fs::perms(0600), ignored);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << f.bytes;
    fs::permissions(file, f.mode);
  }
}

// The user number a message file's name gives, or 0.
int UserOf(const std::string& name) {
  if (name.size() < 5 || name.size() > 9 || name.compare(name.size() - 4, 4, ".bbs") != 0) return 0;
  int n = 0;
  for (size_t i = 0; i + 4 < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || (i == 0 && name[i] == '0')) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n <= 32767 ? n : 0;
}

void CheckFiles(const Scratch& s) {
  int outside = 0;
  for (const auto& entry : fs::directory_iterator(s.root)) outside += entry.path() != s.board;
  FuzzCheck(outside == 0, "nothing is made outside the directory");
  for (const auto& entry : fs::directory_iterator(s.board)) {
    std::string name = entry.path().filename().string();
    if (name == kLeftover) continue;
    FuzzCheck(UserOf(name) != 0, "nothing is left beside the message files");
    FuzzCheck(entry.is_regular_file() && !entry.is_symlink(), "a message file is a regular file");
    std::string bytes = Read(entry.path());
    const Fixture* old = nullptr;
    for (const Fixture& f : kFixtures) old = f.name == name ? &f : old;
    if (old) {
      FuzzCheck(entry.status().permissions() == old->mode, "a message file keeps its mode");
      if (bytes == old->bytes) continue;
      FuzzCheck(old->mode != fs::perms(0444), "a file nobody may write stays as it is");
    }
    FuzzCheck(CheckRecords(bytes).empty(), "a message file holds its old bytes or whole records");
  }
}

bool AWayOut(const ProgramEnd& end) {
  return end.status == 0 || end.status == 130 || end.status == kHangUp ||
         (end.status > 0 && end.error_line.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  InBoard in_board(scratch);
  Reset(scratch);
  FuzzedDataProvider in(data, size);
  uint64_t clock_ns = 0;
  FuzzDevices devices(clock_ns);
  devices.lots = Script(in);
  for (int run = 0; run < kMostRuns; ++run) {
    devices.hung_up = false;
    devices.idle_after_script = 0;
    devices.asked_after_hang_up = 0;
    devices.pasting = false;
    FuzzHost host(devices);
    Pc pc(host);
    ProgramEnd end = RunQuorvex(pc);
    host.finish(pc);
    if (std::getenv("QUORVEX_FUZZ_SHOW")) {
      for (int r = 0; r < 25; ++r) {
        std::string line;
        for (int c = 0; c < 80; ++c) line += char(cell_at(pc, 0, uint8_t(r), uint8_t(c)) & 0xFF);
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      std::fprintf(stderr, "status %d lots left %zu\n", end.status, devices.lots.size());
    }
    FuzzCheck(AWayOut(end), "the program ends only through its ways out");
    CheckFiles(scratch);
    if (devices.lots.empty()) break;
  }
  return 0;
}
