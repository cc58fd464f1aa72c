// The run loop every interactive host shares, over the devices of its
// platform: the CRT clock is real time (or the clock a test gives); the screen is presented when
// the program waits and at most about 60 times a second while it works; input becomes key presses
// through the keyboard interrupt; an ending signal ends the program once no file is open.
//
// The program's idle loop spins by design. When it has polled several times
// in a row with nothing else happening, the runtime waits on the input for a
// few milliseconds at a time: an idle program costs next to no CPU, and a
// key still lands at once because the wait ends when input arrives.
//
// The keys wait in a queue: typed keys go in one per check, as keyboard
// interrupts would come; pasted keys as many as the keyboard buffer has room
// for, the rest held until it has; a typed key or a click goes in ahead of
// held pasted text. While the display cannot show the screen, everything
// waits; once it shows it again, what waited goes in in order at the
// program's pace, one key each time it waits for one, as if it had been
// typed at full size. At the fatal report every key typed ahead is thrown
// away, wherever it waits, and so is the rest of a paste under way. The
// runtime keeps which keystrokes in the keyboard buffer came from a paste.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "host/runtime/clock.h"
#include "host/runtime/devices.h"
#include "host/runtime/pasted_keys.h"
#include "pc/host.h"

// Which function key (1 to 10) a click on the PC's screen names, through
// the labels the program shows.
std::optional<int> FunctionKeyAt(const std::vector<KeyLabelPlace>& labels, int row, int column);

struct HostRuntime : Host {
  // On the clock given, or on the real one.
  HostRuntime(Display& display, InputSource& input, Clock* clock = nullptr);

  uint64_t now_ns() override { return clock_.now_ns(); }
  Date today() override;
  void service(Pc& pc) override;
  void idle(Pc& pc) override;
  void bell(Pc& pc) override;
  void pause_ms(Pc& pc, int ms) override;
  FileCalls& files() override { return files_; }
  void discard_keys(Pc& pc) override;
  bool drop_paste(Pc& pc) override;
  bool paste_waiting(const Pc& pc) const override;
  void keystroke_stored(uint16_t slot) override { pasted_.stored(slot); }
  void keystroke_taken(uint16_t slot) override { pasted_.taken(slot); }
  bool last_keystroke_pasted() const override { return pasted_.last_taken(); }
  void show_key_labels(std::vector<KeyLabelPlace> places) override {
    key_labels_ = std::move(places);
  }
  // The labels the program shows now.
  const std::vector<KeyLabelPlace>& key_labels() const { return key_labels_; }

  // The program has ended: its last frame is presented.
  void finish(Pc& pc);
  // The display must be presented anew at the next chance.
  void redraw() { drawn_ = false; }

  // The keys and clicks held for the program, not yet delivered.
  size_t keys_waiting() const { return keys_.size(); }

  // Tuning, in the units their names say.
  uint64_t input_check_ns = 1'000'000;  // read the input at most this often
  uint64_t frame_ns = 16'666'667;       // while working: about 60 frames a second
  int idle_after_polls = 16;            // empty polls in a row that make the program idle
  int idle_wait_ms = 50;                // longest single wait while idle

 private:
  // While the display cannot show the screen, the keys wait.
  bool keys_wait() const { return !display_.shows_screen(); }
  void check_input(Pc& pc, uint64_t now, bool waiting = false);
  void read_input(uint64_t now);
  void check_ending(Pc& pc);
  void take(const InputEvent& in);
  void deliver_key(Pc& pc, bool waiting);
  void deliver_paced(Pc& pc, bool waiting);
  bool deliver(Pc& pc, const InputEvent& in);
  void deliver_past_paste(Pc& pc);
  std::optional<int> click(const Click& c);
  bool stale(const Pc& pc) const;
  void draw(Pc& pc);
  uint64_t now_ms() { return now_ns() / 1'000'000; }

  RealClock real_clock_;
  Clock& clock_;
  Display& display_;
  InputSource& input_;
  InputSource::Take take_;
  FileCalls files_;
  std::deque<InputEvent> keys_;
  // How many keys at the front of the queue came while the display could
  // not show the screen.
  size_t paced_ = 0;
  std::vector<KeyLabelPlace> key_labels_;
  std::optional<int> pressed_label_;  // the function key whose label the mouse went down on
  bool dropping_paste_ = false;       // the rest of a paste is typed ahead, discarded
  PastedKeys pasted_;
  uint64_t last_input_check_ns_ = 0;
  uint64_t last_frame_ns_ = 0;
  int64_t today_second_ = -1;  // the second today_ was worked out for
  Date today_;
  uint64_t drawn_activity_ = 0;
  bool drawn_ = false;
  uint64_t seen_activity_ = 0;
  int idle_streak_ = 0;
};
