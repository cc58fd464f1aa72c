// A terminal that stops reading: QUORVEX runs on a pseudo-terminal whose
// other side is read until the title screen shows and then no more, while
// resizes make it draw its whole screen again and again until the terminal
// takes nothing. SIGTERM must then end it at once, with status 143 and the
// terminal's modes given back. Usage: stalled_terminal PROGRAM
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int Fail(const char* what, pid_t child) {
  std::fprintf(stderr, "FAIL: %s\n", what);
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return 1;
}

int Unread(int master) {
  int n = 0;
  ioctl(master, FIONREAD, &n);
  return n;
}

// Waits until the bytes waiting on the master side grow past `than`, for at
// most `wait_ms`; returns how many wait.
int GrowsPast(int master, int than, int wait_ms) {
  auto end = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (Clock::now() < end) {
    if (Unread(master) > than) break;
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 10);
  }
  return Unread(master);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // The slave side's modes as the program finds them, read before it starts
  // (once it runs, it may have put the terminal in raw mode already).
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return Fail("openpty", -1);
  termios before{};
  if (tcgetattr(slave, &before) != 0) return Fail("cannot read the slave side's modes", -1);
  int program_side = dup(slave);
  pid_t child = fork();
  if (child < 0) return Fail("fork", -1);
  if (child == 0) {
    close(master);
    close(slave);
    if (login_tty(program_side) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  close(program_side);

  // Read until the title screen is there.
  std::string seen;
  auto limit = Clock::now() + std::chrono::seconds(30);
  while (seen.find("Press any key to continue...") == std::string::npos) {
    if (Clock::now() > limit) return Fail("the title screen did not show", child);
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return Fail("the program ended early", child);
    seen.append(buf, size_t(n));
  }

  // Stop reading. Each resize draws the whole screen again; once the bytes
  // waiting stop growing, the terminal takes no more and the program waits
  // to write.
  int waiting = Unread(master), steady = 0;
  for (int resize = 0; resize < 400 && steady < 3; ++resize) {
    size.ws_col = uint16_t(resize % 2 ? 81 : 80);
    ioctl(master, TIOCSWINSZ, &size);
    int now = GrowsPast(master, waiting, 500);
    steady = now == waiting ? steady + 1 : 0;
    waiting = now;
  }
  if (steady < 3) return Fail("the terminal never filled up", child);
  std::printf("the terminal holds %d unread bytes and takes no more\n", waiting);

  kill(child, SIGTERM);
  int status = 0;
  limit = Clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > limit) return Fail("SIGTERM did not end the program", child);
    pollfd none{-1, 0, 0};
    poll(&none, 0, 20);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 143) {
    std::fprintf(stderr, "FAIL: the program ended with wait status %d, expected exit 143\n",
                 status);
    return 1;
  }
  termios after{};
  tcgetattr(slave, &after);
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag ||
      after.c_oflag != before.c_oflag || after.c_cflag != before.c_cflag)
    return Fail("the terminal's modes were not given back", -1);
  std::printf("PASS: SIGTERM ends the program on a terminal that stopped reading\n");
  return 0;
}
