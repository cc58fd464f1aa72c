#include "screen/line_editor.h"

#include <algorithm>
#include <array>

#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/video_bios.h"
#include "screen/console.h"

namespace {

constexpr int kColumns = 80;
constexpr int kTabWidth = 8;

// The editor's line and where it stands on the screen.
struct LineState {
  Console& c;
  std::string text{};
  int offset = 0;     // cursor within the line, 0..text.size()
  int start_row = 1;  // first cell of the line, 1-based
  int start_column = 1;
  bool insert = false;
};

// Keystroke words of control characters 00h..1Fh (low byte, scan code
// ignored). Ctrl-T and Ctrl-^ and Ctrl-_ are not used: ignored.
constexpr std::array<LineKey, 32> kControlKeys = {{
    LineKey::Ignore,        // 00 (a special key; handled before this table)
    LineKey::Type,          // 01 Ctrl-A
    LineKey::WordLeft,      // 02 Ctrl-B
    LineKey::Break,         // 03 Ctrl-C
    LineKey::Type,          // 04 Ctrl-D
    LineKey::EraseToEnd,    // 05 Ctrl-E
    LineKey::WordRight,     // 06 Ctrl-F
    LineKey::Refuse,        // 07 Ctrl-G
    LineKey::Backspace,     // 08 Backspace, Ctrl-H
    LineKey::Tab,           // 09 Tab, Ctrl-I
    LineKey::IgnoreOff,     // 0A Ctrl-J
    LineKey::Home,          // 0B Ctrl-K
    LineKey::Refuse,        // 0C Ctrl-L
    LineKey::Enter,         // 0D Enter, Ctrl-M
    LineKey::End,           // 0E Ctrl-N
    LineKey::Type,          // 0F Ctrl-O
    LineKey::Type,          // 10 Ctrl-P
    LineKey::Type,          // 11 Ctrl-Q
    LineKey::ToggleInsert,  // 12 Ctrl-R
    LineKey::Type,          // 13 Ctrl-S
    LineKey::Ignore,        // 14 Ctrl-T
    LineKey::EraseLine,     // 15 Ctrl-U
    LineKey::Type,          // 16 Ctrl-V
    LineKey::Type,          // 17 Ctrl-W
    LineKey::Type,          // 18 Ctrl-X
    LineKey::Type,          // 19 Ctrl-Y
    LineKey::Type,          // 1A Ctrl-Z
    LineKey::EraseLine,     // 1B Esc
    LineKey::Right,         // 1C Ctrl-Backslash
    LineKey::Left,          // 1D Ctrl-]
    LineKey::Ignore,        // 1E Ctrl-^
    LineKey::Ignore,        // 1F Ctrl-_
}};

struct SpecialKey {
  uint8_t scan = 0;
  LineKey key = LineKey::Ignore;
};

// Special keys (character byte 0) by scan code. Alt with a letter or a
// digit is refused too (AltLetterOrDigit); any other special key is ignored,
// the function keys whose traps are off among them.
// clang-format off
constexpr std::array<SpecialKey, 16> kSpecialKeys = {{
    {0x4B, LineKey::Left},       {0x4D, LineKey::Right},
    {0x73, LineKey::WordLeft},   {0x74, LineKey::WordRight},
    {0x47, LineKey::Home},       {0x4F, LineKey::End},
    {0x75, LineKey::EraseToEnd}, {0x52, LineKey::ToggleInsert},
    {0x53, LineKey::Delete},
    {0x48, LineKey::Refuse},     {0x50, LineKey::Refuse},   // Up, Down
    {0x49, LineKey::Refuse},     {0x51, LineKey::Refuse},   // PgUp, PgDn
    {0x0F, LineKey::Refuse},                                // Shift-Tab
    {0x77, LineKey::Refuse},     {0x76, LineKey::Refuse},   // Ctrl-Home, Ctrl-PgDn
}};
// clang-format on

bool AltLetterOrDigit(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32) || (scan >= 0x78 && scan <= 0x81);
}

