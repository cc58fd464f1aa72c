// The host the tests run on: scripted key presses, a virtual clock that
// advances with every read of it, a settable date, and file calls that are
// the real ones on the current directory (a test's scratch directory) until
// a test replaces some of them with fakes.
//
// Keys arrive in batches. A batch waits until the program is idle (it polled
// for input several times and found nothing, with no other activity between),
// or, when given a delay, until that much virtual time has passed since the
// previous batch. All presses of one batch arrive in one interrupt window, so
// they are marked before any collection. When the program is idle and no
// batch is left, the host throws HeadlessIdle: the script is over.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/native/native.h"
#include "host/runtime/pasted_keys.h"
#include "pc/host.h"
#include "pc/key.h"
#include "pc/pc.h"

struct HeadlessIdle {};

struct HeadlessHost : KeyDeliveringHost {
  struct Batch {
    std::vector<KeyPress> keys;
    std::optional<uint64_t> after_ns;  // nullopt: at the next idle
    // Pasted keys go in as the keyboard buffer has room for them, the rest
    // held until it has; `begun` once the first of them went in.
    bool pasted = false;
    bool begun = false;
  };

  uint64_t clock_ns = 0;
  uint64_t step_ns = 4'000;
  Date date;
  std::deque<Batch> batches;
  // Polls that find nothing, in a row, before the program counts as idle.
  // A window drawing makes up to four such polls with nothing drawn between
  // them and is not waiting for anyone; a key wait makes many more.
  int idle_threshold = 8;
  uint64_t idle_polls = 0;  // all idle notices, for tests of busy loops
  FileCalls file_calls = NativeFileCalls();

  // Script.
  void press(KeyPress k) { batches.push_back({{k}, std::nullopt}); }
  void press_together(std::vector<KeyPress> keys) {
    batches.push_back({std::move(keys), std::nullopt});
  }
  void press_after(uint64_t ns, std::vector<KeyPress> keys) {
    batches.push_back({std::move(keys), ns});
  }
  void type(const std::string& text);  // one batch per character
  // A paste of the text (PC characters), as a terminal's paste arrives: a
  // line end (CR LF, CR or LF) is Enter, a tab is Tab, other control codes
  // are dropped.
  void paste(const std::string& text);
  void function(int number, uint8_t shifts = 0);

  uint64_t now_ns() override { return clock_ns += step_ns; }
  Date today() override { return date; }
  void service(Pc& pc) override;
  void idle(Pc& pc) override;
  void bell(Pc&) override {}
  void pause_ms(Pc&, int ms) override { clock_ns += uint64_t(ms) * 1'000'000; }
  FileCalls& files() override { return file_calls; }
  bool drop_paste(Pc& pc) override;

 private:
  void deliver(Pc& pc);
  int idle_count_ = 0;
  uint64_t seen_activity_ = 0;
  uint64_t last_delivery_ns_ = 0;
};

// A headless PC with its host, for a test or a benchmark.
struct HeadlessMachine {
  HeadlessHost host;
  Pc pc{host};
};
