// Console input records to PC key presses. A key event of the Windows
// console carries the virtual key, the keyboard's own make code and the
// Shift, Ctrl and Alt state, so most keys go straight across; characters
// typed on any layout arrive as characters in code page 437.
#pragma once
#include <windows.h>

#include <optional>

#include "pc/key.h"

// The press a key event stands for, or nullopt for events that make none:
// releases, Shift, Ctrl, Alt and the lock keys alone, and Ctrl-Break, which
// the console reports as its own event (see CtrlBreakPress). A character
// composed with Alt and the keypad arrives with the release of Alt and is
// a composed character.
std::optional<KeyPress> KeyPressOfEvent(const KEY_EVENT_RECORD& event);

// The shift bits of the keyboard flags for a console control-key state.
uint8_t ShiftsOfControlState(DWORD control_state);