bool WordChar(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

// Screen place of line offset `i`, as a cell number from the top-left.
int CellOf(const LineState& s, int i) {
  return (s.start_row - 1) * kColumns + (s.start_column - 1) + i;
}

// Scrolls rows 1..24 until the line and the cell behind it fit.
void MakeRoom(LineState& s) {
  if (s.start_row > kTextWindowBottom) return;  // row 25 never scrolls
  while (CellOf(s, int(s.text.size())) >= kTextWindowBottom * kColumns && s.start_row > 1) {
    bios_scroll_up(s.c.pc, 1, s.c.attribute, 0, 0, kTextWindowBottom - 1, kColumns - 1);
    --s.start_row;
  }
}

void PutCell(LineState& s, int i, uint8_t ch) {
  int cell = CellOf(s, i);
  if (cell >= 25 * kColumns) return;
  Pc& pc = s.c.pc;
  int row = cell / kColumns, column = cell % kColumns;
  uint16_t offset = uint16_t(pc.page_start() + 2 * (row * pc.columns() + column));
  pc.pokew(pc.video_segment(), offset, uint16_t(s.c.attribute << 8 | ch));
}

// Redraws the line from offset `from` on; `old_length` cells are blanked
// where the line has become shorter.
void Redraw(LineState& s, int from, int old_length) {
  MakeRoom(s);
  int length = int(s.text.size());
  for (int i = from; i < length; ++i) PutCell(s, i, uint8_t(s.text[size_t(i)]));
  for (int i = std::max(from, length); i < old_length; ++i) PutCell(s, i, ' ');
}

// Moves the console cursor (and the hardware cursor) to line offset `i`.
void PlaceAt(LineState& s, int i) {
  int cell = std::min(CellOf(s, i), 25 * kColumns - 1);
  s.c.row = cell / kColumns + 1;
  s.c.column = cell % kColumns + 1;
  PlaceHardwareCursor(s.c);
}

void ShowEditCursor(LineState& s) {
  bool mono = s.c.pc.video_mode() == 7;
  uint8_t end = mono ? 12 : 7;
  ShowCursor(s.c, s.insert ? 4 : end, end);
}

// One character typed at the cursor; false when the line is full.
bool TypeChar(LineState& s, char ch) {
  int old_length = int(s.text.size());
  size_t at = size_t(s.offset);
  if (s.insert || at == s.text.size()) {
    if (old_length >= kMaxLineLength) {
      Beep(s.c);
      return false;
    }
    s.text.insert(at, 1, ch);
  } else {
    s.text[at] = ch;
  }
  Redraw(s, s.offset, old_length);
  ++s.offset;
  return true;
}

void DeleteAt(LineState& s, int i) {
  if (i < 0 || i >= int(s.text.size())) return;
  int old_length = int(s.text.size());
  s.text.erase(size_t(i), 1);
  Redraw(s, i, old_length);
}

void EraseFrom(LineState& s, int i) {
  int old_length = int(s.text.size());
  s.text.resize(size_t(i));
  Redraw(s, i, old_length);
}

void KeyType(LineState& s, uint16_t word) { TypeChar(s, char(word & 0xFF)); }

void KeyBackspace(LineState& s, uint16_t) {
  if (s.offset == 0) {
    DeleteAt(s, 0);
    return;
  }
  --s.offset;
  DeleteAt(s, s.offset);
}

void KeyDelete(LineState& s, uint16_t) { DeleteAt(s, s.offset); }

void KeyLeft(LineState& s, uint16_t) {
  if (s.offset > 0) --s.offset;
}

void KeyRight(LineState& s, uint16_t) {
  if (s.offset < int(s.text.size())) {
    ++s.offset;
    return;
  }
  bool insert = s.insert;  // a blank added at the end, never inserted
  TypeChar(s, ' ');
  s.insert = insert;
}

void KeyWordLeft(LineState& s, uint16_t) {
  int i = s.offset;
  while (i > 0 && !WordChar(s.text[size_t(i - 1)])) --i;
  while (i > 0 && WordChar(s.text[size_t(i - 1)])) --i;
  s.offset = i;
}

void KeyWordRight(LineState& s, uint16_t) {
  int length = int(s.text.size()), i = s.offset;
  while (i < length && WordChar(s.text[size_t(i)])) ++i;
  while (i < length && !WordChar(s.text[size_t(i)])) ++i;
  s.offset = i;
}

void KeyHome(LineState& s, uint16_t) { s.offset = 0; }
void KeyEnd(LineState& s, uint16_t) { s.offset = int(s.text.size()); }
void KeyEraseToEnd(LineState& s, uint16_t) { EraseFrom(s, s.offset); }

void KeyEraseLine(LineState& s, uint16_t) {
  EraseFrom(s, 0);
  s.offset = 0;
}

void KeyToggleInsert(LineState& s, uint16_t) { s.insert = !s.insert; }

void KeyTab(LineState& s, uint16_t) {
  int blanks = kTabWidth - s.offset % kTabWidth;
  for (int i = 0; i < blanks; ++i)
    if (!TypeChar(s, ' ')) return;
}

void KeyRefuse(LineState& s, uint16_t) { Beep(s.c); }
void KeyIgnore(LineState&, uint16_t) {}

// The end of the program from inside the line: "*Break*" behind the text.
[[noreturn]] void KeyBreak(LineState& s, uint16_t) {
  HideCursor(s.c);
  PlaceAt(s, int(s.text.size()));
  dos_flush_keyboard(s.c.pc);
  PrintReportText(s.c.pc, "*Break*");
  RunTimeError e;
  e.is_break = true;
  throw e;
}

struct KeyAction {
  LineKey key = LineKey::Ignore;
  void (*run)(LineState&, uint16_t) = nullptr;
  bool insert_off = false;  // the key switches insert mode off
};

// What each key does, named by its key; the order does not matter.
// clang-format off
constexpr KeyAction kActionList[] = {
    {LineKey::Type,         KeyType,         false},
    {LineKey::Enter,        KeyIgnore,       true},
    {LineKey::Backspace,    KeyBackspace,    false},
    {LineKey::Delete,       KeyDelete,       false},
    {LineKey::Left,         KeyLeft,         true},
    {LineKey::Right,        KeyRight,        true},
    {LineKey::WordLeft,     KeyWordLeft,     true},
    {LineKey::WordRight,    KeyWordRight,    true},
    {LineKey::Home,         KeyHome,         true},
    {LineKey::End,          KeyEnd,          true},
    {LineKey::EraseToEnd,   KeyEraseToEnd,   true},
    {LineKey::EraseLine,    KeyEraseLine,    true},
    {LineKey::ToggleInsert, KeyToggleInsert, false},
    {LineKey::Tab,          KeyTab,          false},
    {LineKey::Break,        KeyBreak,        true},
    {LineKey::Ignore,       KeyIgnore,       false},
    {LineKey::IgnoreOff,    KeyIgnore,       true},
    {LineKey::Refuse,       KeyRefuse,       false},
};
// clang-format on

constexpr size_t kLineKeys = size_t(LineKey::Refuse) + 1;  // Refuse is the last key

// The list by key, for the lookup; the build fails unless every key has
// exactly one action.
constexpr std::array<KeyAction, kLineKeys> ActionsByKey() {
  std::array<KeyAction, kLineKeys> by_key{};
  std::array<int, kLineKeys> count{};
  for (const KeyAction& action : kActionList) {
    by_key[size_t(action.key)] = action;
    ++count[size_t(action.key)];
  }
  for (int n : count)
    if (n != 1) throw "every LineKey needs exactly one action";
  return by_key;
}
constexpr std::array<KeyAction, kLineKeys> kActions = ActionsByKey();

// The wait for a key: a collection point of the function-key traps.
uint16_t WaitKeystroke(Console& c) {
  for (;;) {
    CollectFunctionKeys(c);
    if (keyboard_peek(c.pc)) return keyboard_read(c.pc);
  }
}

}  // namespace

