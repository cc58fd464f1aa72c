// The host that runs the PC in a real terminal: the CRT clock is real time;
// video memory is drawn on the terminal when the program waits and at most
// about 60 times a second while it works; terminal input becomes key presses
// through the keyboard interrupt; signals end the program once no file is
// open.
//
// The program's idle loop spins by design. When it has polled several times
// in a row with nothing else happening, the host waits on the terminal for a
// few milliseconds at a time: an idle program costs next to no CPU, and a key
// still lands at once because the wait ends when input arrives.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "host/posix_files.h"
#include "host/terminal_caps.h"
#include "host/terminal_frame.h"
#include "host/terminal_keys.h"
#include "host/terminal_session.h"
#include "pc/host.h"

struct TerminalHost : Host {
  TerminalHost(int in_fd, int out_fd, TerminalDatabase database, int esc_delay_ms);
  ~TerminalHost() override;

  // Takes the terminal (raw mode, alternate screen); gives it back. A
  // terminal that cannot be put into raw mode is left as it is, and start
  // says why.
  std::optional<std::string> start();
  void stop();
  // The program has ended: draws its last frame, then gives the terminal back.
  void finish(Pc& pc);

  uint64_t now_ns() override;
  Date today() override;
  void service(Pc& pc) override;
  void idle(Pc& pc) override;
  void bell(Pc& pc) override;
  void pause_ms(Pc& pc, int ms) override;
  FileCalls& files() override { return files_; }

  // While the terminal is too small to show the screen, the keys typed wait
  // in the queue: nothing is done blind, and nothing typed (or pasted) is
  // lost; they are taken once the screen shows again.
  bool keys_wait() const { return too_small_; }
  void discard_keys(Pc& pc) override;

  // The keys and clicks the host holds for the program, not yet delivered.
  size_t keys_waiting() const { return keys_.size(); }

  // Tuning, in the units their names say.
  uint64_t input_check_ns = 1'000'000;  // read the terminal at most this often
  uint64_t frame_ns = 16'666'667;       // while working: about 60 frames a second
  int idle_polls = 16;                  // empty polls in a row that make the program idle
  int idle_wait_ms = 50;                // longest single wait while idle

 private:
  void check_input(Pc& pc, uint64_t now);
  void read_input(uint64_t now);
  void check_signals(Pc& pc);
  void deliver_key(Pc& pc);
  void take_input(const TerminalInput& input);
  bool deliver(Pc& pc, const TerminalInput& in);
  void deliver_past_paste(Pc& pc);
  std::optional<int> click(Pc& pc, const MouseButton& mouse);
  void draw(Pc& pc);
  void wait_for_input(int timeout_ms);
  void update_size();
  void flush();
  uint64_t now_ms() { return now_ns() / 1'000'000; }

  int in_fd_ = -1;
  int out_fd_ = -1;
  TerminalCaps caps_;
  KeyDecoder decoder_;
  FrameEncoder encoder_;
  FileCalls files_ = PosixFileCalls();
  std::optional<TerminalSession> session_;
  std::deque<TerminalInput> keys_;
  std::optional<int> pressed_label_;  // the function key whose label the mouse went down on
  bool dropping_paste_ = false;       // the rest of a paste is typed ahead, discarded
  std::string out_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  uint64_t last_input_check_ns_ = 0;
  uint64_t last_frame_ns_ = 0;
  int64_t today_second_ = -1;  // the second today_ was worked out for
  Date today_;
  uint64_t drawn_activity_ = 0;
  bool drawn_ = false;
  uint64_t seen_activity_ = 0;
  int idle_streak_ = 0;
  int rows_ = 25;
  int columns_ = 80;
  bool too_small_ = false;
  bool hung_up_ = false;
};

// Runs a program on the terminal on standard input and output: the last
// frame it drew is shown before the terminal is given back, on every way
// out. Returns how the program ended.
ProgramEnd RunOnTerminal(const std::function<ProgramEnd(Pc&)>& program);
// The same on a terminal of the caller's choosing.
ProgramEnd RunOnTerminal(int in_fd, int out_fd, TerminalDatabase database, int esc_delay_ms,
                         const std::function<ProgramEnd(Pc&)>& program);
