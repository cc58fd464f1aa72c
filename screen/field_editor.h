// The field editor: one line of text edited in place in a fixed-width field
// at the hardware cursor, read from the keyboard BIOS, drawn straight into
// the cell memory.
#pragma once
#include <cstdint>
#include <string>

struct Pc;

// Lasts from call to call; one record for the whole program.
struct FieldOptions {
  int16_t CaseMode = 0;        // 0 as typed, 1 upper, -1 lower
  bool TabExits = false;
  int16_t StartPosition = 0;   // 1 = first cell; 0 = behind the text
  bool ExitWhenFull = false;
  uint8_t FillChar = '_';
  bool ExitOnSpecialKey = false;
  bool BeepOnRefusedKey = false;
  bool BeepWhenFull = false;
  bool NoWait = false;
};