LineKey ClassifyKeystroke(uint16_t word) {
  uint8_t ch = uint8_t(word & 0xFF), scan = uint8_t(word >> 8);
  if (word == 0x0000) return LineKey::Break;
  if (ch == 0x00) {
    for (const SpecialKey& k : kSpecialKeys)
      if (k.scan == scan) return k.key;
    return AltLetterOrDigit(scan) ? LineKey::Refuse : LineKey::Ignore;
  }
  if (ch < 0x20) return kControlKeys[ch];
  return LineKey::Type;
}

EditedLine EditLine(Console& c) {
  if (c.column > kColumns) LineEnd(c);
  LineState s{c};
  s.start_row = c.row;
  s.start_column = c.column;
  for (;;) {
    PlaceAt(s, s.offset);
    ShowEditCursor(s);
    uint16_t word = WaitKeystroke(c);
    HideCursor(c);
    LineKey key = ClassifyKeystroke(word);
    if (key == LineKey::Enter && keyboard_last_pasted(c.pc)) {
      // A paste fills this one line: its line end and all that follows are
      // thrown away, and only an Enter typed ends the line.
      keyboard_drop_paste(c.pc);
      continue;
    }
    const KeyAction& action = kActions[size_t(key)];
    if (action.insert_off) s.insert = false;
    action.run(s, word);
    if (key == LineKey::Enter) break;
  }
  PlaceAt(s, s.offset);
  return {s.text};
}
