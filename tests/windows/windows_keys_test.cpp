// Console key events to PC key presses, and on to the BIOS keystroke words
// the program reads: every key the program or its prompts know, with the
// modifiers that change what it means.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/runtime/devices.h"
#include "host/windows/keys.h"
#include "pc/bios_data.h"
#include "pc/keyboard.h"

namespace {

// Feeds a table of console key events through KeyPressOfEvent and, where a press comes out,
// through translate_key, and compares both results with what the row expects. Checking the two
// stages separately shows whether a failing row went wrong in reading the console event or in the
// BIOS translation. Two shorter tests cover the press built for Ctrl-Break, which takes no key
// event, and the reduction of console control states to shift bits. The rows are constants shared
// by no other test, so the tests can run in any order.
constexpr uint8_t S = bda::kLeftShift, C = bda::kCtrl, A = bda::kAlt;
constexpr DWORD kShift = SHIFT_PRESSED, kLeftCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kRightCtrl = RIGHT_CTRL_PRESSED, kLeftAlt = LEFT_ALT_PRESSED;
constexpr DWORD kRightAlt = RIGHT_ALT_PRESSED, kEnhanced = ENHANCED_KEY, kNumLock = NUMLOCK_ON;

// Virtual key, make code and typed character are given separately because different rows depend on
// different ones: the AltGr row is decided by its character, the Alt-bracket row by its make code.
// A unit of 0 means that the key types nothing. To describe a release, the state has to be written
// out, even as 0, before the false.
KEY_EVENT_RECORD Event(WORD virtual_key, WORD make, wchar_t unit, DWORD state = 0,
                       bool down = true) {
  KEY_EVENT_RECORD e{};
  e.bKeyDown = down;
  e.wRepeatCount = 1;
  e.wVirtualKeyCode = virtual_key;
  e.wVirtualScanCode = make;
  e.uChar.UnicodeChar = unit;
  e.dwControlKeyState = state;
  return e;
}

// An event that produces nothing has nullopt in both expectations. A press must come with the word
// that translate_key makes of it, since the test compares both fields in each row.
struct Case {
  const char* name;
  KEY_EVENT_RECORD event;
  std::optional<KeyPress> press;
  // The high byte holds the key's code and the low byte its character, so a plain 'a' on key 0x1E
  // is 0x1E61 and F1, which types nothing, is 0x3B00.
  std::optional<uint16_t> word;  // what the BIOS makes of it
};

// The character member stays 0 here, which leaves it to the BIOS translation to find the character
// from scan code and shifts.
KeyPress K(uint8_t scan_code, uint8_t shifts = 0) { return {scan_code, shifts, 0}; }
// The reverse of K: without a scan code the character itself is the whole keystroke, so
// Composed(0x84) is expected to become 0x0084.
KeyPress Composed(uint8_t character) { return {0, 0, character}; }

// Modifiers may change the high byte: F1 gives 0x3B, with Shift 0x54, with Ctrl 0x5E and with Alt
// 0x68. When several are held, Alt wins over Ctrl and Ctrl over Shift, so Ctrl-Shift-F3 is 0x5E +
// 2 = 0x60. Characters follow what was typed and not the key struck: AltGr-Q typing '@' becomes
// key 0x03 with Shift, and both Alt and Ctrl are dropped. ENHANCED_KEY tells the grey block from
// the keypad, which matters with Alt: End with the flag is a press, while PgUp without it is part
// of a composition and yields nothing.
const std::vector<Case> kCases = {
    // Function keys with every modifier.
    {"F1", Event(VK_F1, 0x3B, 0), K(scan::F1), 0x3B00},
    {"Shift-F1", Event(VK_F1, 0x3B, 0, kShift), K(scan::F1, S), 0x5400},
    {"Ctrl-F1", Event(VK_F1, 0x3B, 0, kLeftCtrl), K(scan::F1, C), 0x5E00},
    {"Alt-F1", Event(VK_F1, 0x3B, 0, kLeftAlt), K(scan::F1, A), 0x6800},
    {"F4", Event(VK_F4, 0x3E, 0), K(scan::F4), 0x3E00},
    {"right Ctrl-F5", Event(VK_F5, 0x3F, 0, kRightCtrl), K(scan::F5, C), 0x6200},
    {"Ctrl-Shift-F3 counts as Ctrl", Event(VK_F3, 0x3D, 0, kLeftCtrl | kShift), K(scan::F3, C | S),
     0x6000},
    {"Alt-F10", Event(VK_F10, 0x44, 0, kLeftAlt), K(scan::F10, A), 0x7100},
    {"F11", Event(VK_F11, 0x57, 0), K(scan::F11), 0x8500},
    {"Shift-F11", Event(VK_F11, 0x57, 0, kShift), K(scan::F11, S), 0x8700},
    {"Ctrl-F12", Event(VK_F12, 0x58, 0, kLeftCtrl), K(scan::F12, C), 0x8A00},
    {"Alt-F12", Event(VK_F12, 0x58, 0, kLeftAlt), K(scan::F12, A), 0x8C00},
    // Alt with letters and digits: the key's own code, whatever it types.
    {"Alt-A", Event('A', 0x1E, L'a', kLeftAlt), K(scan::A, A), 0x1E00},
    {"Alt-Z", Event('Z', 0x2C, L'z', kLeftAlt), K(scan::Z, A), 0x2C00},
    {"Alt-Shift-Q", Event('Q', 0x10, L'Q', kLeftAlt | kShift), K(scan::Q, A | S), 0x1000},
    {"Alt-1", Event('1', 0x02, L'1', kLeftAlt), K(scan::One, A), 0x7800},
    {"Alt-0", Event('0', 0x0B, L'0', kLeftAlt), K(scan::Zero, A), 0x8100},
    {"Alt-minus", Event(VK_OEM_MINUS, 0x0C, L'-', kLeftAlt), K(scan::Minus, A), 0x8200},
    {"Alt-bracket by its make code", Event(VK_OEM_4, 0x1A, L'[', kLeftAlt), K(scan::LeftBracket, A),
     0x1A00},
    // Ctrl with letters: Ctrl-C is a character like the others.
    {"Ctrl-C", Event('C', 0x2E, 0x03, kLeftCtrl), K(scan::C, C), 0x2E03},
    {"Ctrl-A", Event('A', 0x1E, 0x01, kRightCtrl), K(scan::A, C), 0x1E01},
    {"Ctrl-2", Event('2', 0x03, 0, kLeftCtrl), K(0x03, C), 0x0300},
    // Characters.
    {"letter", Event('A', 0x1E, L'a'), K(scan::A), 0x1E61},
    {"capital", Event('A', 0x1E, L'A', kShift), K(scan::A, S), 0x1E41},
    {"digit", Event('7', 0x08, L'7'), K(0x08), 0x0837},
    {"space", Event(VK_SPACE, 0x39, L' '), K(scan::Space), 0x3920},
    {"code page 437 letter", Event(0xDE, 0x28, L'ä'), Composed(0x84), 0x0084},
    {"AltGr character is a character", Event('Q', 0x10, L'@', kRightAlt | kLeftCtrl), K(0x03, S),
     0x0340},
    {"no glyph of the PC's set", Event('A', 0x1E, L'€'), std::nullopt, std::nullopt},
    // Editing keys, from the grey block and from the keypad.
    {"Ins", Event(VK_INSERT, 0x52, 0, kEnhanced), K(scan::Ins), 0x5200},
    {"Del", Event(VK_DELETE, 0x53, 0, kEnhanced), K(scan::Del), 0x5300},
    {"Home", Event(VK_HOME, 0x47, 0, kEnhanced), K(scan::Home), 0x4700},
    {"End", Event(VK_END, 0x4F, 0), K(scan::End), 0x4F00},
    {"PgUp", Event(VK_PRIOR, 0x49, 0), K(scan::PgUp), 0x4900},
    {"PgDn", Event(VK_NEXT, 0x51, 0, kEnhanced), K(scan::PgDn), 0x5100},
    {"Ctrl-End", Event(VK_END, 0x4F, 0, kLeftCtrl | kEnhanced), K(scan::End, C), 0x7500},
    {"Ctrl-Left", Event(VK_LEFT, 0x4B, 0, kLeftCtrl | kEnhanced), K(scan::Left, C), 0x7300},
    {"Ctrl-Right", Event(VK_RIGHT, 0x4D, 0, kLeftCtrl), K(scan::Right, C), 0x7400},
    {"Up", Event(VK_UP, 0x48, 0), K(scan::Up), 0x4800},
    {"keypad 5 without Num Lock", Event(VK_CLEAR, 0x4C, 0), K(scan::Keypad5), 0x4C00},
    {"keypad 7 with Num Lock", Event(VK_NUMPAD7, 0x47, L'7', kNumLock), K(0x08), 0x0837},
    {"keypad star", Event(VK_MULTIPLY, 0x37, L'*'), K(scan::KeypadStar), 0x372A},
    {"keypad minus", Event(VK_SUBTRACT, 0x4A, L'-'), K(scan::KeypadMinus), 0x4A2D},
    {"keypad plus", Event(VK_ADD, 0x4E, L'+'), K(scan::KeypadPlus), 0x4E2B},
    {"Enter", Event(VK_RETURN, 0x1C, L'\r'), K(scan::Enter), 0x1C0D},
    {"keypad Enter", Event(VK_RETURN, 0x1C, L'\r', kEnhanced), K(scan::Enter), 0x1C0D},
    {"Esc", Event(VK_ESCAPE, 0x01, 0x1B), K(scan::Esc), 0x011B},
    {"Backspace", Event(VK_BACK, 0x0E, 0x08), K(scan::Backspace), 0x0E08},
    {"Tab", Event(VK_TAB, 0x0F, L'\t'), K(scan::Tab), 0x0F09},
    {"Shift-Tab", Event(VK_TAB, 0x0F, 0, kShift), K(scan::Tab, S), 0x0F00},
    // Alt and keypad digits: the digits type nothing, the character comes
    // with the release of Alt; the grey block's keys stay keys with Alt.
    {"Alt and keypad 1 with Num Lock", Event(VK_NUMPAD1, 0x4F, 0, kLeftAlt | kNumLock),
     std::nullopt, std::nullopt},
    {"Alt and keypad 0 with Num Lock", Event(VK_NUMPAD0, 0x52, 0, kLeftAlt | kNumLock),
     std::nullopt, std::nullopt},
    {"Alt and keypad 9 without Num Lock", Event(VK_PRIOR, 0x49, 0, kLeftAlt), std::nullopt,
     std::nullopt},
    {"Alt and keypad 5 without Num Lock", Event(VK_CLEAR, 0x4C, 0, kLeftAlt), std::nullopt,
     std::nullopt},
    {"Alt-End of the grey block", Event(VK_END, 0x4F, 0, kLeftAlt | kEnhanced), K(scan::End, A),
     0x9F00},
    {"Ctrl-Alt and a keypad key is no composition", Event(VK_END, 0x4F, 0, kLeftAlt | kLeftCtrl),
     K(scan::End, A | C), 0x9F00},
    {"composed on the keypad", Event(VK_MENU, 0x38, L'é', 0, false), Composed(0x82), 0x0082},
    {"composed low code", Event(VK_MENU, 0x38, L'\x01', 0, false), Composed(0x01), 0x0001},
    // Nothing of their own.
    {"release", Event('A', 0x1E, L'a', 0, false), std::nullopt, std::nullopt},
    {"Shift alone", Event(VK_SHIFT, 0x2A, 0, kShift), std::nullopt, std::nullopt},
    {"Ctrl alone", Event(VK_CONTROL, 0x1D, 0, kLeftCtrl), std::nullopt, std::nullopt},
    {"Alt alone", Event(VK_MENU, 0x38, 0, kLeftAlt), std::nullopt, std::nullopt},
    {"Num Lock", Event(VK_NUMLOCK, 0x45, 0), std::nullopt, std::nullopt},
    {"Caps Lock", Event(VK_CAPITAL, 0x3A, 0), std::nullopt, std::nullopt},
    {"Ctrl-Break as a key event: the console's own event carries it",
     Event(VK_CANCEL, 0x46, 0, kLeftCtrl), std::nullopt, std::nullopt},
};

// The expectations do not abort the test, so one wrong row leaves the rest still checked, and the
// trace names the row that failed.
TEST(WindowsKeys, EventsBecomeThePcsPressesAndKeystrokes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<KeyPress> press = KeyPressOfEvent(c.event);
    EXPECT_EQ(press, c.press);
    // The word is made from the actual press, not the expected one, so a wrong press can fail both
    // checks of its row. An empty press must not be dereferenced; it passes on as an empty word.
    std::optional<uint16_t> word = press ? translate_key(*press) : std::nullopt;
    EXPECT_EQ(word, c.word);
  }
}

