#include "host/terminal_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/terminal_charset.h"
#include "host/terminal_mouse.h"
#include "pc/dos.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {

std::string SizeNotice(int rows, int columns) {
  std::string text = "QUORVEX needs a terminal of at least 80x24; this one is " +
                     std::to_string(columns) + "x" + std::to_string(rows) + ".";
  if (int(text.size()) > columns) text.resize(size_t(std::max(columns, 0)));
  return text;
}

}  // namespace

TerminalHost::TerminalHost(int in_fd, int out_fd, TerminalDatabase database, int esc_delay_ms)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      caps_(database.caps),
      decoder_(
          std::move(database.keys), [this](const TerminalInput& in) { take_input(in); },
          LocaleCharacterDecoder()),
      encoder_(database.caps) {
  decoder_.sequence_gap_ms = esc_delay_ms;
}

TerminalHost::~TerminalHost() { stop(); }

std::optional<std::string> TerminalHost::start() {
  std::string enter = caps_.enter_seq + "\x1b[0m\x1b[H\x1b[2J" + caps_.hide_cursor_seq;
  std::string leave = RestoreSequence(caps_) + caps_.leave_seq;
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

void TerminalHost::stop() {
  if (!session_) return;
  flush();
  session_.reset();
}

void TerminalHost::finish(Pc& pc) {
  if (pc.activity != drawn_activity_ || !drawn_) draw(pc);
  stop();
}

uint64_t TerminalHost::now_ns() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count());
}

// F4 asks once a file: the local date is worked out once a second.
Date TerminalHost::today() {
  time_t t = time(nullptr);
  if (int64_t(t) == today_second_) return today_;
  tm local{};
  localtime_r(&t, &local);
  today_ = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  today_second_ = int64_t(t);
  return today_;
}

void TerminalHost::service(Pc& pc) {
  uint64_t now = now_ns();
  if (now - last_input_check_ns_ < input_check_ns) return;
  last_input_check_ns_ = now;
  check_input(pc, now);
  if ((pc.activity != drawn_activity_ || !drawn_) && now - last_frame_ns_ >= frame_ns) draw(pc);
}

void TerminalHost::idle(Pc& pc) {
  if (pc.activity != seen_activity_) {
    seen_activity_ = pc.activity;
    idle_streak_ = 0;
  }
  if (++idle_streak_ < idle_polls) {
    service(pc);
    return;
  }
  // The program waits: show what it shows, then wait for the terminal.
  check_input(pc, now_ns());
  if (idle_streak_ == 0) return;  // a key went in: let the program see it
  if (pc.activity != drawn_activity_ || !drawn_) draw(pc);
  // Keys still queued here cannot go in now (pasted text the full keyboard
  // buffer has no room for, keys waiting for the screen to show): the wait
  // costs nothing and ends as soon as the terminal says more.
  int timeout_ms = idle_wait_ms;
  if (auto deadline = decoder_.deadline_ms()) {
    uint64_t now = now_ms();
    timeout_ms =
        *deadline <= now ? 0 : int(std::min<uint64_t>(*deadline - now, uint64_t(timeout_ms)));
  }
  wait_for_input(timeout_ms);
  check_input(pc, now_ns());
}

void TerminalHost::bell(Pc&) {
  out_ += caps_.bell_seq;
  flush();
}

void TerminalHost::pause_ms(Pc& pc, int ms) {
  if (pc.activity != drawn_activity_ || !drawn_) draw(pc);
  uint64_t end = now_ms() + uint64_t(std::max(ms, 0));
  for (uint64_t now = now_ms(); now < end; now = now_ms()) {
    wait_for_input(int(end - now));
    read_input(now_ns());
    decoder_.timeout(now_ms());
    check_signals(pc);
  }
}

void TerminalHost::check_input(Pc& pc, uint64_t now) {
  read_input(now);
  decoder_.timeout(now / 1'000'000);
  check_signals(pc);
  deliver_key(pc);
}

void TerminalHost::read_input(uint64_t now) {
  if (hung_up_) return;
  char buf[256];
  for (;;) {
    ssize_t n = read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      decoder_.add(std::string_view(buf, size_t(n)), now / 1'000'000);
      if (!decoder_.in_paste()) dropping_paste_ = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) hung_up_ = true;
    return;
  }
}

void TerminalHost::check_signals(Pc& pc) {
  if (!session_) return;
  if (session_->take_resize()) {
    update_size();
    drawn_ = false;
  }
  int sig = session_->ending_signal();
  if (sig == 0 && hung_up_) sig = SIGHUP;
  // A message file already begun is finished first: the program ends at
  // the first chance after it is closed.
  if (sig != 0 && pc.open_files == 0) throw ProgramExit{128 + sig};
}

void TerminalHost::discard_keys(Pc&) {
  read_input(now_ns());  // what the terminal holds that the program has not read
  decoder_.drop_pending();
  dropping_paste_ = decoder_.in_paste();
  keys_.clear();
  pressed_label_.reset();
}

