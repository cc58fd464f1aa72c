#include "host/terminal/host.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/door/door.h"
#include "host/native/utf8.h"
#include "host/runtime/interactive.h"
#include "host/terminal/terminfo.h"
#include "pc/pc.h"

std::optional<std::string> TtyLine::open(const std::string& enter, const std::string& leave) {
  session_.emplace(in_fd_, out_fd_, enter, leave);
  if (int error = session_->raw_mode_error()) {
    session_.reset();
    return "QUORVEX cannot put the terminal into raw mode: " + std::string(std::strerror(error)) +
           ".";
  }
  return std::nullopt;
}

std::optional<std::string> TtyLine::read() {
  char buf[256];
  for (;;) {
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) return std::string(buf, size_t(n));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return std::nullopt;
    return std::string();
  }
}

bool TtyLine::write(const std::string& bytes) {
  return session_ ? session_->write(bytes) : WriteAll(out_fd_, bytes);
}

bool TtyLine::wait(int timeout_ms) {
  pollfd p{in_fd_, POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  return !(n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)));
}

std::optional<TerminalSize> TtyLine::size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    return TerminalSize{ws.ws_row, ws.ws_col};
  return std::nullopt;
}

int TtyLine::ending_status() {
  int sig = session_ ? session_->ending_signal() : 0;
  return sig == 0 ? 0 : 128 + sig;
}

TerminalHost::TerminalHost(int in_fd, int out_fd, TerminalProfile profile, KeyTiming timing)
    : TerminalDeviceHolder(in_fd, out_fd, std::move(profile), timing),
      HostRuntime(devices, devices) {}

TerminalHost::~TerminalHost() { stop(); }

void TerminalHost::finish(Pc& pc) {
  HostRuntime::finish(pc);
  stop();
}

ProgramEnd RunOnTerminal(int in_fd, int out_fd, TerminalProfile profile, KeyTiming timing,
                         const std::function<ProgramEnd(Pc&)>& program) {
  TerminalHost host(in_fd, out_fd, std::move(profile), timing);
  Pc pc(host);
  if (auto why = host.start()) return {1, why};
  ProgramEnd end = program(pc);  // the host gives the terminal back if this throws
  host.finish(pc);
  return end;
}

namespace {

// The terminal on standard input and output, with the profile TERM (or the
// command line) chooses: the boards' PC terminal for its names, whether
// the terminal database knows them or not; else what the database says.
ProgramEnd RunOnUsersTerminal(const TextCharset& charset, const CallerOptions& caller,
                              int esc_delay_ms, const std::function<ProgramEnd(Pc&)>& program) {
  TerminalProfile profile = ReadTerminalDatabase(STDOUT_FILENO, charset.utf8);
  KeyTiming timing(esc_delay_ms);
  if (caller.pc_terminal || IsPcTerminal(profile.facts.term)) {
    // A board's caller, the keys coming over the network through the board.
    profile = PcTerminalProfile(profile.facts, PcKeyFormsFor(profile.facts.term, caller.sco_keys));
    timing.network_gap_ms = NetworkKeyGapMs(std::nullopt);
  } else {
    profile.characters = DecoderFor(charset);
    // Nothing is drawn on a terminal that cannot show the screen.
    if (auto why = TerminalUnusable(profile.facts)) return {1, why};
  }
  return RunOnTerminal(STDIN_FILENO, STDOUT_FILENO, std::move(profile), timing, program);
}

}  // namespace

ProgramEnd RunInteractive(const TextCharset& charset, const CallerOptions& caller,
                          const std::function<ProgramEnd(Pc&)>& program) {
  int esc_delay_ms = EscDelayMs(std::getenv("ESCDELAY"));
  auto on_terminal = [&] {
    if (!StdioIsInteractive()) return ProgramEnd{1, "QUORVEX needs an interactive terminal."};
    return RunOnUsersTerminal(charset, caller, esc_delay_ms, program);
  };
  DoorOptions door;
  door.raw = caller.raw;
  door.esc_delay_ms = esc_delay_ms;
  door.sco_keys = caller.sco_keys;
  if (!caller.door32_file.empty()) return RunDoor32(caller.door32_file, door, program, on_terminal);
  // A board that hands the caller's socket over as standard input and output.
  if (StdioIsSocket()) return RunOnSocket(STDIN_FILENO, STDOUT_FILENO, door, program);
  return RunOnUsersTerminal(charset, caller, esc_delay_ms, program);
}
