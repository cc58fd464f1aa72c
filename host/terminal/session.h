// The terminal as the program holds it: raw mode (no echo, no line editing,
// no flow control, no signals from the keyboard, reads that never wait), the
// alternate screen, and the signals that end the program or change the size.
// Everything is given back as the user had it when the session ends, on
// every path: the destructor, the signals that end the program, and the
// crash signals, which restore the terminal and then take their course.
// A stop (SIGTSTP) gives the terminal back while the program is stopped and
// takes it again, redrawn, when it is continued.
#pragma once
#include <string>
#include <string_view>

struct TerminalSession {
  // `enter` goes out after raw mode is set; `leave` goes out when the session
  // ends, before the saved modes come back.
  TerminalSession(int in_fd, int out_fd, std::string enter, std::string leave);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Gives the terminal back now; later calls do nothing.
  void end();
  // Writes to the terminal (see WriteAll); false when it takes no more.
  bool write(const std::string& bytes);
  // 0 when the terminal is in raw mode; else the error (errno) that kept it
  // out of it, and the session has sent nothing and already ended.
  int raw_mode_error() const { return raw_mode_error_; }

  // A signal that asks the program to end (SIGHUP, SIGTERM, SIGINT,
  // SIGQUIT), or 0.
  int ending_signal() const;
  // True once after the terminal's size changed.
  bool take_resize();

 private:
  int raw_mode_error_ = 0;
  int in_fd_ = -1;
  int out_fd_ = -1;  // the session's own, non-blocking where it could be opened
  bool own_writer_ = false;
  bool ended_ = false;
};

// Writes all of `bytes` to `fd`, waiting while the terminal takes no more
// for now. Gives up on an error (a terminal that hung up takes no more), and
// as soon as it would wait once a signal has asked the program to end: a
// terminal that stopped reading never holds the program.
bool WriteAll(int fd, const std::string& bytes);
