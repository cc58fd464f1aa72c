// Telnet as the program speaks it on a caller's socket: what it offers at
// once, the caller's bytes with the commands taken out (IAC IAC is the data
// byte 255; NAWS gives the window's size; TERMINAL-TYPE the name of the
// caller's terminal; CR NUL and CR LF are one CR unless the caller sends in
// binary), and the program's bytes as telnet carries them (255 doubled; a
// lone CR as CR NUL unless binary). It never waits for an answer itself:
// what the caller does not agree to stays off, and a caller that negotiates
// nothing still gets and sends plain bytes; `answered` tells when the
// caller has said what the program asked.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTerminalType = 24, kNaws = 31;
// TERMINAL-TYPE's subnegotiation: the program asks (SEND), the caller says (IS).
constexpr uint8_t kIs = 0, kSend = 1;
// Where one side's option stands: off, asked for (offered), or agreed.
enum class OptionState : uint8_t { Off, Asked, On };
}  // namespace telnet

struct WindowSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const WindowSize&) const = default;
};

struct TelnetFilter {
  TelnetFilter();
  // What the program offers the caller at the start: it echoes (WILL ECHO),
  // needs no go-ahead (WILL SGA), sends and takes binary (WILL and DO
  // BINARY), and asks for the window's size (DO NAWS) and the terminal's
  // type (DO TERMINAL-TYPE; once the caller agrees, SEND is asked).
  std::string offer() const;
  // Bytes from the caller: the data among them go to `data`, the answers
  // the caller is owed to `answers`.
  void receive(std::string_view bytes, std::string& data, std::string& answers);
  // The program's bytes as telnet carries them.
  std::string send(std::string_view data) const;

  bool binary_in() const { return them_[telnet::kBinary] == Option::On; }
  bool binary_out() const { return us_[telnet::kBinary] == Option::On; }
  // The window's size as NAWS last said it (0 for a side it does not know).
  std::optional<WindowSize> window;
  bool window_changed = false;  // set by a NAWS report of another size
  // The caller's terminal type as it named it, the first name it gave.
  std::optional<std::string> terminal_type;
  // The caller has answered both questions: the window's size (or refused
  // NAWS) and the terminal's type (or refused TERMINAL-TYPE).
  bool answered() const;

 private:
  using Option = telnet::OptionState;
  enum class State { Data, Iac, Verb, Sub, SubIac };
  void verb(uint8_t command, uint8_t option, std::string& answers);
  void subnegotiation();
  std::array<Option, 256> us_{};    // options of the program's side
  std::array<Option, 256> them_{};  // options of the caller's side
  State state_ = State::Data;
  uint8_t command_ = 0;
  std::string sub_;
  bool after_cr_ = false;
};
