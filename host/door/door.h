// QUORVEX as a board's door: the program on the caller's socket, which the
// board hands over in a DOOR32.SYS drop file or as standard input and
// output. QUORVEX speaks telnet on it itself (or plain bytes, for a board
// that does telnet itself), draws for the boards' PC terminal (ANSI-BBS in
// code page 437), and ends as a hang-up does (129) when the caller goes and
// as SIGTERM does (143) when the caller's time is up, once no message file
// is open.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "host/ansi/devices.h"
#include "host/door/line.h"
#include "host/door/telnet.h"
#include "host/native/native.h"
#include "host/runtime/clock.h"
#include "host/runtime/host.h"
#include "pc/host.h"

struct Pc;

// How long the bytes of one key may lie apart on a caller's line: never
// less than a network's jitter, and longer on a slow line (`baud` from the
// drop file, nullopt where nothing says), where a byte takes its time.
int NetworkKeyGapMs(std::optional<long> baud);
// How long the first screen waits for the caller to say its window's size
// and terminal type: a second, and the time the questions and answers take
// on a slow line.
int AnswerWaitMs(std::optional<long> baud);

// The caller's socket as the terminal's line. The times go by `clock`, the
// runtime's.
struct SocketLine final : TerminalLine {
  // `time_limit`: how long the caller may stay, from when the line opens;
  // `answer_wait_ms`: how long the first screen waits for the caller's
  // answers.
  SocketLine(LineSocket in_fd, LineSocket out_fd, bool telnet, Clock& clock,
             std::optional<std::chrono::milliseconds> time_limit, int answer_wait_ms)
      : in_fd_(in_fd),
        out_fd_(out_fd),
        telnet_(telnet),
        clock_(clock),
        time_limit_(time_limit),
        answer_wait_ms_(answer_wait_ms) {}

  // Over telnet the offer goes out first, and `enter` once the caller has
  // answered it or the wait is over.
  std::optional<std::string> open(const std::string& enter, const std::string& leave) override;
  void close() override;
  bool is_open() const override { return open_; }
  std::optional<std::string> read() override;
  bool write(const std::string& bytes) override;
  bool wait(int timeout_ms) override;
  // True once after the caller's telnet said another size than the last.
  bool take_resize() override;
  // The window's size as the caller's telnet says it; without it 80x24,
  // which every BBS terminal shows whole.
  std::optional<TerminalSize> size() override;
  int ending_status() override;
  std::optional<std::string> take_terminal_type() override;

 private:
  std::optional<std::string> receive();
  void await_answers();
  // Waits until the socket has input or the time is up; false on an error.
  bool wait_for_input(int timeout_ms);
  bool send_all(const std::string& bytes);
  LineSocket in_fd_;
  LineSocket out_fd_;
  bool telnet_;
  Clock& clock_;
  std::optional<std::chrono::milliseconds> time_limit_;
  int answer_wait_ms_;
  uint64_t opened_ns_ = 0;
  TelnetFilter filter_;
  std::optional<StopSignals> signals_;
  std::string leave_;
  std::string pending_;  // what the caller typed while the first screen waited
  TerminalSize reported_{24, 80};
  bool type_taken_ = false;
  bool open_ = false;
  bool gone_ = false;  // the caller hung up: nothing more goes out
};

// What the board says of the caller, and how the door meets it.
struct DoorOptions {
  bool raw = false;  // no telnet: the board does it
  int esc_delay_ms = 25;
  bool sco_keys = false;  // the SCO function keys, whatever the terminal type
  std::optional<std::chrono::milliseconds> time_limit;
  std::optional<long> baud;
  Clock* clock = nullptr;  // the runtime's clock; nullptr: the real one
};

// Runs the program on the caller's socket.
ProgramEnd RunOnSocket(LineSocket in_fd, LineSocket out_fd, const DoorOptions& options,
                       const std::function<ProgramEnd(Pc&)>& program);

// Reads the DOOR32.SYS at `path` and runs the program on the caller's
// socket it names, for the time and at the speed it gives (the rest of
// `options` as given). A drop file that makes no sense (or comm type 0,
// the local console: `local` then runs it) ends with one line and status 2.
ProgramEnd RunDoor32(const std::string& path, DoorOptions options,
                     const std::function<ProgramEnd(Pc&)>& program,
                     const std::function<ProgramEnd()>& local);
