// Which key a character is typed with on the PC's US keyboard.
#pragma once
#include <cstdint>

#include "pc/key.h"

// The press that makes this character: printable ASCII with Shift where
// needed, Ctrl-letter for 01h-1Ah, Enter 0Dh, Tab 09h, Esc 1Bh, Backspace 08h,
// Ctrl-Backspace 7Fh, the Ctrl forms of 1Ch-1Fh; any other code as a
// character composed on the keypad.
KeyPress press_for_char(uint8_t character);

// A function key F1..F12 with the given shift bits.
KeyPress function_key(int number, uint8_t shifts = 0);
