// Terminal input to PC key presses. The decoder is fed the bytes the
// terminal sends and the time they came; it hands out make codes with the
// shift state, as a keyboard interrupt would see them. It reads nothing and
// looks at no clock itself.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/key.h"

// One byte sequence the terminal sends for a key, as its terminal database
// describes it. Such sequences win over the decoder's own knowledge of the
// common forms (xterm, VTE, tmux, screen, the Linux console).
struct KeySequence {
  std::string bytes;
  KeyPress press;
};
using KeyTable = std::vector<KeySequence>;

// The terminal's Backspace (127) and Ctrl-Backspace (8) and the key that
// stands for Ctrl-Break: Ctrl-\ (28), which a terminal in raw mode passes on.
constexpr uint8_t kCtrlBreakByte = 0x1C;

// Ctrl-Break as the keyboard sees it: Ctrl with Scroll Lock.
KeyPress CtrlBreakPress();

struct KeyDecoder {
  using Emit = std::function<void(const KeyPress&)>;

  KeyDecoder(KeyTable table, Emit emit) : table_(std::move(table)), emit_(std::move(emit)) {}

  // Bytes read from the terminal at `now_ms`.
  void add(std::string_view bytes, uint64_t now_ms);
  // Time passes with no new bytes: ends a sequence the terminal never
  // finished and turns a lone Esc into the Esc key.
  void timeout(uint64_t now_ms);
  // When timeout() has something to do, or nullopt when no byte waits.
  std::optional<uint64_t> deadline_ms() const;

  // How long the bytes of one key sequence may lie apart.
  int sequence_gap_ms = 25;
  // How long after a lone Esc a digit still makes it a function key
  // (Esc 1 .. Esc 9, Esc 0: F1 .. F10).
  int function_window_ms = 500;

 private:
  void decode(bool final);
  KeyTable table_;
  Emit emit_;
  std::string pending_;
  uint64_t last_ms_ = 0;
};

// The press for a single byte that is not part of a sequence.
std::optional<KeyPress> PlainBytePress(uint8_t byte);

// Shift bits for the modifier parameter of the xterm forms (1 + 1 Shift,
// + 2 Alt, + 4 Ctrl, + 8 Meta taken as Alt).
uint8_t ModifierShifts(int parameter);