void TerminalHost::take_input(const TerminalInput& input) {
  if (input.pasted && dropping_paste_) return;
  keys_.push_back(input);
}

// A typed key goes in; a click goes in as the key it names, if any. True
// when a key went in.
bool TerminalHost::deliver(Pc& pc, const TerminalInput& in) {
  std::optional<KeyPress> k = in.press;
  if (in.mouse) {
    std::optional<int> key = click(pc, *in.mouse);
    k = key ? std::optional<KeyPress>(function_key(*key)) : std::nullopt;
  }
  if (!k) return false;
  pc.keyboard_interrupt(*k);
  idle_streak_ = 0;
  return true;
}

// A typed key or a click waiting behind pasted text that the keyboard buffer
// has no room for goes in ahead of it: the program may not be reading keys
// (pasted on the main screen), and a function key must still reach it.
void TerminalHost::deliver_past_paste(Pc& pc) {
  auto typed =
      std::find_if(keys_.begin(), keys_.end(), [](const TerminalInput& in) { return !in.pasted; });
  if (typed == keys_.end()) return;
  TerminalInput in = *typed;
  keys_.erase(typed);
  deliver(pc, in);
}

// A press and a release of the left button on the same function key's label
// is that key (the cell as the terminal shows it: at 24 rows, the PC's row 2
// can stand on the terminal's first row).
std::optional<int> TerminalHost::click(Pc& pc, const MouseButton& mouse) {
  if (mouse.button != 0 || mouse.motion) return std::nullopt;
  const ScreenView& view = encoder_.view();  // the PC rows the terminal shows
  int row = mouse.row - 1;
  std::optional<int> key;
  if (row < view.rows) key = FunctionKeyUnder(pc, view.first_row + row, mouse.column - 1);
  if (mouse.pressed) {
    pressed_label_ = key;
    return std::nullopt;
  }
  std::optional<int> clicked = key && key == pressed_label_ ? key : std::nullopt;
  pressed_label_.reset();
  return clicked;
}

// One typed key or click per check, as the keyboard interrupts would come;
// pasted keys as many as the keyboard buffer has room for.
void TerminalHost::deliver_key(Pc& pc) {
  if (!pc.interrupts || keys_wait()) return;
  while (!keys_.empty()) {
    TerminalInput in = keys_.front();
    if (in.pasted && keyboard_full(pc)) return deliver_past_paste(pc);
    keys_.pop_front();
    if (deliver(pc, in) && !in.pasted) return;
  }
}

void TerminalHost::draw(Pc& pc) {
  last_frame_ns_ = now_ns();
  drawn_activity_ = pc.activity;
  drawn_ = true;
  if (too_small_ || !session_) return;
  encoder_.encode(CaptureFrame(pc), out_);
  flush();
}

void TerminalHost::wait_for_input(int timeout_ms) {
  if (hung_up_) {
    timespec ts{timeout_ms / 1000, long(timeout_ms % 1000) * 1'000'000};
    nanosleep(&ts, nullptr);
    return;
  }
  pollfd p{in_fd_, POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  if (n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hung_up_ = true;
}

void TerminalHost::update_size() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    columns_ = ws.ws_col;
  }
  too_small_ = !TerminalFits(rows_, columns_);
  out_ += "\x1b[0m\x1b[H\x1b[2J";
  encoder_.set_terminal_size(rows_, columns_);
  if (too_small_) out_ += SizeNotice(rows_, columns_) + caps_.hide_cursor_seq;
  flush();
}

void TerminalHost::flush() {
  if (out_.empty()) return;
  if (!hung_up_ && !(session_ ? session_->write(out_) : WriteAll(out_fd_, out_))) hung_up_ = true;
  out_.clear();
}

ProgramEnd RunOnTerminal(const std::function<ProgramEnd(Pc&)>& program) {
  std::setlocale(LC_CTYPE, "");  // the character set the terminal takes and sends
  TerminalDatabase database = ReadTerminalDatabase(STDOUT_FILENO);
  // Nothing is drawn on a terminal that cannot show the screen.
  if (auto why = TerminalUnusable(database.facts)) return {1, why};
  return RunOnTerminal(STDIN_FILENO, STDOUT_FILENO, std::move(database),
                       EscDelayMs(std::getenv("ESCDELAY")), program);
}

ProgramEnd RunOnTerminal(int in_fd, int out_fd, TerminalDatabase database, int esc_delay_ms,
                         const std::function<ProgramEnd(Pc&)>& program) {
  TerminalHost host(in_fd, out_fd, std::move(database), esc_delay_ms);
  Pc pc(host);
  if (auto why = host.start()) return {1, why};
  ProgramEnd end = program(pc);  // the host gives the terminal back if this throws
  host.finish(pc);
  return end;
}
