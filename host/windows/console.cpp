#include "host/windows/console.h"

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "host/win32/wide.h"

namespace {

// The control handler and the crash paths run outside the program's flow
// (another thread, an abort), so what they need lives in static storage.
// Only one session exists at a time.
struct Saved {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE original = INVALID_HANDLE_VALUE;  // the user's screen buffer
  DWORD input_mode = 0;
  bool have_input_mode = false;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  bool have_info = false;
  CONSOLE_CURSOR_INFO cursor{};
  bool have_cursor = false;
  std::vector<wchar_t> title;
  volatile LONG active = 0;  // 1 while the console is the program's
};
Saved g_saved;
volatile LONG g_breaks = 0;
volatile LONG g_ending_status = 0;
HANDLE g_wake = nullptr;      // set by the control handler
HANDLE g_finished = nullptr;  // set when the console has been given back
using SignalHandler = void (*)(int);
SignalHandler g_previous_abort = SIG_DFL;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

constexpr short kRows = 25;
constexpr short kColumns = 80;

void GiveBack() {
  if (InterlockedExchange(&g_saved.active, 0) == 0) return;
  if (g_saved.original != INVALID_HANDLE_VALUE) {
    SetConsoleActiveScreenBuffer(g_saved.original);
    if (g_saved.have_info) {
      SetConsoleScreenBufferSize(g_saved.original, g_saved.info.dwSize);
      SetConsoleWindowInfo(g_saved.original, TRUE, &g_saved.info.srWindow);
    }
    // Set again, though the buffer kept it: a console drawn on a terminal
    // (Wine's) shows the cursor of the buffer last drawn until told.
    if (g_saved.have_cursor) SetConsoleCursorInfo(g_saved.original, &g_saved.cursor);
  }
  if (g_saved.have_input_mode) {
    FlushConsoleInputBuffer(g_saved.input);  // what was typed for the program is not the shell's
    SetConsoleMode(g_saved.input, g_saved.input_mode);
  }
  // An empty title too: a console that reports none (Wine's, whose title is
  // the terminal's, which it cannot read) is not left saying QUORVEX.
  SetConsoleTitleW(g_saved.title.empty() ? L"" : g_saved.title.data());
  if (g_finished) SetEvent(g_finished);
}

BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      InterlockedIncrement(&g_breaks);
      if (g_wake) SetEvent(g_wake);
      return TRUE;
    case CTRL_C_EVENT:  // only ever sent from outside: the keyboard's Ctrl-C is a key
      InterlockedCompareExchange(&g_ending_status, 130, 0);
      if (g_wake) SetEvent(g_wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: give the program the time the
      // system allows to finish the file it writes and leave by itself.
      InterlockedCompareExchange(&g_ending_status, event == CTRL_CLOSE_EVENT ? 129 : 143, 0);
      if (g_wake) SetEvent(g_wake);
      if (g_finished) WaitForSingleObject(g_finished, 4000);
      GiveBack();
      return TRUE;
    default:
      return FALSE;
  }
}

void OnAbort(int sig) {
  GiveBack();
  std::signal(sig, g_previous_abort);
  std::raise(sig);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception) {
  GiveBack();
  return g_previous_filter ? g_previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

bool IsFullScreen(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return GetConsoleScreenBufferInfo(screen, &info) && info.dwSize.X == kColumns &&
         info.dwSize.Y == kRows && info.srWindow.Left == 0 && info.srWindow.Top == 0 &&
         info.srWindow.Right == kColumns - 1 && info.srWindow.Bottom == kRows - 1;
}

// An 80x25 buffer with an 80x25 window: the window first shrinks to fit the
// buffer it shows, then the buffer takes its size, then the window grows.
// False when the buffer is not 80x25 afterwards (GetLastError says why); a
// window the console keeps smaller only shows less of it.
bool MakeScreen(HANDLE screen) {
  SMALL_RECT one{0, 0, 0, 0};
  SetConsoleWindowInfo(screen, TRUE, &one);
  BOOL sized = SetConsoleScreenBufferSize(screen, COORD{kColumns, kRows});
  DWORD error = GetLastError();
  SMALL_RECT full{0, 0, kColumns - 1, kRows - 1};
  SetConsoleWindowInfo(screen, TRUE, &full);
  DWORD mode = 0;
  if (GetConsoleMode(screen, &mode))
    SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT);  // the bell rings; no wrap, no scroll
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screen, &info) && info.dwSize.X == kColumns &&
      info.dwSize.Y == kRows)
    return true;
  SetLastError(sized ? ERROR_INVALID_PARAMETER : error);
  return false;
}

}  // namespace

