// The host that runs the PC in a real terminal: the shared run loop
// (host/runtime/host.h) over an ANSI terminal's devices (host/ansi) on the
// tty. The terminal session's signals and a hang-up ask the program to end.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/ansi/devices.h"
#include "host/ansi/profile.h"
#include "host/runtime/host.h"
#include "host/terminal/session.h"
#include "pc/host.h"

// The tty as the terminal's line: raw mode and the session's signals while
// it is open, its size from the kernel.
struct TtyLine final : TerminalLine {
  TtyLine(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

  // A terminal that cannot be put into raw mode is left as it is, and open
  // says why.
  std::optional<std::string> open(const std::string& enter, const std::string& leave) override;
  void close() override { session_.reset(); }
  bool is_open() const override { return session_.has_value(); }
  std::optional<std::string> read() override;
  bool write(const std::string& bytes) override;
  bool wait(int timeout_ms) override;
  bool take_resize() override { return session_ && session_->take_resize(); }
  std::optional<TerminalSize> size() override;
  int ending_status() override;

 private:
  int in_fd_ = -1;
  int out_fd_ = -1;
  std::optional<TerminalSession> session_;
};

// The line and the devices come first, so that the run loop is built on them.
struct TerminalDeviceHolder {
  TerminalDeviceHolder(int in_fd, int out_fd, TerminalProfile profile, KeyTiming timing)
      : line(in_fd, out_fd), devices(line, std::move(profile), timing) {}
  TtyLine line;
  AnsiDevices devices;
};

struct TerminalHost : private TerminalDeviceHolder, HostRuntime {
  TerminalHost(int in_fd, int out_fd, TerminalProfile profile, KeyTiming timing);
  ~TerminalHost() override;

  std::optional<std::string> start() { return devices.start(); }
  void stop() { devices.stop(); }
  // The program has ended: draws its last frame, then gives the terminal back.
  void finish(Pc& pc);
};

// Runs a program on a terminal of the caller's choosing: the last frame it
// drew is shown before the terminal is given back, on every way out.
ProgramEnd RunOnTerminal(int in_fd, int out_fd, TerminalProfile profile, KeyTiming timing,
                         const std::function<ProgramEnd(Pc&)>& program);
