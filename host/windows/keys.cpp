#include "host/windows/keys.h"

#include <array>

#include "pc/bios_data.h"
#include "pc/character_set.h"
#include "pc/key_map.h"

namespace {

struct VirtualKey {
  WORD virtual_key = 0;
  uint8_t scan = 0;
};

// Keys that are keys, not characters: the PC's make code whatever the
// layout, with the shift state as it is. The grey cursor block shares the
// keypad's codes, as on the PC.
constexpr std::array<VirtualKey, 35> kKeys = {{
    {VK_F1, scan::F1},
    {VK_F2, scan::F2},
    {VK_F3, scan::F3},
    {VK_F4, scan::F4},
    {VK_F5, scan::F5},
    {VK_F6, scan::F6},
    {VK_F7, scan::F7},
    {VK_F8, scan::F8},
    {VK_F9, scan::F9},
    {VK_F10, scan::F10},
    {VK_F11, scan::F11},
    {VK_F12, scan::F12},
    {VK_INSERT, scan::Ins},
    {VK_DELETE, scan::Del},
    {VK_HOME, scan::Home},
    {VK_END, scan::End},
    {VK_PRIOR, scan::PgUp},
    {VK_NEXT, scan::PgDn},
    {VK_UP, scan::Up},
    {VK_DOWN, scan::Down},
    {VK_LEFT, scan::Left},
    {VK_RIGHT, scan::Right},
    {VK_CLEAR, scan::Keypad5},
    {VK_ESCAPE, scan::Esc},
    {VK_RETURN, scan::Enter},
    {VK_BACK, scan::Backspace},
    {VK_TAB, scan::Tab},
    {VK_SPACE, scan::Space},
    {VK_MULTIPLY, scan::KeypadStar},
    {VK_SUBTRACT, scan::KeypadMinus},
    {VK_ADD, scan::KeypadPlus},
    {VK_DIVIDE, scan::Slash},
    {VK_SCROLL, scan::ScrollLock},
    {VK_NUMLOCK, scan::NumLock},
    {VK_CAPITAL, scan::CapsLock},
}};

std::optional<uint8_t> KeyScan(WORD virtual_key) {
  for (const VirtualKey& k : kKeys)
    if (k.virtual_key == virtual_key) return k.scan;
  return std::nullopt;
}

// The US key of a letter, digit, minus or equals key, as the character it
// types unshifted; these are the keys with Alt and Ctrl forms of their own.
std::optional<uint8_t> BaseCharacter(WORD virtual_key) {
  if (virtual_key >= 'A' && virtual_key <= 'Z') return uint8_t(virtual_key - 'A' + 'a');
  if (virtual_key >= '0' && virtual_key <= '9') return uint8_t(virtual_key);
  if (virtual_key == VK_OEM_MINUS) return uint8_t('-');
  if (virtual_key == VK_OEM_PLUS) return uint8_t('=');
  return std::nullopt;
}

bool IsModifier(WORD virtual_key) {
  return virtual_key == VK_SHIFT || virtual_key == VK_CONTROL || virtual_key == VK_MENU ||
         virtual_key == VK_LSHIFT || virtual_key == VK_RSHIFT || virtual_key == VK_LCONTROL ||
         virtual_key == VK_RCONTROL || virtual_key == VK_LMENU || virtual_key == VK_RMENU ||
         virtual_key == VK_LWIN || virtual_key == VK_RWIN;
}

// The keypad's digit keys, as they come with Num Lock off (without the
// enhanced flag the grey block's keys carry) and with it on.
constexpr std::array<WORD, 10> kKeypadDigitsLocked = {
    VK_INSERT, VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR, VK_RIGHT, VK_HOME, VK_UP, VK_PRIOR};

bool IsKeypadDigit(WORD virtual_key, DWORD state) {
  if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) return true;
  if (state & ENHANCED_KEY) return false;
  for (WORD k : kKeypadDigitsLocked)
    if (k == virtual_key) return true;
  return false;
}

constexpr DWORD kAltKeys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD kCtrlKeys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

// AltGr on the layouts that have it reaches the console as right Alt with
// left Ctrl; what it types is a character, not an Alt or Ctrl key.
bool IsAltGr(DWORD state) { return (state & RIGHT_ALT_PRESSED) && (state & LEFT_CTRL_PRESSED); }

std::optional<KeyPress> CharacterPress(WCHAR unit) {
  if (unit == 0) return std::nullopt;
  if (unit < 0x20 || unit == 0x7F) return press_for_char(uint8_t(unit));
  std::optional<uint8_t> code = unicode_to_cp437(char32_t(unit));
  if (!code) return std::nullopt;  // no glyph of the PC's character set
  return press_for_char(*code);
}

}  // namespace

uint8_t ShiftsOfControlState(DWORD state) {
  uint8_t shifts = 0;
  if (state & SHIFT_PRESSED) shifts |= bda::kLeftShift;
  if (state & kCtrlKeys) shifts |= bda::kCtrl;
  if (state & kAltKeys) shifts |= bda::kAlt;
  return shifts;
}

std::optional<KeyPress> KeyPressOfEvent(const KEY_EVENT_RECORD& event) {
  WORD vk = event.wVirtualKeyCode;
  WCHAR unit = event.uChar.UnicodeChar;
  if (!event.bKeyDown) {
    // Alt and keypad digits: the console hands over the character when Alt
    // is let go.
    if (vk == VK_MENU && unit != 0) {
      std::optional<uint8_t> code =
          unit < 0x80 ? std::optional<uint8_t>(uint8_t(unit)) : unicode_to_cp437(char32_t(unit));
      if (code) return KeyPress{0, 0, *code};
    }
    return std::nullopt;
  }
  if (IsModifier(vk) || vk == VK_CANCEL || vk == VK_PAUSE) return std::nullopt;
  DWORD state = event.dwControlKeyState;
  bool alt_gr = IsAltGr(state);
  uint8_t shifts =
      alt_gr ? uint8_t(ShiftsOfControlState(state) & bda::kLeftShift) : ShiftsOfControlState(state);
  // Alt held with keypad digits composes a character: the digits type
  // nothing, the console hands over the character when Alt is let go.
  if (shifts == bda::kAlt && IsKeypadDigit(vk, state)) return std::nullopt;
  if (std::optional<uint8_t> scan_code = KeyScan(vk)) {
    // The lock keys change no keystroke; the console keeps their state.
    if (*scan_code == scan::ScrollLock || *scan_code == scan::NumLock ||
        *scan_code == scan::CapsLock)
      return std::nullopt;
    return KeyPress{*scan_code, shifts, 0};
  }
  if (!alt_gr && (shifts & (bda::kAlt | bda::kCtrl))) {
    // Alt and Ctrl forms belong to the key, not to the character: a letter
    // or digit by its meaning, any other key of the main block by its make
    // code.
    if (std::optional<uint8_t> base = BaseCharacter(vk))
      return KeyPress{press_for_char(*base).scan, shifts, 0};
    WORD make = event.wVirtualScanCode;
    if (make >= scan::One && make <= scan::Slash) return KeyPress{uint8_t(make), shifts, 0};
  }
  // The keypad's digits and point with Num Lock on type their characters.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return press_for_char(uint8_t('0' + vk - VK_NUMPAD0));
  return CharacterPress(unit);
}
