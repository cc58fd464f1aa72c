/*
 * Connects the running PC to a Windows console. The PC calls service while it works and idle while
 * it polls; both read console events into the key queue, hand over at most one key per check
 * through the keyboard interrupt, and draw when the activity count has moved since the last
 * drawing. Input and drawing need a session, so start comes before them and stop or finish after.
 * A pending console ending leaves through these calls as a ProgramExit exception.
 */
#include "host/windows_host.h"

#include <algorithm>
#include <cstdio>

#include "host/windows_keys.h"
#include "pc/dos.h"
#include "pc/pc.h"

WindowsHost::WindowsHost(HANDLE input, HANDLE output) : input_(input), output_(output) {}

WindowsHost::~WindowsHost() { stop(); }

void WindowsHost::start() {
  session_.emplace(input_, output_);
  // Forgetting the last frame forces a full first drawing, as the new session's screen shows none
  // of it.
  shown_.reset();
  drawn_ = false;
}

void WindowsHost::stop() { session_.reset(); }

void WindowsHost::finish(Pc& pc) {
  if (pc.activity != drawn_activity_ || !drawn_) draw(pc);
  stop();
}

uint64_t WindowsHost::now_ns() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count());
}

Date WindowsHost::today() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay};
}

void WindowsHost::service(Pc& pc) {
  uint64_t now = now_ns();
  // Returning here skips drawing too, so a frame can be no more frequent than an input check.
  if (now - last_input_check_ns_ < input_check_ns) return;
  last_input_check_ns_ = now;
  check_input(pc);
  if ((pc.activity != drawn_activity_ || !drawn_) && now - last_frame_ns_ >= frame_ns) draw(pc);
}

void WindowsHost::idle(Pc& pc) {
  if (pc.activity != seen_activity_) {
    seen_activity_ = pc.activity;
    idle_streak_ = 0;
  }
  // With idle_polls at 16, polls 1 to 15 only do the usual service and the 16th goes on to wait.
  // The streak then stays high, so each later poll waits too until a key or new activity resets
  // it.
  if (++idle_streak_ < idle_polls) {
    service(pc);
    return;
  }
  // The program waits: show what it shows, then wait for the console.
  check_input(pc);
  if (idle_streak_ == 0) return;  // a key went in: let the program see it
  if (pc.activity != drawn_activity_ || !drawn_) draw(pc);
  // Keys still queued here mean that interrupts are off; waiting would only delay the program that
  // has to turn them on.
  if (!keys_.empty()) return;
  wait_for_input(idle_wait_ms);
  check_input(pc);
}

void WindowsHost::bell(Pc&) {
  if (!session_ || session_->screen() == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteConsoleW(session_->screen(), L"\a", 1, &written, nullptr);
}

// Keys typed during the pause are queued but not delivered; an ending can still cut it short. A
// negative ms counts as 0.
void WindowsHost::pause_ms(Pc& pc, int ms) {
  if (pc.activity != drawn_activity_ || !drawn_) draw(pc);
  uint64_t end = now_ns() / 1'000'000 + uint64_t(std::max(ms, 0));
  for (uint64_t now = now_ns() / 1'000'000; now < end; now = now_ns() / 1'000'000) {
    wait_for_input(int(end - now));
    read_input();
    check_events(pc);
  }
}

void WindowsHost::check_input(Pc& pc) {
  read_input();
  check_events(pc);
  deliver_key(pc);
}

void WindowsHost::read_input() {
  if (input_gone_ || !session_) return;
  for (int breaks = session_->take_breaks(); breaks > 0; --breaks)
    keys_.push_back(WindowsCtrlBreakPress());
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting)) {
      // Final for this host: later waits become plain sleeps, so a dead input handle cannot end
      // them at once and make the idle loop spin.
      input_gone_ = true;
      return;
    }
    if (waiting == 0) return;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records, DWORD(std::size(records)), &got) || got == 0) {
      input_gone_ = true;
      return;
    }
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        session_->keep_size();  // the window changed: 80x25 again, everything drawn anew
        drawn_ = false;
        shown_.reset();
      }
      if (r.EventType != KEY_EVENT) continue;
      std::optional<KeyPress> press = KeyPressOfEvent(r.Event.KeyEvent);
      if (!press) continue;
      // A held key may arrive as one record: a count of 3 queues three presses, and 0 counts as
      // one.
      for (WORD n = std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1); n > 0; --n)
        keys_.push_back(*press);
    }
  }
}

void WindowsHost::check_events(Pc& pc) {
  if (!session_) return;
  int status = session_->ending_status();
  // A message file already begun is finished first: the program ends at
  // the first chance after it is closed.
  if (status != 0 && pc.open_files == 0) throw ProgramExit{status};
}

void WindowsHost::deliver_key(Pc& pc) {
  // While interrupts are off the key stays at the front of the queue for a later check.
  if (!pc.interrupts || keys_.empty()) return;
  KeyPress k = keys_.front();
  keys_.pop_front();
  pc.keyboard_interrupt(k);
  idle_streak_ = 0;
}

void WindowsHost::draw(Pc& pc) {
  // Recorded before the early returns, so that with no screen or an unchanged frame the callers do
  // not ask again until activity moves.
  last_frame_ns_ = now_ns();
  drawn_activity_ = pc.activity;
  drawn_ = true;
  if (!session_ || session_->screen() == INVALID_HANDLE_VALUE) return;
  HANDLE screen = session_->screen();
  ConsoleFrame next = CaptureConsoleFrame(pc);
  if (shown_ && SameFrame(*shown_, next)) return;
  bool cells_differ =
      !shown_ ||
      !std::equal(next.cells.begin(), next.cells.end(), shown_->cells.begin(),
                  [](const CHAR_INFO& a, const CHAR_INFO& b) {
                    return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
                  });
  if (cells_differ) {
    SMALL_RECT area{0, 0, kConsoleColumns - 1, kConsoleRows - 1};
    WriteConsoleOutputW(screen, next.cells.data(), COORD{kConsoleColumns, kConsoleRows},
                        COORD{0, 0}, &area);
  }
  CONSOLE_CURSOR_INFO cursor{next.cursor.size_percent, next.cursor.visible};
  SetConsoleCursorInfo(screen, &cursor);
  SetConsoleCursorPosition(screen, next.cursor_place);
  shown_ = next;
}

void WindowsHost::wait_for_input(int timeout_ms) {
  if (input_gone_ || !session_) {
    Sleep(DWORD(std::max(timeout_ms, 0)));
    return;
  }
  // Either handle ends the wait: new input, or the session's wake signal.
  HANDLE handles[2] = {input_, session_->wake()};
  WaitForMultipleObjects(2, handles, FALSE, DWORD(std::max(timeout_ms, 0)));
}

bool StdioIsConsole() {
  DWORD mode = 0;
  // GetConsoleMode fails on a handle that is not a console, such as a pipe or file.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

bool ConsoleTakesUtf8() { return GetConsoleOutputCP() == CP_UTF8; }

ProgramEnd RunOnConsole(const std::function<ProgramEnd(Pc&)>& program) {
  // Declared before pc, which refers to it, so it is destroyed after pc.
  WindowsHost host(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
  Pc pc(host);
  host.start();
  ProgramEnd end = program(pc);  // the host gives the console back if this throws
  host.finish(pc);
  return end;
}

ProgramEnd RunOnTerminal(const std::function<ProgramEnd(Pc&)>& program) {
  if (!StdioIsConsole()) {
    std::fprintf(stderr, "QUORVEX needs an interactive terminal.\n");
    return {1, std::nullopt};
  }
  return RunOnConsole(program);
}
