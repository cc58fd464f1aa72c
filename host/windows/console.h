// The Windows console as the program holds it: a screen buffer of its own,
// 80 by 25 with a window of that size, made the active one; the input in
// raw form (no line editing, no echo, Ctrl-C a key like any other, no
// quick-edit selection); the title; the console's control events (Ctrl-Break,
// closing the window, logging off, shutting down).
//
// Everything is given back as the user had it when the session ends, on
// every path: the destructor, the control events that end the program, an
// abort and a crash, which restore the console and then take their course.
// The user's own screen buffer is never written, so its contents, size,
// cursor and window come back as they were.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

struct ConsoleSession {
  ConsoleSession(HANDLE input, HANDLE output);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Gives the console back now; later calls do nothing.
  void end();

  // The screen buffer the program draws on.
  HANDLE screen() const { return screen_; }
  // Signalled when a control event arrives, for waits beside the input.
  HANDLE wake() const;

  // Puts the screen buffer and window back to 80x25 when the user's
  // resizing of the window changed them; false when the console refuses.
  bool keep_size();

  // Ctrl-Break presses reported since the last call.
  int take_breaks();
  // The exit status a control event asks for (129 the window was closed,
  // 130 Ctrl-C sent from outside, 143 logoff or shutdown), or 0.
  int ending_status() const;

  // What could not be set up (the input's raw form, the screen buffer, its
  // size), in one line for the user, or nullopt when the console is the
  // program's as it needs it.
  std::optional<std::string> problem;

 private:
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  bool ended_ = false;
};

// The console modes a session sets on its input: extended flags on (so that
// quick edit is off), window size events, nothing else.
DWORD RawInputMode();

// "QUORVEX cannot <what>: <the system's reason for `error`>."
std::string ConsoleProblem(const char* what, DWORD error);
