// The host that runs the PC in a Windows console: the shared run loop
// (host/runtime/host.h) over the console's devices. The display is the
// console's own screen buffer, written cell by cell with the PC's
// attributes; the input is the console's key events; its control events
// (the window closed, logoff, shutdown) ask the program to end.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/runtime/host.h"
#include "host/windows/console.h"
#include "host/windows/screen.h"
#include "pc/host.h"

// The console as a display and an input source.
struct ConsoleDevices final : Display, InputSource {
  ConsoleDevices(HANDLE input, HANDLE output) : input_(input), output_(output) {}

  // Takes the console (own screen buffer, raw input, title), or says in one
  // line why it cannot; gives it back.
  std::optional<std::string> start();
  void stop();

  // Why the console stopped showing the program (a frame it would not take
  // after a few tries, a size it refused), or nullopt. The run then ends at
  // the first chance with status 1, as the system asks for an end.
  const std::optional<std::string>& problem() const { return problem_; }

  void present(const Pc& pc) override;
  bool take_lost() override;
  void bell() override;

  bool read(uint64_t now_ms, const Take& take) override;
  void wait(int timeout_ms) override;
  int ending_status() override;

 private:
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  std::optional<ConsoleSession> session_;
  std::optional<ConsoleFrame> shown_;
  bool lost_ = false;  // the window was resized: everything is drawn anew
  bool input_gone_ = false;
  int failed_frames_ = 0;  // frames in a row the console did not take
  std::optional<std::string> problem_;
};

// The devices come first, so that the run loop is built on them.
struct ConsoleDeviceHolder {
  ConsoleDeviceHolder(HANDLE input, HANDLE output) : devices(input, output) {}
  ConsoleDevices devices;
};

struct WindowsHost : private ConsoleDeviceHolder, HostRuntime {
  WindowsHost(HANDLE input, HANDLE output);
  ~WindowsHost() override;

  std::optional<std::string> start();
  void stop() { devices.stop(); }
  const std::optional<std::string>& console_problem() const { return devices.problem(); }
  // Draws what the program left on the screen, then gives the console back.
  void finish(Pc& pc);
};

// Runs a program in the console of `input` and `output`: the last frame it
// drew is shown before the console is given back, on every way out. Returns
// how the program ended; a console that cannot be set up, or stops showing
// the program, ends it with status 1 and one line that says why.
ProgramEnd RunOnConsole(HANDLE input, HANDLE output, const std::function<ProgramEnd(Pc&)>& program);
