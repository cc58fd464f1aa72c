// The host that runs the PC in a Windows console: the CRT clock is real
// time; video memory goes to the console's cells when the program waits and
// at most about 60 times a second while it works; key events of the
// console become key presses through the keyboard interrupt; the console's
// control events end the program once no file is open.
//
// The program's idle loop spins by design. When it has polled several
// times in a row with nothing else happening, the host waits on the
// console's input for a few milliseconds at a time: an idle program costs
// next to no CPU, and a key still lands at once because the wait ends when
// input arrives.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "host/windows_console.h"
#include "host/windows_files.h"
#include "host/windows_screen.h"
#include "pc/host.h"
#include "pc/key.h"

struct WindowsHost : Host {
  WindowsHost(HANDLE input, HANDLE output);
  ~WindowsHost() override;

  // Takes the console (own screen buffer, raw input, title); gives it back.
  void start();
  void stop();
  // Draws what the program left on the screen, then gives the console back.
  void finish(Pc& pc);

  uint64_t now_ns() override;
  Date today() override;
  void service(Pc& pc) override;
  void idle(Pc& pc) override;
  void bell(Pc& pc) override;
  void pause_ms(Pc& pc, int ms) override;
  FileCalls& files() override { return files_; }

  // Tuning, in the units their names say.
  uint64_t input_check_ns = 1'000'000;  // read the console at most this often
  uint64_t frame_ns = 16'666'667;       // while working: about 60 frames a second
  int idle_polls = 16;                  // empty polls in a row that make the program idle
  int idle_wait_ms = 50;                // longest single wait while idle

 private:
  void check_input(Pc& pc);
  void read_input();
  void check_events(Pc& pc);
  void deliver_key(Pc& pc);
  void draw(Pc& pc);
  void wait_for_input(int timeout_ms);

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  FileCalls files_ = WindowsFileCalls();
  std::optional<ConsoleSession> session_;
  std::deque<KeyPress> keys_;
  std::optional<ConsoleFrame> shown_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  uint64_t last_input_check_ns_ = 0;
  uint64_t last_frame_ns_ = 0;
  uint64_t drawn_activity_ = 0;
  bool drawn_ = false;
  uint64_t seen_activity_ = 0;
  int idle_streak_ = 0;
  bool input_gone_ = false;
};

// True when standard input and output are both the console.
bool StdioIsConsole();

// Runs a program in the console of standard input and output: the last
// frame it drew is shown before the console is given back, on every way
// out. Returns how the program ended.
ProgramEnd RunOnConsole(const std::function<ProgramEnd(Pc&)>& program);

// The console host under the terminal host's name, so that the executable
// chooses its host by platform alone. Standard input or output that is not
// the console (a pipe, a file, the null device) ends with status 1.
ProgramEnd RunOnTerminal(const std::function<ProgramEnd(Pc&)>& program);

// True when the console shows UTF-8 (its output code page is 65001), for
// text the program prints on standard output.
bool ConsoleTakesUtf8();
