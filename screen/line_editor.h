// The console's line editor: one line of at most 255 characters typed at the
// console cursor, echoed in the current attribute and wrapped at column 80.
// Its wait for a key collects the presses of trapped function keys as they
// come; Ctrl-C and Ctrl-Break end the program with "*Break*".
#pragma once
#include <cstdint>
#include <string>

struct Console;

constexpr int kMaxLineLength = 255;

// What the user did to end the line; the text is the typed line.
struct EditedLine {
  std::string text;
};

// Reads one line from the cursor until Enter. A pasted text fills the line
// up to its first line end; the rest of the paste is thrown away, and the
// line ends when Enter is typed. Afterwards the console cursor
// stands where the editor's cursor stood when Enter was pressed.
EditedLine EditLine(Console& c);

// The editor's key of a keystroke word, for the key table.
enum class LineKey {
  Type,  // the character is typed at the cursor
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  WordLeft,
  WordRight,
  Home,
  End,
  EraseToEnd,
  EraseLine,
  ToggleInsert,
  Tab,
  Break,
  Ignore,     // Ctrl-J, function keys whose trap is off, anything unlisted
  IgnoreOff,  // ignored, but switches insert mode off (Ctrl-J)
  Refuse,     // the bell
};

LineKey ClassifyKeystroke(uint16_t word);
