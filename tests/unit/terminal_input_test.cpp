// The whole program on the terminal host, its input coming through a real
// pseudo-terminal: what a user types, pastes and clicks, and what the
// program makes of it. The output goes nowhere; the screen is read from the
// emulated PC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/workflow.h"
#include "host/terminal/host.h"
#include "pc/keyboard.h"
#include "screen_snapshot.h"

namespace {

bool ScreenShows(const Pc& pc, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (RowText(pc, row).find(text) != std::string::npos) return true;
  return false;
}

// A pseudo-terminal whose far end the test writes into, as a terminal
// sends what the user does.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
      slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    screen = open("/dev/null", O_WRONLY);
  }
  ~Pty() {
    for (int fd : {slave, master, screen})
      if (fd >= 0) close(fd);
  }
  void send(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  int unread() const {
    int n = 0;
    ioctl(slave, FIONREAD, &n);
    return n;
  }
  int master = -1;
  int slave = -1;
  int screen = -1;
};

struct Stuck {};  // the program stopped reacting to what the script sends

// The terminal host with a script around it: when the program waits and
// the screen shows a step's text, the step's bytes go into the terminal.
// Where the program throws away the keys typed ahead, it notes what was
// still waiting anywhere, then sends the bytes for that moment.
struct ScriptedTerminal : Host {
  struct Step {
    std::string shown;
    std::string bytes;
  };

  ScriptedTerminal(TerminalHost& t, const Pty& pty) : terminal(t), pty(pty) {}

  uint64_t now_ns() override { return terminal.now_ns(); }
  Date today() override { return terminal.today(); }
  void service(Pc& pc) override { terminal.service(pc); }
  void bell(Pc& pc) override { terminal.bell(pc); }
  void pause_ms(Pc& pc, int ms) override { terminal.pause_ms(pc, ms); }
  FileCalls& files() override { return terminal.files(); }
  bool drop_paste(Pc& pc) override { return terminal.drop_paste(pc); }
  void keystroke_stored(uint16_t slot) override { terminal.keystroke_stored(slot); }
  void keystroke_taken(uint16_t slot) override { terminal.keystroke_taken(slot); }
  bool last_keystroke_pasted() const override { return terminal.last_keystroke_pasted(); }
  void show_key_labels(std::vector<KeyLabelPlace> places) override {
    terminal.show_key_labels(std::move(places));
  }
  void idle(Pc& pc) override {
    terminal.idle(pc);
    if (std::chrono::steady_clock::now() > give_up) throw Stuck{};
    if (next < steps.size() && ScreenShows(pc, steps[next].shown)) pty.send(steps[next++].bytes);
  }
  void discard_keys(Pc& pc) override {
    terminal.discard_keys(pc);
    Discard d;
    d.host_queue = terminal.keys_waiting();
    d.terminal = pty.unread();
    discards.push_back(d);
    if (discards.size() == after_discard.size())
      pty.send(after_discard.back());
    else if (discards.size() < after_discard.size())
      pty.send(after_discard[discards.size() - 1]);
  }

  struct Discard {
    size_t host_queue = 0;  // keys the host still held
    int terminal = 0;       // bytes the terminal still had for the program
  };

  TerminalHost& terminal;
  const Pty& pty;
  std::vector<Step> steps;
  size_t next = 0;
  std::vector<std::string> after_discard;  // bytes to send at the first, second ... discard
  std::vector<Discard> discards;
  std::chrono::steady_clock::time_point give_up =
      std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

struct ProgramOnPty {
  Pty pty;
  TerminalHost terminal{pty.slave, pty.screen, TerminalProfile{}, 25};
  ScriptedTerminal script{terminal, pty};
  Pc pc{script};
  int status = -1;

  void Run() {
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    terminal.start();
    try {
      status = RunQuorvex(pc).status;
    } catch (const Stuck&) {
      terminal.stop();
      std::string screen;
      for (int row = 1; row <= 25; ++row) screen += RowText(pc, row) + "\n";
      FAIL() << "the program did not go on; step " << script.next << " of " << script.steps.size()
             << "; the screen:\n"
             << screen;
    }
    terminal.stop();
  }
};

const std::string kF3 = "\x1b[13~";
const std::string kF2 = "\x1b[12~";

// Typing 1, 2, Ctrl-C and x in one burst at the number prompt: Ctrl-C ends
// the program with *Break*, and the x typed behind it, in the host's queue
// or still in the terminal, is thrown away with everything else typed
// ahead, so the report stays until a key pressed after it.
TEST(TerminalInput, TheReportThrowsAwayEveryKeyTypedAhead) {
  ProgramOnPty p;
  p.script.steps = {{"Press any key to continue...", "\r"},
                    {"(Quit)", kF3},
                    {"How many users do you have ?", "12\x03x"}};
  p.script.after_discard = {"", "y"};  // the break's discard, then the report's
  p.Run();
  EXPECT_EQ(p.status, 130);
  ASSERT_EQ(p.script.discards.size(), 2u) << "the break and the report each throw keys away";
  for (const ScriptedTerminal::Discard& d : p.script.discards) {
    EXPECT_EQ(d.host_queue, 0u);
    EXPECT_EQ(d.terminal, 0);
  }
  EXPECT_TRUE(ScreenShows(p.pc, "? 12*Break*"));
  EXPECT_TRUE(ScreenShows(p.pc, "Hit any key to return to system"));
}

// At the F1 prompt, a q typed and taken back with Ctrl-H (byte 8, as many
// terminals send for Backspace), then Esc and 1 in one burst, as a terminal
// sends Alt-1: the answer is the a typed first, and Alt-1 is refused with
// the bell. Were 8 Ctrl-Backspace, the answer would be refused; were Esc 1
// F1, F1 would run a second time and F10 would wait behind it.
TEST(TerminalInput, CtrlHIsBackspaceAndEscWithADigitAtOnceIsAltDigit) {
  ProgramOnPty p;
  p.script.steps = {{"Press any key to continue...", "\r"},
                    {"(Quit)", "\x1bOP"},
                    {"<A>ppend to old files or <O>ver-write them ?",
                     "aq\x08\x1b"
                     "1\r"},
                    {"You have selected Append Thank You", "x"},
                    {"(Quit)", "\x1b[21~"}};
  p.Run();
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.script.next, p.script.steps.size());
  EXPECT_EQ(p.pc.bells, 1u) << "Alt-1 is refused with the bell";
}

