#include "host/door/door.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/ansi/profile.h"
#include "host/door/drop_file.h"
#include "host/door/line.h"
#include "pc/pc.h"

std::optional<std::string> SocketLine::open(const std::string& enter, const std::string& leave) {
  signals_.emplace();  // SIGHUP, SIGTERM, SIGINT from the board end the program
  IgnoreWriteSignals();
  opened_ = std::chrono::steady_clock::now();
  leave_ = leave;
  open_ = true;
  // The offer goes out with the first screen; no answer is waited for.
  send_all((telnet_ ? filter_.offer() : "") + (telnet_ ? filter_.send(enter) : enter));
  return std::nullopt;
}

void SocketLine::close() {
  if (!open_) return;
  write(leave_);
  open_ = false;
  signals_.reset();
}

std::optional<std::string> SocketLine::read() {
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

bool SocketLine::wait(int timeout_ms) { return WaitToReceive(in_fd_, timeout_ms); }

bool SocketLine::take_resize() {
  if (!filter_.window_changed) return false;
  filter_.window_changed = false;
  return true;
}

std::optional<TerminalSize> SocketLine::size() {
  if (filter_.window && filter_.window->rows > 0 && filter_.window->columns > 0)
    return TerminalSize{filter_.window->rows, filter_.window->columns};
  return TerminalSize{24, 80};
}

int SocketLine::ending_status() {
  if (signals_)
    if (int sig = signals_->stop_signal()) return 128 + sig;
  if (time_limit_ && std::chrono::steady_clock::now() - opened_ >= *time_limit_)
    return 128 + SIGTERM;  // the caller's time is up
  return 0;
}

namespace {

struct DoorHolder {
  DoorHolder(LineSocket in_fd, LineSocket out_fd, bool raw,
             std::optional<std::chrono::seconds> limit, int esc_delay_ms)
      : line(in_fd, out_fd, !raw, limit),
        devices(line, PcTerminalProfile(TerminalFacts{}), esc_delay_ms) {}
  SocketLine line;
  AnsiDevices devices;
};

struct DoorHost : private DoorHolder, HostRuntime {
  DoorHost(LineSocket in_fd, LineSocket out_fd, bool raw, std::optional<std::chrono::seconds> limit,
           int esc_delay_ms)
      : DoorHolder(in_fd, out_fd, raw, limit, esc_delay_ms), HostRuntime(devices, devices) {}
  ~DoorHost() override { devices.stop(); }
  std::optional<std::string> start() { return devices.start(); }
  void finish(Pc& pc) {
    HostRuntime::finish(pc);
    devices.stop();
  }
};

}  // namespace

ProgramEnd RunOnSocket(LineSocket in_fd, LineSocket out_fd, bool raw,
                       std::optional<std::chrono::seconds> time_limit, int esc_delay_ms,
                       const std::function<ProgramEnd(Pc&)>& program) {
  DoorHost host(in_fd, out_fd, raw, time_limit, esc_delay_ms);
  Pc pc(host);
  if (auto why = host.start()) return {1, why};
  ProgramEnd end = program(pc);  // the host gives the line back if this throws
  host.finish(pc);
  return end;
}

ProgramEnd RunDoor32(const std::string& path, bool raw, int esc_delay_ms,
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
  std::optional<std::chrono::seconds> limit;
  if (r.door->minutes_left) limit = std::chrono::minutes(*r.door->minutes_left);
  return RunOnSocket(*caller.socket, *caller.socket, raw, limit, esc_delay_ms, program);
}