DWORD RawInputMode() { return ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT; }

std::string ConsoleProblem(const char* what, DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason =
      length > 0 ? Narrow(std::wstring_view(text, length)) : "error " + std::to_string(error);
  if (text) LocalFree(text);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == '.' || reason.back() == ' '))
    reason.pop_back();
  return std::string("QUORVEX cannot ") + what + ": " + reason + ".";
}

ConsoleSession::ConsoleSession(HANDLE input, HANDLE output) : input_(input) {
  g_breaks = 0;
  g_ending_status = 0;
  if (!g_wake) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!g_finished) g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(g_finished);
  g_saved = {};
  g_saved.input = input;
  g_saved.original = output;
  g_saved.have_input_mode = GetConsoleMode(input, &g_saved.input_mode) != 0;
  DWORD input_error = g_saved.have_input_mode ? 0 : GetLastError();
  g_saved.have_info = GetConsoleScreenBufferInfo(output, &g_saved.info) != 0;
  g_saved.have_cursor = GetConsoleCursorInfo(output, &g_saved.cursor) != 0;
  std::vector<wchar_t> title(1024, L'\0');
  if (GetConsoleTitleW(title.data(), DWORD(title.size())) > 0) g_saved.title = title;
  InterlockedExchange(&g_saved.active, 1);

  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  g_previous_abort = std::signal(SIGABRT, OnAbort);
  g_previous_filter = SetUnhandledExceptionFilter(OnCrash);

  // The first thing that fails is the one the user is told of; the rest is
  // not tried, and the end gives back what was taken.
  auto fail = [this](const char* what, DWORD error = GetLastError()) {
    if (!problem) problem = ConsoleProblem(what, error);
  };
  if (!g_saved.have_input_mode) fail("read the console's input modes", input_error);
  if (!problem)
    screen_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (!problem && screen_ == INVALID_HANDLE_VALUE) fail("make a screen buffer on the console");
  if (!problem && !MakeScreen(screen_)) fail("make the console's screen 80 by 25");
  if (!problem && !SetConsoleActiveScreenBuffer(screen_)) fail("show its screen on the console");
  if (!problem && !SetConsoleMode(input, RawInputMode()))
    fail("put the console's input into raw form");
  if (!problem) SetConsoleTitleW(L"QUORVEX");
}

ConsoleSession::~ConsoleSession() { end(); }

void ConsoleSession::end() {
  if (ended_) return;
  ended_ = true;
  GiveBack();
  SetConsoleCtrlHandler(OnControlEvent, FALSE);
  std::signal(SIGABRT, g_previous_abort);
  SetUnhandledExceptionFilter(g_previous_filter);
  if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
  screen_ = INVALID_HANDLE_VALUE;
}

bool ConsoleSession::keep_size() {
  if (screen_ == INVALID_HANDLE_VALUE) return false;
  return IsFullScreen(screen_) || MakeScreen(screen_);
}

HANDLE ConsoleSession::wake() const { return g_wake; }

int ConsoleSession::take_breaks() { return int(InterlockedExchange(&g_breaks, 0)); }

int ConsoleSession::ending_status() const { return int(g_ending_status); }
