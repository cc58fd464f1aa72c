// A key press as the keyboard interrupt sees it: the make code of the key and
// the Shift, Ctrl and Alt keys held with it.
#pragma once
#include <cstdint>
#include <iosfwd>

namespace scan {
constexpr uint8_t Esc = 0x01, One = 0x02, Zero = 0x0B, Minus = 0x0C, Equals = 0x0D;
constexpr uint8_t Backspace = 0x0E, Tab = 0x0F, Q = 0x10, W = 0x11, E = 0x12, R = 0x13;
constexpr uint8_t T = 0x14, Y = 0x15, U = 0x16, I = 0x17, O = 0x18, P = 0x19;
constexpr uint8_t LeftBracket = 0x1A, RightBracket = 0x1B, Enter = 0x1C, Ctrl = 0x1D;
constexpr uint8_t A = 0x1E, S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, J = 0x24;
constexpr uint8_t K = 0x25, L = 0x26, Semicolon = 0x27, Quote = 0x28, Backquote = 0x29;
constexpr uint8_t LeftShift = 0x2A, Backslash = 0x2B, Z = 0x2C, X = 0x2D, C = 0x2E;
constexpr uint8_t V = 0x2F, B = 0x30, N = 0x31, M = 0x32, Comma = 0x33, Period = 0x34;
constexpr uint8_t Slash = 0x35, RightShift = 0x36, KeypadStar = 0x37, Alt = 0x38;
constexpr uint8_t Space = 0x39, CapsLock = 0x3A, F1 = 0x3B, F2 = 0x3C, F3 = 0x3D;
constexpr uint8_t F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41, F8 = 0x42, F9 = 0x43;
constexpr uint8_t F10 = 0x44, NumLock = 0x45, ScrollLock = 0x46, Home = 0x47, Up = 0x48;
constexpr uint8_t PgUp = 0x49, KeypadMinus = 0x4A, Left = 0x4B, Keypad5 = 0x4C;
constexpr uint8_t Right = 0x4D, KeypadPlus = 0x4E, End = 0x4F, Down = 0x50, PgDn = 0x51;
constexpr uint8_t Ins = 0x52, Del = 0x53, F11 = 0x57, F12 = 0x58;
// Pause alone shares Num Lock's code; with Ctrl the keyboard sends it as
// Scroll Lock's code, so Ctrl-Pause is Ctrl-Break.
}  // namespace scan

struct KeyPress {
  uint8_t scan = 0;    // make code; 0 with `character` set: a character
                       // composed on the keypad (Alt and digits)
  uint8_t shifts = 0;  // bda::kLeftShift | bda::kCtrl | bda::kAlt
  uint8_t character = 0;
  bool operator==(const KeyPress&) const = default;
};

std::ostream& operator<<(std::ostream& os, const KeyPress& k);

// Function key number 1..10 of a make code, or 0.
inline int function_key_number(uint8_t scan_code) {
  return scan_code >= scan::F1 && scan_code <= scan::F10 ? scan_code - scan::F1 + 1 : 0;
}
