// An ANSI terminal as the run loop's display and input source, over the
// line it is reached through: a tty, or a caller's socket. The display is
// the terminal's screen, drawn through the frame encoder; the input is what
// the terminal sends, through the key decoder. The line knows the rest:
// how bytes go and come, the terminal's size, and what ends the program
// from outside.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/ansi/frame.h"
#include "host/ansi/keys.h"
#include "host/ansi/profile.h"
#include "host/runtime/devices.h"

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

struct TerminalLine {
  virtual ~TerminalLine() = default;
  // Takes the line: `enter` goes out at once, `leave` when it is given back
  // (on every way out). Why it cannot be taken, or nullopt.
  virtual std::optional<std::string> open(const std::string& enter, const std::string& leave) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // Reads what has come without waiting: the bytes, none for nothing now,
  // nullopt once the terminal has gone (the line hung up).
  virtual std::optional<std::string> read() = 0;
  // False when the terminal takes no more.
  virtual bool write(const std::string& bytes) = 0;
  // Waits until input comes or the time is up; false when the line hung up.
  virtual bool wait(int timeout_ms) = 0;
  // True once after the terminal's size changed.
  virtual bool take_resize() = 0;
  // The terminal's size, where the line knows it.
  virtual std::optional<TerminalSize> size() = 0;
  // The exit status something outside asks for (a signal, the time limit),
  // or 0. A hang-up is the devices' own to tell.
  virtual int ending_status() = 0;
  // The terminal's type, once after the far end named it (a telnet caller's
  // TERMINAL-TYPE), or nullopt.
  virtual std::optional<std::string> take_terminal_type() { return std::nullopt; }
};

// How long a key's bytes may lie apart on the way: `esc_delay_ms` between
// an Esc and what follows (the terminal's own delay, $ESCDELAY), and
// `network_gap_ms` between the bytes of a sequence once begun, over a
// network (0: the terminal's own delay).
struct KeyTiming {
  KeyTiming(int esc_delay_ms = 25, int network_gap_ms = 0)  // NOLINT: a delay alone is one
      : esc_delay_ms(esc_delay_ms), network_gap_ms(network_gap_ms) {}
  int esc_delay_ms;
  int network_gap_ms;
};

// The keys of a terminal of the type named.
using KeysForType = std::function<KeyTable(const std::string& terminal_type)>;

struct AnsiDevices final : Display, InputSource {
  // `keys_for_type`, where given, makes the keys anew when the line names
  // the terminal's type.
  AnsiDevices(TerminalLine& line, TerminalProfile profile, KeyTiming timing,
              KeysForType keys_for_type = nullptr);

  // Takes the terminal; gives it back.
  std::optional<std::string> start();
  void stop();

  void present(const Pc& pc) override;
  // While the terminal is too small to show the screen, the keys typed wait
  // in the queue: nothing is done blind, and nothing typed (or pasted) is
  // lost; they are taken once the screen shows again.
  bool shows_screen() const override { return !too_small_; }
  bool take_lost() override;
  void bell() override;

  bool read(uint64_t now_ms, const Take& take) override;
  void timeout(uint64_t now_ms, const Take& take) override;
  std::optional<uint64_t> deadline_ms() const override { return decoder_.deadline_ms(); }
  void wait(int timeout_ms) override;
  void drop_pending() override { decoder_.drop_pending(); }
  bool in_paste() const override { return decoder_.in_paste(); }
  // A hang-up ends the program as SIGHUP does (129).
  int ending_status() override;

 private:
  void emit(const TerminalInput& in);
  void update_size();
  void flush();

  void take_terminal_type();

  TerminalLine& line_;
  KeysForType keys_for_type_;
  TerminalCaps caps_;
  KeyDecoder decoder_;
  FrameEncoder encoder_;
  const Take* take_ = nullptr;  // where the decoder's events go while it decodes
  std::string out_;
  TerminalSize size_;
  bool too_small_ = false;
  bool hung_up_ = false;
};
