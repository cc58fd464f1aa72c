#include "host/ansi/devices.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// A hang-up's status, 128 + SIGHUP (1), also where the system has no SIGHUP
// (Windows).
constexpr int kHangUpStatus = 129;

// The notice shown instead of the screen, one row per entry.
std::string SizeNoticeText(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i)
    out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
  return out;
}

}  // namespace

AnsiDevices::AnsiDevices(TerminalLine& line, TerminalProfile profile, KeyTiming timing,
                         KeysForType keys_for_type)
    : line_(line),
      keys_for_type_(std::move(keys_for_type)),
      caps_(profile.caps),
      decoder_(
          std::move(profile.keys), [this](const TerminalInput& in) { emit(in); },
          std::move(profile.characters)),
      encoder_(profile.caps) {
  decoder_.sequence_gap_ms = timing.esc_delay_ms;
  decoder_.network_gap_ms = timing.network_gap_ms;
  decoder_.esc_digit_together_is_function_key = caps_.esc_digit_together_is_function_key;
}

std::optional<std::string> AnsiDevices::start() {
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
  // The input modes the program asks for go with `enter` and `leave`, so
  // every way out and every stop turns them off.
  enter += caps_.input_modes_on;
  leave.insert(0, caps_.input_modes_off);
  if (auto why = line_.open(enter, leave)) return why;
  take_terminal_type();
  update_size();
  return std::nullopt;
}

void AnsiDevices::take_terminal_type() {
  if (!keys_for_type_) return;
  if (std::optional<std::string> type = line_.take_terminal_type())
    decoder_.set_table(keys_for_type_(*type));
}

void AnsiDevices::stop() {
  if (!line_.is_open()) return;
  flush();
  line_.close();
}

void AnsiDevices::present(const Pc& pc) {
  if (too_small_ || !line_.is_open()) return;
  encoder_.encode(CaptureFrame(pc), out_);
  flush();
}

bool AnsiDevices::take_lost() {
  if (!line_.is_open() || !line_.take_resize()) return false;
  update_size();
  return true;
}

void AnsiDevices::bell() {
  out_ += caps_.bell_seq;
  flush();
}

bool AnsiDevices::read(uint64_t now_ms, const Take& take) {
  if (hung_up_) return false;
  std::optional<std::string> bytes = line_.read();
  if (!bytes) {
    hung_up_ = true;
    return false;
  }
  if (bytes->empty()) return false;
  take_terminal_type();
  take_ = &take;
  decoder_.add(*bytes, now_ms);
  take_ = nullptr;
  return true;
}

void AnsiDevices::timeout(uint64_t now_ms, const Take& take) {
  take_ = &take;
  decoder_.timeout(now_ms);
  take_ = nullptr;
}

// A key goes out as it is; a left button as the cell of the PC screen it is
// on (at 24 rows, the PC's row 2 can stand on the terminal's first row),
// or off the screen; other buttons, the wheel and motion do nothing.
void AnsiDevices::emit(const TerminalInput& in) {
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

void AnsiDevices::wait(int timeout_ms) {
  if (hung_up_) {  // nothing more comes: the time passes all the same
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
    return;
  }
  if (!line_.wait(timeout_ms)) hung_up_ = true;
}

int AnsiDevices::ending_status() {
  if (!line_.is_open()) return 0;
  if (int status = line_.ending_status()) return status;
  return hung_up_ ? kHangUpStatus : 0;
}

void AnsiDevices::update_size() {
  if (auto size = line_.size()) size_ = *size;
  too_small_ = !TerminalFits(size_.rows, size_.columns);
  out_ += "\x1b[0m\x1b[H\x1b[2J";
  encoder_.set_terminal_size(size_.rows, size_.columns);
  if (too_small_)
    out_ += SizeNoticeText(SizeNotice(size_.rows, size_.columns)) + caps_.hide_cursor_seq;
  flush();
}

void AnsiDevices::flush() {
  if (out_.empty()) return;
  if (!hung_up_ && !line_.write(out_)) hung_up_ = true;
  out_.clear();
}
