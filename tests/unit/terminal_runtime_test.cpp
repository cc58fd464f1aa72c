// The run loop's tables on the terminal host: the acts reach it as a
// terminal sends them, as bytes on a real pseudo-terminal (a paste between
// the bracketed-paste marks, a click as an SGR mouse report), and an
// ending signal is a real SIGTERM caught by the terminal session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/terminal/host.h"
#include "runtime_tables.h"

namespace {

struct TerminalRig : RuntimeRig {
  // The input comes through one pseudo-terminal; the screen goes to another
  // of the size the row wants (80x25, or 70x20 that cannot show it), whose
  // far end drains what is drawn.
  explicit TerminalRig(bool shows) {
    winsize input_size{25, 80, 0, 0};
    winsize screen_size{uint16_t(shows ? 25 : 20), uint16_t(shows ? 80 : 70), 0, 0};
    EXPECT_EQ(openpty(&keyboard, &input, nullptr, nullptr, &input_size), 0);
    EXPECT_EQ(openpty(&screen_far, &screen, nullptr, nullptr, &screen_size), 0);
    fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK);
    fcntl(screen_far, F_SETFL, fcntl(screen_far, F_GETFL) | O_NONBLOCK);
    terminal.emplace(input, screen, TerminalProfile{}, 25);
    terminal->input_check_ns = 0;
    started = !terminal->start().has_value();
    EXPECT_TRUE(started) << "the pseudo-terminal takes no raw mode";
    machine.emplace(*terminal);
    Drain();
  }
  ~TerminalRig() override {
    machine.reset();
    terminal.reset();  // gives the terminal back, and the signals
    for (int fd : {input, keyboard, screen, screen_far})
      if (fd >= 0) close(fd);
  }

  HostRuntime& host() override { return *terminal; }
  Pc& pc() override { return *machine; }

  void send(const std::vector<UserAct>& acts, bool paste_goes_on) override {
    std::string bytes;
    for (const UserAct& a : acts) {
      bool pasted = a.kind == UserAct::Kind::Paste;
      if (pasted && !in_paste) bytes += "\x1b[200~";
      if (!pasted && in_paste) bytes += "\x1b[201~";
      in_paste = pasted;
      switch (a.kind) {
        case UserAct::Kind::Type:
        case UserAct::Kind::Paste:
          bytes += a.character;
          break;
        case UserAct::Kind::Press:
        case UserAct::Kind::Release:
          bytes += "\x1b[<0;" + std::to_string(a.column + 1) + ";" + std::to_string(a.row + 1) +
                   (a.kind == UserAct::Kind::Press ? "M" : "m");
          break;
      }
    }
    if (in_paste && !paste_goes_on) {
      bytes += "\x1b[201~";
      in_paste = false;
    }
    Type(bytes);
  }
  void ask_to_end() override {
    ASSERT_TRUE(started) << "no session to catch the signal";
    raise(SIGTERM);
  }
  int ending_status() const override { return 128 + SIGTERM; }
  void service() override {
    RuntimeRig::service();
    Drain();
  }

  // Writes as the terminal sends, and waits until it all stands ready to
  // be read on the program's side, so that the next check reads it whole.
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(keyboard, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int waiting = 0; waiting < int(bytes.size());) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the bytes did not arrive";
      ioctl(input, FIONREAD, &waiting);
    }
  }
  void Drain() const {
    char buf[4096];
    while (read(screen_far, buf, sizeof buf) > 0) {
    }
  }

  int keyboard = -1, input = -1;  // the pseudo-terminal's far and near ends
  int screen_far = -1, screen = -1;
  bool started = false;
  bool in_paste = false;
  std::optional<TerminalHost> terminal;
  std::optional<Pc> machine;
};

const RigMaker kTerminal = [](bool shows) { return std::make_unique<TerminalRig>(shows); };

TEST(TerminalRuntime, KeyHolds) { KeyHoldTable(kTerminal, {}); }
TEST(TerminalRuntime, TheReportThrowsAwayTheKeysTypedAhead) { ReportDiscardTable(kTerminal, {}); }
TEST(TerminalRuntime, AnEndingSignalWaitsForTheOpenFile) { DeferredExitTable(kTerminal, {}); }
TEST(TerminalRuntime, AClickPressesTheKeyOfThePublishedLabel) { ClickTable(kTerminal, {}); }

}  // namespace