// The console reports Ctrl-Break as a control event; the host hands it to
// the PC as the keyboard makes it, and the BIOS turns it into the break
// keystroke.
TEST(WindowsKeys, CtrlBreakIsThePcsCtrlBreak) {
  // The VK_CANCEL row in kCases expects no press from the key event, so Ctrl-Break yields a press
  // here and not a second one there.
  KeyPress press = CtrlBreakPress();
  // The break is expressed as the Scroll Lock key with Ctrl held; without the Ctrl bit it would be
  // a different press.
  EXPECT_EQ(press, K(scan::ScrollLock, C));
}

// Left and right keys fold into one bit, so kLeftCtrl and kRightCtrl both give C. Lock states and
// the enhanced flag must add nothing, or a press made with Num Lock on would no longer equal the
// plain one.
TEST(WindowsKeys, ControlStatesBecomeShiftBits) {
  struct {
    DWORD state;
    uint8_t shifts;
  } cases[] = {
      {0, 0},
      {kShift, S},
      {kLeftCtrl, C},
      {kRightCtrl, C},
      {kLeftAlt, A},
      {kRightAlt, A},
      {kShift | kLeftCtrl | kLeftAlt, S | C | A},
      {kNumLock | CAPSLOCK_ON | SCROLLLOCK_ON | kEnhanced, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(ShiftsOfControlState(c.state), c.shifts);
  }
}

}  // namespace
