// QUORVEX as a board's door: the program on the caller's socket, which the
// board hands over in a DOOR32.SYS drop file or as standard input and
// output. QUORVEX speaks telnet on it itself (or plain bytes, for a board
// that does telnet itself), draws for the boards' PC terminal (ANSI-BBS in
// code page 437), and ends as a hang-up does (129) when the caller goes and
// as SIGTERM does (143) when the caller's time is up, once no message file
// is open.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "host/ansi/devices.h"
#include "host/door/line.h"
#include "host/door/telnet.h"
#include "host/native/native.h"
#include "host/runtime/host.h"
#include "pc/host.h"

struct Pc;

// The caller's socket as the terminal's line.
struct SocketLine final : TerminalLine {
  // `time_limit`: how long the caller may stay, from when the line opens.
  SocketLine(LineSocket in_fd, LineSocket out_fd, bool telnet,
             std::optional<std::chrono::seconds> time_limit)
      : in_fd_(in_fd), out_fd_(out_fd), telnet_(telnet), time_limit_(time_limit) {}

  std::optional<std::string> open(const std::string& enter, const std::string& leave) override;
  void close() override;
  bool is_open() const override { return open_; }
  std::optional<std::string> read() override;
  bool write(const std::string& bytes) override;
  bool wait(int timeout_ms) override;
  bool take_resize() override;
  // The window's size as the caller's telnet says it; without it 80x24,
  // which every BBS terminal shows whole.
  std::optional<TerminalSize> size() override;
  int ending_status() override;

 private:
  bool send_all(const std::string& bytes);
  LineSocket in_fd_;
  LineSocket out_fd_;
  bool telnet_;
  std::optional<std::chrono::seconds> time_limit_;
  std::chrono::steady_clock::time_point opened_;
  TelnetFilter filter_;
  std::optional<StopSignals> signals_;
  std::string leave_;
  bool open_ = false;
  bool gone_ = false;  // the caller hung up: nothing more goes out
};

// Runs the program on the caller's socket; `raw`: no telnet.
ProgramEnd RunOnSocket(LineSocket in_fd, LineSocket out_fd, bool raw,
                       std::optional<std::chrono::seconds> time_limit, int esc_delay_ms,
                       const std::function<ProgramEnd(Pc&)>& program);

// Reads the DOOR32.SYS at `path` and runs the program on the caller's
// socket it names. A drop file that makes no sense (or comm type 0, the
// local console: `local` then runs it) ends with one line and status 2.
ProgramEnd RunDoor32(const std::string& path, bool raw, int esc_delay_ms,
                     const std::function<ProgramEnd(Pc&)>& program,
                     const std::function<ProgramEnd()>& local);
