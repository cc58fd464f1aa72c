/*
 * Works back from a character to the key press that types it, by finding its place in two strings
 * whose index is the key's make code. Control codes and the space are settled first, then the
 * tables, and what neither covers becomes a keypad composition with make code 0.
 */
#include "pc/key_map.h"

#include <array>
#include <cstring>

#include "pc/bios_data.h"

namespace {

// Unshifted and shifted characters of the keys 02h..35h.
// clang-format off
constexpr char kPlain[] = "\0\0" "1234567890-=\0\0" "qwertyuiop[]\0\0" "asdfghjkl;'`\0\\" "zxcvbnm,./";
// Separate literals keep each \0 apart from digits after it; joined, \012 would read as one octal
// character.
constexpr char kShifted[] = "\0\0" "!@#$%^&*()_+\0\0" "QWERTYUIOP{}\0\0" "ASDFGHJKL:\"~\0|" "ZXCVBNM<>?";
// clang-format on
static_assert(sizeof(kPlain) == sizeof(kShifted));

KeyPress ctrl(uint8_t scan_code) { return {scan_code, bda::kCtrl, 0}; }

}  // namespace

KeyPress press_for_char(uint8_t c) {
  // clang-format off
  switch (c) {
    case 0x0D: return {scan::Enter, 0, 0};
    case 0x09: return {scan::Tab, 0, 0};
    case 0x1B: return {scan::Esc, 0, 0};
    case 0x08: return {scan::Backspace, 0, 0};
    case 0x7F: return ctrl(scan::Backspace);
    case 0x0A: return ctrl(scan::Enter);
    case 0x1C: return ctrl(scan::Backslash);
    case 0x1D: return ctrl(scan::RightBracket);
    case 0x1E: return ctrl(0x07);  // Ctrl-6
    case 0x1F: return ctrl(scan::Minus);
    case 0x20: return {scan::Space, 0, 0};
    default: break;
  }
  // clang-format on
  if (c >= 1 && c <= 26) {
    // Code 03h looks up 'c', found at index 2Eh.
    const void* p = std::memchr(kPlain, 'a' + c - 1, sizeof(kPlain));
    return ctrl(uint8_t(static_cast<const char*>(p) - kPlain));
  }
  // Zero entries mark keys without a character and never match.
  for (size_t i = 2; i + 1 < sizeof(kPlain); ++i) {
    if (kPlain[i] && uint8_t(kPlain[i]) == c) return {uint8_t(i), 0, 0};
    if (kShifted[i] && uint8_t(kShifted[i]) == c) return {uint8_t(i), bda::kLeftShift, 0};
  }
  return {0, 0, c};
}

KeyPress function_key(int number, uint8_t shifts) {
  // F11 (57h) does not follow F10 (44h).
  if (number == 11) return {scan::F11, shifts, 0};
  if (number == 12) return {scan::F12, shifts, 0};
  return {uint8_t(scan::F1 + number - 1), shifts, 0};
}
