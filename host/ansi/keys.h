// Terminal input to PC key presses. The decoder is a state machine fed the
// bytes the terminal sends one at a time, as a terminal emulator parses
// them, with the time they came; it hands out make codes with the shift
// state, as a keyboard interrupt would see them, marked when they come from
// a paste, and the mouse buttons the terminal reports. It reads nothing and
// looks at no clock itself: time passing is told to it (timeout).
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
  bool in_paste() const;
  // The terminal's own sequences, from now on (a caller named its terminal).
  void set_table(KeyTable table);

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
  // Over a network one key's bytes can come in packets far apart: once a
  // sequence has begun (Esc [ or Esc O, or more of a sequence of the table
  // than its first byte), its bytes may lie this far apart, where that is
  // longer than sequence_gap_ms. An Esc alone still goes in once this time
  // (or function_window_ms) is up, and Esc with a digit is read as before:
  // within sequence_gap_ms Alt with the digit, later the function key.
  int network_gap_ms = 0;

 private:
  // Where the decoder stands between two bytes.
  enum class State {
    Ground,          // between keys
    Table,           // the bytes so far begin a longer sequence of the table
    Escape,          // Esc
    AltEscape,       // Esc Esc: Alt with the sequence behind, or the Esc key
    StringIntro,     // Esc ] and the like: Alt with the key, or a string
    Csi,             // Esc [ and its parameters
    LinuxKey,        // Esc [ [ and the letter of F1 .. F5
    X10Mouse,        // Esc [ M and its three bytes
    Ss3,             // Esc O and a modifier
    Character,       // a typed character of more than one byte
    String,          // inside a string the terminal sends
    StringEscape,    // Esc inside it: its end, or a new sequence
    Paste,           // inside a paste
    PasteEscape,     // Esc inside it: the end mark, or dropped
    PasteCharacter,  // a pasted character of more than one byte
  };
  enum class Opens { Nothing, String, Paste };
  void feed(std::string_view bytes);
  void step(uint8_t byte);
  void step_ground(uint8_t byte);
  void step_escape(uint8_t byte);
  void step_csi(uint8_t byte);
  void step_ss3(uint8_t byte);
  void step_character(bool pasted);
  void step_paste(uint8_t byte);
  void step_paste_escape();
  void check_table();
  void replay(bool table_checked);
  void restart_after_alt(uint8_t byte);
  // The sequence under way ends with its first `used` bytes; what follows
  // them begins anew.
  void complete(size_t used, std::optional<KeyPress> press = std::nullopt,
                std::optional<MouseButton> mouse = std::nullopt, Opens opens = Opens::Nothing);
  // Time is up: what the bytes held so far make, they make now.
  void finish();
  void finish_sequence();
  void leave_paste();
  bool in_string() const { return state_ == State::String || state_ == State::StringEscape; }
  bool lone_esc() const;
  // How long the bytes of a sequence under way may lie apart.
  uint64_t key_gap_ms() const;
  void emit_key(const KeyPress& press, bool pasted = false);

  KeyTable table_;
  Emit emit_;
  CharacterDecoder characters_;
  State state_ = State::Ground;
  std::string sequence_;        // the bytes of the sequence under way
  bool alt_prefix_ = false;     // an Esc stands before it: Alt with its key
  bool table_checked_ = false;  // its bytes are no sequence of the table
  bool private_csi_ = false;    // Esc [ < .. ?: an answer to a query
  uint64_t last_ms_ = 0;
  bool paste_after_cr_ = false;  // a line feed right behind is the same line end
};

// The press for a single byte that is not part of a sequence.
std::optional<KeyPress> PlainBytePress(uint8_t byte);

// Shift bits for the modifier parameter of the xterm forms (1 + 1 Shift,
// + 2 Alt, + 4 Ctrl, + 8 Meta taken as Alt).
uint8_t ModifierShifts(int parameter);
