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

#include "host/native/utf8.h"
#include "host/runtime/interactive.h"
#include "host/terminal/terminfo.h"
#include "pc/pc.h"

namespace {

// The notice shown instead of the screen, one row per entry.
std::string SizeNoticeText(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i)
    out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
  return out;
}

}  // namespace

TerminalDevices::TerminalDevices(int in_fd, int out_fd, TerminalProfile profile, int esc_delay_ms)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      caps_(profile.caps),
      decoder_(
          std::move(profile.keys), [this](const TerminalInput& in) { emit(in); },
          profile.characters),
      encoder_(profile.caps) {
  decoder_.sequence_gap_ms = esc_delay_ms;
  decoder_.esc_digit_together_is_function_key = caps_.esc_digit_together_is_function_key;
}

std::optional<std::string> TerminalDevices::start() {
  std::string enter = caps_.enter_seq + "\x1b[0m\x1b[H\x1b[2J" + caps_.hide_cursor_seq;
  // The screen is cleared in the terminal's own colours with the cursor at
  // the start of its first line before it is given back: where the terminal
  // has no alternate screen (or ignores it), that is what the shell's prompt
  // comes back to; elsewhere it is the alternate screen, which goes.
  std::string leave = RestoreSequence(caps_) + "\x1b[H\x1b[2J" + caps_.leave_seq;
  if (caps_.title) {
    enter += TitleEnterSequence();
    leave += TitleLeaveSequence();
  }
  session_.emplace(in_fd_, out_fd_, enter, leave);
  if (int error = session_->raw_mode_error()) {
    session_.reset();
    return "QUORVEX cannot put the terminal into raw mode: " + std::string(std::strerror(error)) +
           ".";
  }
  update_size();
  return std::nullopt;
}

void TerminalDevices::stop() {
  if (!session_) return;
  flush();
  session_.reset();
}

void TerminalDevices::present(const Pc& pc) {
  if (too_small_ || !session_) return;
  encoder_.encode(CaptureFrame(pc), out_);
  flush();
}

bool TerminalDevices::take_lost() {
  if (!session_ || !session_->take_resize()) return false;
  update_size();
  return true;
}

void TerminalDevices::bell() {
  out_ += caps_.bell_seq;
  flush();
}

bool TerminalDevices::read(uint64_t now_ms, const Take& take) {
  if (hung_up_) return false;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      take_ = &take;
      decoder_.add(std::string_view(buf, size_t(n)), now_ms);
      take_ = nullptr;
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) hung_up_ = true;
    return false;
  }
}

void TerminalDevices::timeout(uint64_t now_ms, const Take& take) {
  take_ = &take;
  decoder_.timeout(now_ms);
  take_ = nullptr;
}

// A key goes out as it is; a left button as the cell of the PC screen it is
// on (at 24 rows, the PC's row 2 can stand on the terminal's first row),
// or off the screen; other buttons, the wheel and motion do nothing.
void TerminalDevices::emit(const TerminalInput& in) {
  if (!take_) return;
  InputEvent event{in.press, in.pasted, std::nullopt};
  if (in.mouse) {
    const MouseButton& m = *in.mouse;
    if (m.button != 0 || m.motion) return;
    const ScreenView& view = encoder_.view();  // the PC rows the terminal shows
    int row = m.row - 1 < view.rows ? view.first_row + m.row - 1 : -1;
    event.click = Click{row, m.column - 1, m.pressed};
  }
  (*take_)(event);
}

void TerminalDevices::wait(int timeout_ms) {
  if (hung_up_) {
    timespec ts{timeout_ms / 1000, long(timeout_ms % 1000) * 1'000'000};
    nanosleep(&ts, nullptr);
    return;
  }
  pollfd p{in_fd_, POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hung_up_ = true;
}

int TerminalDevices::ending_status() {
  if (!session_) return 0;
  int sig = session_->ending_signal();
  if (sig == 0 && hung_up_) sig = SIGHUP;
  return sig == 0 ? 0 : 128 + sig;
}

void TerminalDevices::update_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    columns_ = ws.ws_col;
  }
  too_small_ = !TerminalFits(rows_, columns_);
  out_ += "\x1b[0m\x1b[H\x1b[2J";
  encoder_.set_terminal_size(rows_, columns_);
  if (too_small_) out_ += SizeNoticeText(SizeNotice(rows_, columns_)) + caps_.hide_cursor_seq;
  flush();
}

void TerminalDevices::flush() {
  if (out_.empty()) return;
  if (!hung_up_ && !(session_ ? session_->write(out_) : WriteAll(out_fd_, out_))) hung_up_ = true;
  out_.clear();
}

TerminalHost::TerminalHost(int in_fd, int out_fd, TerminalProfile profile, int esc_delay_ms)
    : TerminalDeviceHolder(in_fd, out_fd, std::move(profile), esc_delay_ms),
      HostRuntime(devices, devices) {}

TerminalHost::~TerminalHost() { stop(); }

void TerminalHost::finish(Pc& pc) {
  HostRuntime::finish(pc);
  stop();
}

ProgramEnd RunOnTerminal(int in_fd, int out_fd, TerminalProfile profile, int esc_delay_ms,
                         const std::function<ProgramEnd(Pc&)>& program) {
  TerminalHost host(in_fd, out_fd, std::move(profile), esc_delay_ms);
  Pc pc(host);
  if (auto why = host.start()) return {1, why};
  ProgramEnd end = program(pc);  // the host gives the terminal back if this throws
  host.finish(pc);
  return end;
}

ProgramEnd RunInteractive(const TextCharset& charset,
                          const std::function<ProgramEnd(Pc&)>& program) {
  TerminalProfile profile = ReadTerminalDatabase(STDOUT_FILENO, charset.utf8);
  profile.characters = DecoderFor(charset);
  // Nothing is drawn on a terminal that cannot show the screen.
  if (auto why = TerminalUnusable(profile.facts)) return {1, why};
  return RunOnTerminal(STDIN_FILENO, STDOUT_FILENO, std::move(profile),
                       EscDelayMs(std::getenv("ESCDELAY")), program);
}
