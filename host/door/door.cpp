#include "host/door/door.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/ansi/profile.h"
#include "host/door/drop_file.h"
#include "host/door/line.h"
#include "pc/pc.h"

int NetworkKeyGapMs(std::optional<long> baud) {
  constexpr int kJitterMs = 200;
  int byte_ms = baud && *baud > 0 ? int(10'000 / std::min(*baud, 10'000L)) : 0;
  return kJitterMs + 2 * byte_ms;
}

int AnswerWaitMs(std::optional<long> baud) {
  constexpr int kAnswerBytes = 64;  // the offer, the answers, and TERMINAL-TYPE's round
  int byte_ms = baud && *baud > 0 ? int(10'000 / std::min(*baud, 10'000L)) : 0;
  return 1000 + kAnswerBytes * byte_ms;
}

std::optional<std::string> SocketLine::open(const std::string& enter, const std::string& leave) {
  signals_.emplace();  // SIGHUP, SIGTERM, SIGINT from the board end the program
  IgnoreWriteSignals();
  opened_ns_ = clock_.now_ns();
  leave_ = leave;
  open_ = true;
  if (telnet_) {
    send_all(filter_.offer());
    await_answers();
  }
  send_all(telnet_ ? filter_.send(enter) : enter);
  return std::nullopt;
}

