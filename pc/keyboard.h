// The keyboard BIOS: the buffer of keystroke words in the BIOS data area, the
// PC's translation of make codes with Shift, Ctrl and Alt into (character,
// scan code) words, and the read and test services.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/key.h"

struct Pc;

// The keystroke word for a press, or nullopt for keys that give none (Shift,
// Ctrl, Alt, Caps Lock, Num Lock, Scroll Lock alone).
std::optional<uint16_t> translate_key(const KeyPress& press);

// Puts a keystroke word into the buffer and tells the host the slot; a full
// buffer beeps and drops it.
void keyboard_store(Pc& pc, uint16_t word);

// Test for a keystroke (does not take it). An empty buffer is an idle poll.
std::optional<uint16_t> keyboard_peek(Pc& pc);

// Read a keystroke, waiting for one; keyboard_last_pasted says afterwards
// whether it came from a paste.
uint16_t keyboard_read(Pc& pc);
bool keyboard_last_pasted(const Pc& pc);

// Throws away the rest of the paste being typed: its keystrokes in the
// buffer (typed ones stay, in their order) and what the host has of it.
// True when there was any.
bool keyboard_drop_paste(Pc& pc);
// Whether keys of a paste wait, in the buffer or held by the host.
bool keyboard_paste_waiting(const Pc& pc);

// Throws away the keystroke words in the buffer whose slots (offsets in the
// BIOS data area) `dropped` names; the others stay, in their order. True
// when any went.
bool keyboard_drop_words(Pc& pc, const std::function<bool(uint16_t slot)>& dropped);

// Empty the buffer.
void keyboard_flush(Pc& pc);

bool keyboard_empty(const Pc& pc);
// No room for one more keystroke (15 words are waiting).
bool keyboard_full(const Pc& pc);
