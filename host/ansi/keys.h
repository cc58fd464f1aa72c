// Terminal input to PC key presses. The decoder is fed the bytes the
// terminal sends and the time they came; it hands out make codes with the
// shift state, as a keyboard interrupt would see them, marked when they
// come from a paste, and the mouse buttons the terminal reports. It reads
// nothing and looks at no clock itself.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/native/utf8.h"
#include "pc/key.h"

// One byte sequence the terminal sends for a key, as its terminal database
// describes it. Such sequences win over the decoder's own knowledge of the
// common forms (xterm, rxvt, VTE, tmux, screen, the Linux console).
struct KeySequence {
  std::string bytes;
  KeyPress press;
};
using KeyTable = std::vector<KeySequence>;

// The key that stands for Ctrl-Break: Ctrl-\ (28), which a terminal in raw
// mode passes on.
constexpr uint8_t kCtrlBreakByte = 0x1C;

// A mouse button pressed or released on a cell of the terminal (counted
// from 1). `button` is the terminal's number without the modifier bits:
// 0 left, 1 middle, 2 right, 64 and up the wheel; `motion` for a report
// of the mouse moving with the button held.
struct MouseButton {
  int button = 0;
  int row = 0;
  int column = 0;
  bool pressed = true;
  bool motion = false;
  bool operator==(const MouseButton&) const = default;
};

// One thing the terminal said: a key press, typed or pasted, or a mouse
// button.
struct TerminalInput {
  KeyPress press;
  bool pasted = false;
  std::optional<MouseButton> mouse;
};

// A typed character beyond ASCII is read with a CharacterDecoder of the
// terminal's character set (host/native/utf8.h), UTF-8 unless the locale
// names another.
struct KeyDecoder {
  using Emit = std::function<void(const TerminalInput&)>;

  KeyDecoder(KeyTable table, Emit emit, CharacterDecoder characters = DecodeUtf8Character)
      : table_(std::move(table)), emit_(std::move(emit)), characters_(std::move(characters)) {}

  // Bytes read from the terminal at `now_ms`.
  void add(std::string_view bytes, uint64_t now_ms);
  // Time passes with no new bytes: ends a sequence the terminal never
  // finished and turns a lone Esc into the Esc key.
  void timeout(uint64_t now_ms);
  // When timeout() has something to do, or nullopt when nothing waits.
  std::optional<uint64_t> deadline_ms() const;
  // Forgets the bytes of an unfinished sequence. A paste under way stays
  // one: the rest of it still comes marked as pasted.
  void drop_pending();
  bool in_paste() const { return mode_ == Mode::Paste; }

  // How long the bytes of one key sequence may lie apart. Esc and a digit
  // this close together are Alt with the digit.
  int sequence_gap_ms = 25;
  // How long after a lone Esc a digit still makes it a function key
  // (Esc 1 .. Esc 9, Esc 0: F1 .. F10).
  int function_window_ms = 500;
  // Esc and a digit in one burst are the function key too, as on a
  // terminal that never sends a lone Esc by itself (GNU screen).
  bool esc_digit_together_is_function_key = false;
  // A paste whose end the terminal never sends ends after this silence.
  int paste_silence_ms = 1000;

 private:
  enum class Mode { Keys, String, Paste };
  void decode(bool final);
  bool decode_paste(bool final);
  bool decode_string(bool final);
  void emit_key(const KeyPress& press, bool pasted = false);
  KeyTable table_;
  Emit emit_;
  CharacterDecoder characters_;
  std::string pending_;
  uint64_t last_ms_ = 0;
  Mode mode_ = Mode::Keys;
  bool paste_after_cr_ = false;  // a line feed right behind is the same line end
};

// The press for a single byte that is not part of a sequence.
std::optional<KeyPress> PlainBytePress(uint8_t byte);

// Shift bits for the modifier parameter of the xterm forms (1 + 1 Shift,
// + 2 Alt, + 4 Ctrl, + 8 Meta taken as Alt).
uint8_t ModifierShifts(int parameter);