// The first screen is drawn once, for the window the caller has: it waits
// until the caller has said its window's size and terminal type (or refused
// to), or the wait is over. What the caller types meanwhile is kept.
void SocketLine::await_answers() {
  uint64_t end_ns = clock_.now_ns() + uint64_t(answer_wait_ms_) * 1'000'000;
  while (!filter_.answered() && ending_status() == 0) {
    uint64_t now_ns = clock_.now_ns();
    if (now_ns >= end_ns) break;
    wait_for_input(int((end_ns - now_ns + 999'999) / 1'000'000));
    std::optional<std::string> data = receive();
    if (!data) break;  // the caller hung up: the first read says so
    pending_ += *data;
  }
}

void SocketLine::close() {
  if (!open_) return;
  write(leave_);
  open_ = false;
  signals_.reset();
}

std::optional<std::string> SocketLine::read() {
  if (!pending_.empty()) return std::exchange(pending_, std::string());
  return receive();
}

std::optional<std::string> SocketLine::receive() {
  if (gone_) return std::nullopt;
  char buf[512];
  long n = ReceiveNow(in_fd_, buf, sizeof buf);
  if (n > 0) {
    if (!telnet_) return std::string(buf, size_t(n));
    std::string data, answers;
    filter_.receive(std::string_view(buf, size_t(n)), data, answers);
    if (!answers.empty()) send_all(answers);
    return data;
  }
  if (n == 0) return std::string();
  gone_ = true;  // the caller closed the connection, or it broke: carrier lost
  return std::nullopt;
}

bool SocketLine::write(const std::string& bytes) {
  if (gone_) return false;
  return send_all(telnet_ ? filter_.send(bytes) : bytes);
}

// Sends everything, waiting while the socket takes no more for now; gives
// up on an error (the caller has gone) and as soon as it would wait once
// the program is asked to end: a caller who stopped reading never holds it.
bool SocketLine::send_all(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && !gone_) {
    long n = SendNow(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0) {
      gone_ = true;
      break;
    }
    if (ending_status() != 0) return false;
    WaitToSend(out_fd_, 100);
  }
  return !gone_;
}

bool SocketLine::wait(int timeout_ms) { return !pending_.empty() || wait_for_input(timeout_ms); }

bool SocketLine::wait_for_input(int timeout_ms) { return WaitToReceive(in_fd_, timeout_ms); }

bool SocketLine::take_resize() {
  if (!filter_.window_changed) return false;
  filter_.window_changed = false;
  TerminalSize said = *size();
  return said.rows != reported_.rows || said.columns != reported_.columns;
}

std::optional<TerminalSize> SocketLine::size() {
  TerminalSize s{24, 80};
  if (filter_.window && filter_.window->rows > 0 && filter_.window->columns > 0)
    s = TerminalSize{filter_.window->rows, filter_.window->columns};
  reported_ = s;
  return s;
}

std::optional<std::string> SocketLine::take_terminal_type() {
  if (type_taken_ || !filter_.terminal_type) return std::nullopt;
  type_taken_ = true;
  return filter_.terminal_type;
}

int SocketLine::ending_status() {
  if (signals_)
    if (int sig = signals_->stop_signal()) return 128 + sig;
  if (time_limit_ &&
      clock_.now_ns() - opened_ns_ >= uint64_t(std::chrono::nanoseconds(*time_limit_).count()))
    return 128 + SIGTERM;  // the caller's time is up
  return 0;
}

namespace {

struct DoorHolder {
  DoorHolder(LineSocket in_fd, LineSocket out_fd, const DoorOptions& o)
      : clock(o.clock ? *o.clock : real_clock),
        line(in_fd, out_fd, !o.raw, clock, o.time_limit, AnswerWaitMs(o.baud)),
        devices(line, PcTerminalProfile(TerminalFacts{}, PcKeyFormsFor("", o.sco_keys)),
                KeyTiming(o.esc_delay_ms, NetworkKeyGapMs(o.baud)),
                [sco = o.sco_keys](const std::string& type) {
                  return PcTerminalKeys(PcKeyFormsFor(type, sco));
                }) {}
  RealClock real_clock;
  Clock& clock;
  SocketLine line;
  AnsiDevices devices;
};

struct DoorHost : private DoorHolder, HostRuntime {
  // On a caller's line every byte costs the caller time: a screen goes out
  // when the program waits for the caller, and at most once a second while
  // it works (F4's progress), never half drawn at the frame rate.
  static constexpr uint64_t kFrameNs = 1'000'000'000;
  DoorHost(LineSocket in_fd, LineSocket out_fd, const DoorOptions& o)
      : DoorHolder(in_fd, out_fd, o), HostRuntime(devices, devices, &clock) {
    frame_ns = kFrameNs;
  }
  ~DoorHost() override { devices.stop(); }
  std::optional<std::string> start() { return devices.start(); }
  void finish(Pc& pc) {
    HostRuntime::finish(pc);
    devices.stop();
  }
};

}  // namespace

ProgramEnd RunOnSocket(LineSocket in_fd, LineSocket out_fd, const DoorOptions& options,
                       const std::function<ProgramEnd(Pc&)>& program) {
  DoorHost host(in_fd, out_fd, options);
  Pc pc(host);
  if (auto why = host.start()) return {1, why};
  ProgramEnd end = program(pc);  // the host gives the line back if this throws
  host.finish(pc);
  return end;
}

ProgramEnd RunDoor32(const std::string& path, DoorOptions options,
                     const std::function<ProgramEnd(Pc&)>& program,
                     const std::function<ProgramEnd()>& local) {
  std::FILE* in = OpenToRead(path);  // a name in UTF-8 on every system
  if (!in) return {2, "quorvex: " + path + ": " + std::strerror(errno)};
  std::string text;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
  std::fclose(in);
  Door32Reading r = ReadDoor32(text);
  if (!r.door) return {2, "quorvex: " + path + ": " + r.problem};
  if (r.door->comm == CommType::Local) return local();
  DropFileSocket caller(r.door->handle);
  if (!caller.socket)
    return {2, "quorvex: " + path + ": line 2 (socket handle) is " +
                   std::to_string(r.door->handle) +
                   ", which is not an open socket of this program"};
  if (r.door->minutes_left) options.time_limit = std::chrono::minutes(*r.door->minutes_left);
  options.baud = r.door->baud;
  return RunOnSocket(*caller.socket, *caller.socket, options, program);
}
