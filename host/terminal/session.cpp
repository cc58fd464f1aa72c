#include "host/terminal/session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A signal handler reaches only static storage, so what it needs lives
// here: the flags it sets and, for the crash signals, what restores the
// terminal. Only one session exists at a time.
volatile sig_atomic_t g_ending_signal = 0;
volatile sig_atomic_t g_resized = 0;
struct CrashRestore {
  termios saved{};
  bool have_saved = false;
  int in_fd = -1;
  int out_fd = -1;
  std::array<char, 512> leave{};
  size_t leave_length = 0;
  // For coming back after a stop: the raw modes and what enters the screen.
  termios raw{};
  bool have_raw = false;
  std::array<char, 512> enter{};
  size_t enter_length = 0;
};
CrashRestore g_restore;

constexpr std::array<int, 4> kEndingSignals = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct SavedAction {
  int signal = 0;
  struct sigaction action {};
};
std::array<SavedAction, kEndingSignals.size() + kCrashSignals.size() + 4> g_saved_actions;

void OnEndingSignal(int sig) { g_ending_signal = sig; }
void OnResize(int) { g_resized = 1; }

// The saved modes come back at once, never waiting for the output to drain
// (a terminal that stopped reading would keep it waiting); what was typed
// and not read is dropped.
void RestoreModes(int in_fd, const termios& modes) {
  tcflush(in_fd, TCIFLUSH);
  tcsetattr(in_fd, TCSANOW, &modes);
}

void RestoreFromHandler() {
  if (g_restore.leave_length > 0) {
    ssize_t ignored = write(g_restore.out_fd, g_restore.leave.data(), g_restore.leave_length);
    (void)ignored;
  }
  if (g_restore.have_saved) RestoreModes(g_restore.in_fd, g_restore.saved);
}

// The session's own way to the terminal, opened anew so that it can be made
// non-blocking without touching the descriptor the shell shares: writes
// then never block, and a stalled terminal cannot hold the program (the
// signal handlers write through it too). Where the terminal cannot be
// opened by name, the descriptor given is used as it is.
int OpenWriter(int out_fd) {
  char name[256];
  if (ttyname_r(out_fd, name, sizeof name) == 0) {
    int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return out_fd;
}

// A stop sent from outside (the keyboard sends none in raw mode): the user
// gets the terminal back while the program is stopped, and the program
// takes it again and draws everything anew when it is continued.
void OnStop(int sig) {
  int saved_errno = errno;
  RestoreFromHandler();
  struct sigaction dfl {
  }, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);  // stopped here until continued
  sigaction(sig, &mine, nullptr);
  if (g_restore.have_raw) tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.raw);
  if (g_restore.enter_length > 0) {
    ssize_t ignored = write(g_restore.out_fd, g_restore.enter.data(), g_restore.enter_length);
    (void)ignored;
  }
  g_resized = 1;  // redraw the whole screen
  errno = saved_errno;
}

void OnCrash(int sig) {
  RestoreFromHandler();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(size_t slot, int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  g_saved_actions[slot].signal = sig;
  sigaction(sig, &sa, &g_saved_actions[slot].action);
}

void SetLeave(std::string leave) {
  size_t n = std::min(leave.size(), g_restore.leave.size());
  std::memcpy(g_restore.leave.data(), leave.data(), n);
  g_restore.leave_length = n;
}

}  // namespace

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    bool would_wait = n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
    if (!would_wait) return false;
    // The terminal takes no more for now. While the program is asked to end
    // it does not wait for a terminal that may never read again.
    if (g_ending_signal != 0) return false;
    if (errno == EINTR) continue;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 100);  // a signal ends the wait early
  }
  return true;
}

TerminalSession::TerminalSession(int in_fd, int out_fd, std::string enter, std::string leave)
    : in_fd_(in_fd), out_fd_(OpenWriter(out_fd)), own_writer_(out_fd_ != out_fd) {
  g_ending_signal = 0;
  g_resized = 0;
  g_restore.in_fd = in_fd;
  g_restore.out_fd = out_fd_;
  g_restore.have_saved = tcgetattr(in_fd, &g_restore.saved) == 0;
  if (!g_restore.have_saved) raw_mode_error_ = errno;
  SetLeave(leave);

  size_t slot = 0;
  for (int sig : kEndingSignals) Install(slot++, sig, OnEndingSignal, 0);
  for (int sig : kCrashSignals) Install(slot++, sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  Install(slot++, SIGWINCH, OnResize, SA_RESTART);
  Install(slot++, SIGTSTP, OnStop, SA_RESTART);
  Install(slot++, SIGPIPE, SIG_IGN, 0);
  // A file that reaches the size limit fails its write like a full disk.
  Install(slot++, SIGXFSZ, SIG_IGN, 0);

  if (g_restore.have_saved) {
    termios raw = g_restore.saved;
    raw.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;  // a read returns at once with what there is
    raw.c_cc[VTIME] = 0;
    g_restore.raw = raw;
    g_restore.have_raw = tcsetattr(in_fd, TCSANOW, &raw) == 0;
    if (!g_restore.have_raw) raw_mode_error_ = errno;
  }
  if (raw_mode_error_ != 0) {  // the terminal stays as it is: nothing to give back
    g_restore.leave_length = 0;
    end();
    return;
  }
  g_restore.enter_length = std::min(enter.size(), g_restore.enter.size());
  std::memcpy(g_restore.enter.data(), enter.data(), g_restore.enter_length);
  WriteAll(out_fd_, enter);
}

TerminalSession::~TerminalSession() {
  end();
  if (own_writer_) close(out_fd_);
}

bool TerminalSession::write(const std::string& bytes) { return WriteAll(out_fd_, bytes); }

void TerminalSession::end() {
  if (ended_) return;
  ended_ = true;
  WriteAll(out_fd_, std::string(g_restore.leave.data(), g_restore.leave_length));
  if (g_restore.have_saved) RestoreModes(in_fd_, g_restore.saved);
  g_restore.have_saved = false;
  g_restore.have_raw = false;
  g_restore.leave_length = 0;
  g_restore.enter_length = 0;
  for (const SavedAction& s : g_saved_actions)
    if (s.signal) sigaction(s.signal, &s.action, nullptr);
}

int TerminalSession::ending_signal() const { return g_ending_signal; }

bool TerminalSession::take_resize() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}
