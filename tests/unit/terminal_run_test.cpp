// The whole program on the terminal host, on a real pseudo-terminal: what the
// terminal shows is read back through a small terminal model. Every way out
// shows the program's last frame before the terminal is given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/workflow.h"
#include "host/terminal/host.h"
#include "scratch_directory.h"
#include "terminal_model.h"

namespace {

// A program running on the slave side of a pseudo-terminal, on its own
// thread; the test reads and types on the master side.
struct PtyRun {
  int master = -1;
  int slave = -1;
  TerminalModel model;
  std::thread thread;
  std::atomic<bool> done{false};
  ProgramEnd end{-1, std::nullopt};
  Frame last_frame;  // video memory as the program left it

  PtyRun(int rows, int columns) : model(rows, columns) {
    winsize size{};
    size.ws_row = uint16_t(rows);
    size.ws_col = uint16_t(columns);
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }

  void Start(std::function<ProgramEnd(Pc&)> program, TerminalProfile database = {}) {
    thread = std::thread([this, program, database] {
      end = RunOnTerminal(slave, slave, database, 25, [&](Pc& pc) {
        ProgramEnd e = program(pc);
        last_frame = CaptureFrame(pc);
        return e;
      });
      done = true;
    });
  }

  // Reads what the terminal gets until `ready` holds (true) or a generous
  // time limit has passed (false). `resend`, when given, is typed again
  // every fifth of a second while waiting.
  bool WaitFor(const std::function<bool()>& ready, const std::string& resend = "") {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto next_send = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < limit) {
      Drain(50);
      if (ready()) return true;
      if (!resend.empty() && std::chrono::steady_clock::now() >= next_send) {
        Type(resend);
        next_send = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      }
    }
    return false;
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&] { return model.Shows(text); });
  }
  // Waits for the program to end, typing `resend` meanwhile; then reads the rest.
  bool WaitForEnd(const std::string& resend = "") {
    bool ended = WaitFor([&] { return done.load(); }, resend);
    if (ended) {
      thread.join();
      Drain(0);
    }
    return ended;
  }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  void Drain(int wait_ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
      model.Feed(std::string_view(buf, size_t(n)));
  }

  ~PtyRun() {
    if (thread.joinable()) {
      close(master);  // the terminal hangs up: the program ends
      thread.join();
    } else {
      close(master);
    }
    close(slave);
  }
};

struct ExitCase {
  const char* name;
  std::function<void(PtyRun&)> script;  // from the main screen to the end
  int status;
};

std::ostream& operator<<(std::ostream& os, const ExitCase& c) { return os << c.name; }

class LastFrame : public ScratchDirectory, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(LastFrame, IsWhatTheTerminalShowsWhenTheProgramLeavesIt) {
  const ExitCase& ec = GetParam();
  std::filesystem::create_directory("1.bbs");  // F4 cannot write it
  PtyRun run(25, 80);
  TerminalProfile database;
  database.caps.title = true;
  run.model.title = "the shell's title";
  run.Start(RunQuorvex, database);
  ASSERT_TRUE(run.WaitForText("Press any key to continue...")) << run.model.unknown;
  EXPECT_EQ(run.model.title, "QUORVEX");
  run.Type("x");
  ASSERT_TRUE(run.WaitForText("(Quit)"));
  ec.script(run);
  ASSERT_EQ(run.end.status, ec.status);
  EXPECT_FALSE(run.model.alternate) << "the terminal's own screen is back";
  EXPECT_TRUE(run.model.cursor_shown);
  EXPECT_EQ(run.model.title, "the shell's title");
  EXPECT_TRUE(run.model.title_stack.empty());
  // The last frame was shown whole; then the screen was cleared in the
  // terminal's own colours (all a terminal without an alternate screen
  // keeps) and left.
  ASSERT_EQ(run.model.before_erase.size(), run.last_frame.cells.size());
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenColumns; ++c)
      ASSERT_EQ(run.model.before_erase[size_t(r * 80 + c)], run.last_frame.at(r, c))
          << "row " << r + 1 << ", column " << c + 1;
  for (const ScreenCell& cell : run.model.last_alternate) ASSERT_EQ(cell, (ScreenCell{0x20, 0x07}));
}

void QuitWithF10(PtyRun& run) {
  run.Type("\x1b[21~");
  ASSERT_TRUE(run.WaitForEnd());
  // The exit wipe ends on every cell blank, light grey on black.
  for (const ScreenCell& cell : run.last_frame.cells) ASSERT_EQ(cell, (ScreenCell{0x20, 0x07}));
}

void BreakInF1(PtyRun& run) {
  run.Type("\x1b[11~");
  ASSERT_TRUE(run.WaitForText("<A>ppend to old files"));
  run.Type("\x1c");  // Ctrl-Break
  ASSERT_TRUE(run.WaitForText("Hit any key to return to system"));
  ASSERT_TRUE(run.WaitForEnd("k"));
  EXPECT_EQ(run.end.error_line, std::optional<std::string>("*Break*"));
}

void FileErrorInF4(PtyRun& run) {
  run.Type("\x1b[13~");
  ASSERT_TRUE(run.WaitForText("How many users do you have ?"));
  run.Type("1\r\x1b[14~");  // F4 pressed in the prompt runs once it is answered
  ASSERT_TRUE(run.WaitForText("Hit any key to return to system"));
  ASSERT_TRUE(run.WaitForEnd("k"));
  ASSERT_TRUE(run.end.error_line);
  EXPECT_TRUE(
      run.end.error_line->starts_with("Path/File access error in module QUORVEX  at address "));
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, LastFrame,
                         ::testing::Values(ExitCase{"F10", QuitWithF10, 0},
                                           ExitCase{"BreakReport", BreakInF1, 130},
                                           ExitCase{"FileErrorReport", FileErrorInF4, 75}),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input that is no terminal (a pipe) cannot be put into raw mode:
// the program does not run, nothing is sent, and the error says why.
TEST(TerminalRun, ATerminalThatRefusesRawModeIsLeftAsItWasAndNamed) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  bool ran = false;
  ProgramEnd end = RunOnTerminal(in[0], out[1], TerminalProfile{}, 25, [&](Pc&) {
    ran = true;
    return ProgramEnd{};
  });
  close(out[1]);
  char byte;
  EXPECT_EQ(read(out[0], &byte, 1), 0) << "bytes were sent to the terminal";
  EXPECT_FALSE(ran);
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.error_line, std::optional<std::string>("QUORVEX cannot put the terminal into raw "
                                                       "mode: Inappropriate ioctl for device."));
  for (int fd : {in[0], in[1], out[0]}) close(fd);
}

}  // namespace
