// The host that runs the PC in a real terminal: the shared run loop
// (host/runtime/host.h) over the terminal's devices. The display is the
// terminal's screen, drawn through the frame encoder; the input is what the
// terminal sends, through the key decoder; the terminal session's signals
// and a hang-up ask the program to end.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/ansi/frame.h"
#include "host/ansi/keys.h"
#include "host/ansi/profile.h"
#include "host/runtime/host.h"
#include "host/terminal/session.h"
#include "pc/host.h"

// The terminal as a display and an input source.
struct TerminalDevices final : Display, InputSource {
  TerminalDevices(int in_fd, int out_fd, TerminalProfile profile, int esc_delay_ms);

  // Takes the terminal (raw mode, alternate screen); gives it back. A
  // terminal that cannot be put into raw mode is left as it is, and start
  // says why.
  std::optional<std::string> start();
  void stop();

  void present(const Pc& pc) override;
  // While the terminal is too small to show the screen, the keys typed wait
  // in the queue: nothing is done blind, and nothing typed (or pasted) is
  // lost; they are taken once the screen shows again.
  bool shows_screen() const override { return !too_small_; }
  bool take_lost() override;
  void bell() override;

  bool read(uint64_t now_ms, const Take& take) override;
  void timeout(uint64_t now_ms, const Take& take) override;
  std::optional<uint64_t> deadline_ms() const override { return decoder_.deadline_ms(); }
  void wait(int timeout_ms) override;
  void drop_pending() override { decoder_.drop_pending(); }
  bool in_paste() const override { return decoder_.in_paste(); }
  int ending_status() override;

 private:
  void emit(const TerminalInput& in);
  void update_size();
  void flush();

  int in_fd_ = -1;
  int out_fd_ = -1;
  TerminalCaps caps_;
  KeyDecoder decoder_;
  FrameEncoder encoder_;
  std::optional<TerminalSession> session_;
  const Take* take_ = nullptr;  // where the decoder's events go while it decodes
  std::string out_;
  int rows_ = 25;
  int columns_ = 80;
  bool too_small_ = false;
  bool hung_up_ = false;
};

// The devices come first, so that the run loop is built on them.
struct TerminalDeviceHolder {
  TerminalDeviceHolder(int in_fd, int out_fd, TerminalProfile profile, int esc_delay_ms)
      : devices(in_fd, out_fd, std::move(profile), esc_delay_ms) {}
  TerminalDevices devices;
};

struct TerminalHost : private TerminalDeviceHolder, HostRuntime {
  TerminalHost(int in_fd, int out_fd, TerminalProfile profile, int esc_delay_ms);
  ~TerminalHost() override;

  std::optional<std::string> start() { return devices.start(); }
  void stop() { devices.stop(); }
  // The program has ended: draws its last frame, then gives the terminal back.
  void finish(Pc& pc);
};

// Runs a program on a terminal of the caller's choosing: the last frame it
// drew is shown before the terminal is given back, on every way out.
ProgramEnd RunOnTerminal(int in_fd, int out_fd, TerminalProfile profile, int esc_delay_ms,
                         const std::function<ProgramEnd(Pc&)>& program);
