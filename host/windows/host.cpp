#include "host/windows/host.h"

#include <algorithm>
#include <cstdlib>

#include "host/ansi/profile.h"
#include "host/door/door.h"
#include "host/runtime/interactive.h"
#include "host/windows/keys.h"
#include "pc/pc.h"

namespace {

constexpr int kFrameTries = 3;

}  // namespace

std::optional<std::string> ConsoleDevices::start() {
  session_.emplace(input_, output_);
  if (std::optional<std::string> why = session_->problem) {
    session_.reset();
    return why;
  }
  shown_.reset();
  lost_ = true;
  failed_frames_ = 0;
  problem_.reset();
  return std::nullopt;
}

void ConsoleDevices::stop() { session_.reset(); }

bool ConsoleDevices::take_lost() {
  bool lost = lost_;
  lost_ = false;
  return lost;
}

void ConsoleDevices::bell() {
  if (!session_ || session_->screen() == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteConsoleW(session_->screen(), L"\a", 1, &written, nullptr);
}

bool ConsoleDevices::read(uint64_t, const Take& take) {
  if (input_gone_ || !session_) return false;
  bool any = false;
  for (int breaks = session_->take_breaks(); breaks > 0; --breaks, any = true)
    take({CtrlBreakPress(), false, std::nullopt});
  DWORD waiting = 0;
  if (!GetNumberOfConsoleInputEvents(input_, &waiting)) {
    input_gone_ = true;
    return any;
  }
  if (waiting == 0) return any;
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (!ReadConsoleInputW(input_, records, DWORD(std::size(records)), &got) || got == 0) {
    input_gone_ = true;
    return any;
  }
  for (DWORD i = 0; i < got; ++i) {
    const INPUT_RECORD& r = records[i];
    if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      // The window changed: 80x25 again, everything drawn anew.
      if (!session_->keep_size() && !problem_)
        problem_ = ConsoleProblem("keep the console's screen 80 by 25", GetLastError());
      shown_.reset();
      lost_ = true;
    }
    if (r.EventType != KEY_EVENT) continue;
    std::optional<KeyPress> press = KeyPressOfEvent(r.Event.KeyEvent);
    if (!press) continue;
    for (WORD n = std::max<WORD>(r.Event.KeyEvent.wRepeatCount, 1); n > 0; --n)
      take({*press, false, std::nullopt});
  }
  return true;
}

int ConsoleDevices::ending_status() {
  int asked = session_ ? session_->ending_status() : 0;
  return asked != 0 ? asked : problem_ ? 1 : 0;
}

void ConsoleDevices::present(const Pc& pc) {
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
    if (!WriteConsoleOutputW(screen, next.cells.data(), COORD{kConsoleColumns, kConsoleRows},
                             COORD{0, 0}, &area)) {
      // Tried again with the next frames; a console that keeps refusing
      // them shows nothing of what the program does.
      if (++failed_frames_ >= kFrameTries && !problem_)
        problem_ = ConsoleProblem("draw on the console", GetLastError());
      shown_.reset();
      return;
    }
    failed_frames_ = 0;
  }
  CONSOLE_CURSOR_INFO cursor{next.cursor.size_percent, next.cursor.visible};
  SetConsoleCursorInfo(screen, &cursor);
  SetConsoleCursorPosition(screen, next.cursor_place);
  shown_ = next;
}

void ConsoleDevices::wait(int timeout_ms) {
  if (input_gone_ || !session_) {
    Sleep(DWORD(std::max(timeout_ms, 0)));
    return;
  }
  HANDLE handles[2] = {input_, session_->wake()};
  WaitForMultipleObjects(2, handles, FALSE, DWORD(std::max(timeout_ms, 0)));
}

WindowsHost::WindowsHost(HANDLE input, HANDLE output)
    : ConsoleDeviceHolder(input, output), HostRuntime(devices, devices) {}

WindowsHost::~WindowsHost() { stop(); }

std::optional<std::string> WindowsHost::start() {
  redraw();
  return devices.start();
}

void WindowsHost::finish(Pc& pc) {
  HostRuntime::finish(pc);
  stop();
}

ProgramEnd RunOnConsole(HANDLE input, HANDLE output,
                        const std::function<ProgramEnd(Pc&)>& program) {
  WindowsHost host(input, output);
  Pc pc(host);
  if (std::optional<std::string> why = host.start()) return {1, why};
  ProgramEnd end = program(pc);  // the host gives the console back if this throws
  host.finish(pc);
  if (std::optional<std::string> why = host.console_problem()) return {1, why, end.file_line};
  return end;
}

// Standard input or output that is not the console (a pipe, a file, the
// null device) ends with status 1. A board's door is handed the caller's
// socket in its drop file (a board on Windows hands no socket over as
// standard input and output): the door host runs the program on it, and a
// drop file for the local console (comm type 0) runs it here.
ProgramEnd RunInteractive(const TextCharset&, const CallerOptions& caller,
                          const std::function<ProgramEnd(Pc&)>& program) {
  auto on_console = [&] {
    if (!StdioIsInteractive()) return ProgramEnd{1, "QUORVEX needs an interactive terminal."};
    return RunOnConsole(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), program);
  };
  if (!caller.door32_file.empty()) {
    DoorOptions door;
    door.raw = caller.raw;
    door.esc_delay_ms = EscDelayMs(std::getenv("ESCDELAY"));
    door.sco_keys = caller.sco_keys;
    return RunDoor32(caller.door32_file, door, program, on_console);
  }
  return on_console();
}
