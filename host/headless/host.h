// The host the tests run on: the interactive hosts' own run loop
// (host/runtime) on scripted devices, a virtual clock that advances with
// every read of it, a settable date, and file calls that are the real ones
// on the current directory (a test's scratch directory) until a test
// replaces some of them with fakes.
//
// Keys arrive in batches, each one read of the input. A batch comes when the
// program waits (it polled for input several times and found nothing, with
// no other activity between), or, when given a delay, once that much virtual
// time has passed since the previous batch. The run loop takes it as it
// takes what a terminal sends: typed keys one per check, pasted ones as the
// keyboard buffer has room. When the program waits and no batch is left,
// the host throws HeadlessIdle: the script is over.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/native/native.h"
#include "host/runtime/devices.h"
#include "host/runtime/host.h"
#include "pc/host.h"
#include "pc/key.h"
#include "pc/pc.h"

struct HeadlessIdle {};

// The script as the run loop's input, and a display that shows nothing (and,
// from a batch that says so on, cannot show the screen).
struct HeadlessDevices : Display, InputSource {
  struct Batch {
    std::vector<KeyPress> keys;
    std::optional<uint64_t> after_ns;  // nullopt: when the program waits next
    bool pasted = false;
    std::optional<bool> shows;  // the display can show the screen from now on, or not
  };

  std::deque<Batch> batches;
  uint64_t clock_ns = 0;
  uint64_t step_ns = 4'000;

  void present(const Pc&) override {}
  bool shows_screen() const override { return shows_; }
  bool take_lost() override;
  void bell() override {}
  bool read(uint64_t now_ms, const Take& take) override;
  void wait(int timeout_ms) override;
  int ending_status() override { return 0; }

 private:
  bool released_ = false;  // the program waited: the next batch may come
  uint64_t last_batch_ns_ = 0;
  bool shows_ = true;
  bool lost_ = false;
};

// The devices come first, so that they are whole before the run loop is.
struct HeadlessDevicesHolder {
  HeadlessDevices devices;
};

struct HeadlessHost : HeadlessDevicesHolder, HostRuntime {
  using Batch = HeadlessDevices::Batch;
  HeadlessHost();

  std::deque<Batch>& batches = devices.batches;
  uint64_t& clock_ns = devices.clock_ns;
  Date date;
  // Polls that find nothing, in a row, before the program counts as idle.
  // A window drawing makes up to four such polls with nothing drawn between
  // them and is not waiting for anyone; a key wait makes many more.
  int idle_threshold = 8;
  uint64_t idle_polls = 0;  // all idle notices, for tests of busy loops
  FileCalls file_calls = NativeFileCalls();

  // Script.
  void press(KeyPress k) { batches.push_back({{k}, std::nullopt, false, std::nullopt}); }
  void press_together(std::vector<KeyPress> keys) {
    batches.push_back({std::move(keys), std::nullopt, false, std::nullopt});
  }
  void press_after(uint64_t ns, std::vector<KeyPress> keys) {
    batches.push_back({std::move(keys), ns, false, std::nullopt});
  }
  void type(const std::string& text);  // one batch per character
  // A paste of the text (PC characters), as a terminal's paste arrives: a
  // line end (CR LF, CR or LF) is Enter, a tab is Tab, other control codes
  // are dropped.
  void paste(const std::string& text);
  void function(int number, uint8_t shifts = 0);
  // From the next batch on, the display can show the screen, or cannot (a
  // window too small for it).
  void screen_shown(bool shows) { batches.push_back({{}, std::nullopt, false, shows}); }

  uint64_t now_ns() override { return clock_ns += devices.step_ns; }
  Date today() override { return date; }
  void idle(Pc& pc) override;
  void pause_ms(Pc&, int ms) override { clock_ns += uint64_t(ms) * 1'000'000; }
  FileCalls& files() override { return file_calls; }
};

// A headless PC with its host, for a test or a benchmark.
struct HeadlessMachine {
  HeadlessHost host;
  Pc pc{host};
};