// A paste far longer than the keyboard buffer's 15 keys reaches the message
// entry whole: every line of it, each line end the next line. The entry
// ends when Enter is typed on the empty line behind it.
TEST(TerminalInput, ALongPasteReachesTheMessageEntryWhole) {
  std::vector<std::string> lines;
  std::string paste = "\x1b[200~";
  for (int i = 1; i <= 14; ++i) {
    std::string line = "Line " + std::to_string(i) + " ";
    while (line.size() < 75) line += char('a' + (line.size() + size_t(i)) % 26);
    lines.push_back(line);
    paste += line + (i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r\n" : "\r");
  }
  paste += "\x1b[201~";
  ProgramOnPty p;
  p.script.steps = {{"Press any key to continue...", "\r"},
                    {"(Quit)", kF2},
                    {"<Enter Text>", paste},
                    {"# 15", "\r"},
                    {"Are you sure (y/n) ?", "y\r"},
                    {"(Quit)", "\x1b[21~"}};
  p.Run();
  EXPECT_EQ(p.status, 0);
  ASSERT_EQ(p.script.next, p.script.steps.size());
}

// Clicks on the band's labels act as their function keys; a click on the
// gap between two labels, a click that leaves the label before it lets go,
// the right button and the wheel do nothing.
TEST(TerminalInput, AClickOnAKeysLabelIsThatKey) {
  auto click = [](int column, int release_column = 0) {
    if (release_column == 0) release_column = column;
    return "\x1b[<0;" + std::to_string(column) + ";2M\x1b[<0;" + std::to_string(release_column) +
           ";2m";
  };
  ProgramOnPty p;
  const std::string nothing = click(14) + click(4, 20) + "\x1b[<0;40;2M\x1b[<0;40;3m" +
                              "\x1b[<2;5;2M\x1b[<2;5;2m" + "\x1b[<64;5;2M" +
                              "\x1b[<0;40;3M\x1b[<0;40;3m";
  p.script.steps = {{"Press any key to continue...", "\r"},
                    {"(Quit)", nothing + click(40)},  // F3's label: (Number of Users)
                    {"How many users do you have ?", "7\r"},
                    {"(Quit)", click(66)}};  // F10
  p.Run();
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.script.next, p.script.steps.size());
}

// Which cell of the band names which key: the places the main screen
// publishes as it draws the band, cell for cell where its text stands.
TEST(TerminalInput, TheBandsLabelsNameTheirKeys) {
  Machine m;
  m.host.type("x");
  try {
    RunQuorvex(m.pc);
  } catch (const HeadlessIdle&) {
  }
  ASSERT_EQ(RowText(m.pc, 2).substr(3, 70),
            "F1 (Files)  F2 (Enter Text)  F3 (Number of Users)  F4 (Go)  F10 (Quit)");
  struct Cell {
    int column;  // 1-based, as on the screen
    std::optional<int> key;
  };
  const std::vector<Cell> cells = {
      {3, std::nullopt},
      {4, 1},
      {13, 1},
      {14, std::nullopt},
      {15, std::nullopt},
      {16, 2},
      {30, 2},
      {31, std::nullopt},
      {33, 3},
      {52, 3},
      {53, std::nullopt},
      {55, 4},
      {61, 4},
      {62, std::nullopt},
      {64, 10},
      {73, 10},
      {74, std::nullopt},
  };
  for (const Cell& c : cells)
    EXPECT_EQ(FunctionKeyAt(m.host.key_labels(), 1, c.column - 1), c.key) << "column " << c.column;
  EXPECT_EQ(FunctionKeyAt(m.host.key_labels(), 0, 3), std::nullopt) << "the frame above the band";
  EXPECT_EQ(FunctionKeyAt(m.host.key_labels(), 2, 3), std::nullopt) << "the row below the band";
}

}  // namespace
