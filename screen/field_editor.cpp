#include "screen/field_editor.h"

#include <algorithm>
#include <array>

#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pc/video_bios.h"
#include "screen/video.h"

namespace {

constexpr uint8_t kMonochromeMode = 7;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kCtrlQ = 0x11;

struct CursorShape {
  uint8_t start = 0;
  uint8_t end = 0;
};

struct CursorShapes {
  CursorShape insert;
  CursorShape overwrite;
};

constexpr CursorShapes kColourShapes{{4, 7}, {6, 7}};
constexpr CursorShapes kMonoShapes{{8, 13}, {11, 13}};

// One call of the editor: where the field is and what it holds.
struct Field {
  Field(Pc& pc, FieldOptions& options, std::string& text) : pc(pc), options(options), text(text) {}
  Pc& pc;
  FieldOptions& options;
  std::string& text;
  uint8_t page = 0;
  int row = 0;  // origin, counted from 0
  int column = 0;
  int width = 0;
  int length = 0;  // the typed text is text[0, length)
  // Stays within 0 to width; at width the cursor is behind the last cell and nothing more can be
  // typed.
  int offset = 0;  // cursor, from the field's first cell
  uint8_t attr = 0;
  uint8_t classes = 0;
  bool must_fill = false;
  CursorShapes shapes;
  bool done = false;
  int16_t exit_key = 0;
};

struct Key;
using Action = void (*)(Field&, const Key&);

// A keystroke as the editor acts on it.
struct Key {
  uint8_t character = 0;
  uint8_t scan = 0;  // for special keys, the scan code that counts
  Action action = nullptr;
};

// Screen ------------------------------------------------------------------

void StoreCell(Field& f, uint16_t segment, uint16_t offset, uint16_t cell, bool wait) {
  Pc& pc = f.pc;
  if (!wait) {
    pc.pokew(segment, offset, cell);
    return;
  }
  // Any retrace already running is waited out first, so that the write comes at the start of a new
  // one and not in the tail of the old. Interrupts stay off from before the waits until after the
  // write, or a handler could use up that short time.
  uint16_t port = pc.status_port();
  pc.cli();
  WaitWhileRetrace(pc, port);
  WaitUntilRetrace(pc, port);
  pc.pokew(segment, offset, cell);
  pc.sti();
}

// The whole field: the typed text, then the fill character up to the width.
void Draw(Field& f) {
  Pc& pc = f.pc;
  bool mono = MonoDisplayPort(pc);
  // Has to come before `wait` is worked out, so that this first drawing already goes without
  // waiting.
  if (mono) f.options.NoWait = true;
  uint16_t segment = mono ? kMonoSegment : kColourSegment;
  bool wait = !f.options.NoWait;
  // Two bytes to a cell: with 80 columns, row 2 and column 5 lie 2 * (2 * 80 + 5) = 330 bytes into
  // the page.
  uint16_t offset = uint16_t(pc.page_start() + 2 * (f.row * pc.columns() + f.column));
  uint16_t high = uint16_t(f.attr << 8);
  for (int i = 0; i < f.width; ++i, offset = uint16_t(offset + 2)) {
    uint8_t ch = i < f.length ? uint8_t(f.text[size_t(i)]) : f.options.FillChar;
    StoreCell(f, segment, offset, uint16_t(high | ch), wait);
  }
}

void PlaceCursor(Field& f) {
  int column = f.column + f.offset;
  // Behind the last cell of a field that ends at the screen's right edge there is no column left:
  // column 70 with offset 10 gives 80, so the cursor stays on 79.
  if (column == f.pc.bda_byte(bda::kColumns)) --column;
  bios_set_cursor_position(f.pc, f.page, uint8_t(f.row), uint8_t(column));
}

void ShowInsertMode(Field& f) {
  CursorShape s = f.pc.insert_on() ? f.shapes.insert : f.shapes.overwrite;
  bios_set_cursor_shape(f.pc, s.start, s.end);
}

void Bell(Field& f) { bios_teletype(f.pc, kBell); }

// Ending and refusing -----------------------------------------------------

void Refuse(Field& f, const Key& = {}) {
  if (f.options.BeepOnRefusedKey) Bell(f);
}

void Finish(Field& f, int16_t exit_key) {
  // Under must_fill every key that ends through here, Esc included, is refused until the text
  // reaches the full width.
  if (f.must_fill && f.length != f.width) {
    Refuse(f);
    return;
  }
  f.done = true;
  f.exit_key = exit_key;
}

void Enter(Field& f, const Key&) { Finish(f, 13); }
void Escape(Field& f, const Key&) { Finish(f, 27); }

void Tab(Field& f, const Key& k) {
  if (f.options.TabExits)
    Finish(f, 9);
  else
    Refuse(f, k);
}

void SpecialKey(Field& f, const Key& k) {
  // The negative sign keeps special keys apart from the character codes 9, 13 and 27: PgDn, scan
  // code 51h, returns -81.
  if (f.options.ExitOnSpecialKey)
    Finish(f, int16_t(-k.scan));
  else
    Refuse(f, k);
}

// Typing ------------------------------------------------------------------

uint8_t ApplyCase(uint8_t ch, int16_t case_mode) {
  if (case_mode > 0 && ch >= 'a' && ch <= 'z') return uint8_t(ch - 'a' + 'A');
  if (case_mode < 0 && ch >= 'A' && ch <= 'Z') return uint8_t(ch - 'A' + 'a');
  return ch;
}

// Returns a single bit, to be tested against the allowed classes. Printable has already held back
// control codes and 7Fh, so what is left for the last line is punctuation and signs.
int16_t ClassOf(uint8_t ch) {
  if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return field_class::kLetters;
  if (ch >= '0' && ch <= '9') return field_class::kDigits;
  if (ch == ' ') return field_class::kBlank;
  if (ch >= 0x80) return field_class::kHigh;
  return field_class::kOtherPrintable;
}

void StoreTyped(Field& f, uint8_t ch) {
  std::string& t = f.text;
  if (f.pc.insert_on()) {
    if (f.length == f.width) return;  // no room: dropped without a bell
    // Shifts from the end down so that no byte is overwritten before it is copied: B typed at
    // offset 1 of "AC" first moves C to 2, then lands in the gap, giving "ABC".
    for (int i = f.length; i > f.offset; --i) t[size_t(i)] = t[size_t(i - 1)];
    ++f.length;
  } else if (f.offset == f.length) {
    ++f.length;
  }
  t[size_t(f.offset)] = char(ch);
  ++f.offset;
  Draw(f);
  PlaceCursor(f);
}

void TypeCharacter(Field& f, const Key& k) {
  uint8_t ch = ApplyCase(k.character, f.options.CaseMode);
  if (f.offset >= f.width) {
    if (f.options.BeepWhenFull) Bell(f);
  } else if (f.classes == 0) {
    // every character is ignored, silently
  } else if (!(ClassOf(ch) & f.classes)) {
    Refuse(f);
  } else {
    StoreTyped(f, ch);
  }
  // Checked after refused and dropped characters too, so a field that is already full ends at the
  // next printable key. Finish is not needed, since a full field meets must_fill anyway.
  if (f.options.ExitWhenFull && f.length == f.width) {
    f.done = true;
    f.exit_key = 0;
  }
}

// A pasted tab: blanks up to the next multiple of 8 from the field's first
// cell, as a tab in a text file reads.
void PastedTab(Field& f, const Key&) {
  constexpr int kTabStop = 8;
  Key blank{' ', 0, TypeCharacter};
  do {
    TypeCharacter(f, blank);
  } while (!f.done && f.offset % kTabStop != 0 && f.offset < f.width);
}

// Deleting ----------------------------------------------------------------

void Delete(Field& f, const Key&) {
  if (f.offset >= f.length) return;
  std::string& t = f.text;
  // Closes the gap and blanks the freed byte, as the string itself never shrinks: deleting at
  // offset 1 of "ABCD" leaves "ACD " with length 3.
  for (int i = f.offset; i + 1 < f.length; ++i) t[size_t(i)] = t[size_t(i + 1)];
  t[size_t(f.length - 1)] = ' ';
  --f.length;
  Draw(f);
  PlaceCursor(f);
}

void Backspace(Field& f, const Key& k) {
  if (f.offset == 0) {
    Refuse(f, k);
    return;
  }
  --f.offset;
  // Delete returns without placing the cursor when the offset is still at or beyond the end of the
  // text, which a large StartPosition allows, so the step back is shown here.
  PlaceCursor(f);
  Delete(f, k);
}

void ClearToEnd(Field& f, const Key&) {
  for (int i = f.offset; i < f.length; ++i) f.text[size_t(i)] = ' ';
  f.length = f.offset;
  Draw(f);
  PlaceCursor(f);
}

// Insert mode -------------------------------------------------------------

void Insert(Field& f, const Key&) { ShowInsertMode(f); }

void ToggleInsert(Field& f, const Key& k) {
  // The keyboard BIOS flips this flag itself for the Ins key, which is why Insert only updates the
  // cursor shape; Ctrl-V has to flip it here.
  f.pc.set_bda_byte(bda::kKeyboardFlags, uint8_t(f.pc.keyboard_flags() ^ bda::kInsert));
  Insert(f, k);
}

// Moving ------------------------------------------------------------------

void MoveTo(Field& f, int offset) {
  f.offset = offset;
  PlaceCursor(f);
}

void Left(Field& f, const Key&) { MoveTo(f, std::max(f.offset - 1, 0)); }
void Right(Field& f, const Key&) { MoveTo(f, f.offset < f.length ? f.offset + 1 : f.offset); }
void Home(Field& f, const Key&) { MoveTo(f, 0); }
void End(Field& f, const Key&) { MoveTo(f, f.length); }

// A word starts where a non-blank byte follows a blank.
bool WordStart(const Field& f, int q) {
  // Reads the byte before q, so q must be at least 1; both callers keep to that.
  return f.text[size_t(q)] != ' ' && f.text[size_t(q - 1)] == ' ';
}

// Never lands on position 1: the nearest start at 2 or beyond, else 0.
void WordLeft(Field& f, const Key&) {
  // In "AB CD EF" the cursor goes from 6 to 3, and from 3 to 0.
  int q = f.offset - 1;
  while (q >= 2 && !WordStart(f, q)) --q;
  MoveTo(f, q >= 2 ? q : 0);
}

void WordRight(Field& f, const Key&) {
  // In "AB CD EF" the cursor goes from 0 to 3, then to 6, then to the end at 8.
  int q = f.offset + 1;
  while (q < f.length && !WordStart(f, q)) ++q;
  MoveTo(f, q < f.length ? q : f.length);
}

// Key tables --------------------------------------------------------------

struct ControlKey {
  uint8_t code = 0;
  Action plain = nullptr;
  Action after_ctrl_q = nullptr;
  uint8_t as_scan = 0;  // control codes that stand for a special key
};

// code   plain         after Ctrl-Q   special key it stands for
// clang-format off
constexpr std::array<ControlKey, 16> kControlKeys = {{
    {0x01, WordLeft, WordLeft, 0},           // Ctrl-A
    {0x03, SpecialKey, SpecialKey, 0x51},    // Ctrl-C: PgDn
    {0x04, Right, End, 0},                   // Ctrl-D
    {0x05, SpecialKey, SpecialKey, 0x48},    // Ctrl-E: up arrow
    {0x06, WordRight, WordRight, 0},         // Ctrl-F
    {0x07, Delete, Delete, 0},               // Ctrl-G
    {0x08, Backspace, Backspace, 0},         // Backspace
    {0x09, Tab, Tab, 0},                     // Tab
    {0x0D, Enter, Enter, 0},                 // Enter
    {0x12, SpecialKey, SpecialKey, 0x49},    // Ctrl-R: PgUp
    {0x13, Left, Home, 0},                   // Ctrl-S
    {0x16, ToggleInsert, ToggleInsert, 0},   // Ctrl-V
    {0x18, SpecialKey, SpecialKey, 0x50},    // Ctrl-X: down arrow
    {0x19, Refuse, ClearToEnd, 0},           // Ctrl-Y
    {0x1B, Escape, Escape, 0},               // Esc
    {0x7F, Backspace, Backspace, 0},         // Ctrl-Backspace
}};
// clang-format on

struct ScanKey {
  uint8_t scan = 0;
  Action action = nullptr;
};

// Special keys (character byte 0) the editor handles itself; every other
// one, Ctrl-Break's scan code 0 among them, is a special key to exit on.
constexpr std::array<ScanKey, 9> kScanKeys = {{
    {0x47, Home},
    {0x4B, Left},
    {0x4D, Right},
    {0x4F, End},
    {0x52, Insert},
    {0x53, Delete},
    {0x73, WordLeft},    // Ctrl-Left
    {0x74, WordRight},   // Ctrl-Right
    {0x75, ClearToEnd},  // Ctrl-End
}};

bool Printable(uint8_t ch) { return (ch >= 0x20 && ch <= 0x7E) || ch >= 0x80; }

Key Decode(uint16_t word, bool after_ctrl_q) {
  Key k;
  k.character = uint8_t(word);
  k.scan = uint8_t(word >> 8);
  if (k.character == 0) {
    // Stands unless the table has the scan code: 4B00h becomes Left, while 4800h, the up arrow,
    // stays a special key.
    k.action = SpecialKey;
    for (const ScanKey& s : kScanKeys)
      if (s.scan == k.scan) k.action = s.action;
    return k;
  }
  if (Printable(k.character)) {
    k.action = TypeCharacter;
    return k;
  }
  // Control codes without a table entry are refused, among them a second Ctrl-Q after the first.
  k.action = Refuse;
  for (const ControlKey& c : kControlKeys) {
    if (c.code != k.character) continue;
    // Only control codes look at the prefix: Ctrl-Q Ctrl-S is Home, but Ctrl-Q followed by a
    // letter just types the letter.
    k.action = after_ctrl_q ? c.after_ctrl_q : c.plain;
    // Gives SpecialKey the code of the key stood for, so Ctrl-E exits with -72 just as the up
    // arrow does.
    if (c.as_scan) k.scan = c.as_scan;
  }
  return k;
}

// Ctrl-Q makes the next key its second half; it holds for that key only.
Key ReadFieldKey(Pc& pc) {
  uint16_t word = keyboard_read(pc);
  bool after_ctrl_q = uint8_t(word) == kCtrlQ;
  if (after_ctrl_q) word = keyboard_read(pc);
  Key k = Decode(word, after_ctrl_q);
  if (k.character == '\t' && keyboard_last_pasted(pc)) k.action = PastedTab;
  return k;
}

}  // namespace

void SetFieldKeyOptions(FieldOptions& options, int16_t case_mode, int16_t tab_exits) {
  options.CaseMode = int16_t(case_mode == 0 ? 0 : case_mode > 0 ? 1 : -1);
  options.TabExits = tab_exits != 0;
}

void SetFieldCursorOptions(FieldOptions& options, int16_t start_position, int16_t exit_when_full) {
  // Kept unchecked; EditField brings it into the field's range at each call.
  options.StartPosition = start_position;
  options.ExitWhenFull = exit_when_full != 0;
}

void SetFieldDisplayOptions(FieldOptions& options, const std::string& fill,
                            int16_t exit_on_special_key, int16_t beep_on_refused_key,
                            int16_t beep_when_full, int16_t no_wait) {
  if (!fill.empty()) options.FillChar = uint8_t(fill[0]);
  options.ExitOnSpecialKey = exit_on_special_key != 0;
  options.BeepOnRefusedKey = beep_on_refused_key != 0;
  options.BeepWhenFull = beep_when_full != 0;
  // Can turn waiting back on, but Draw turns it off again on a monochrome adapter.
  options.NoWait = no_wait != 0;
}

void EditField(Pc& pc, FieldOptions& options, std::string& text, int16_t& length, int16_t classes,
               int16_t must_fill, int16_t attr, int16_t& exit_key) {
  uint16_t saved_shape = pc.cursor_shape();
  // A field without cells returns before anything is drawn or read; `length` and the cursor stay
  // untouched.
  if (text.empty()) {
    exit_key = 0;
    return;
  }
  uint8_t page = pc.active_page();
  uint16_t origin = pc.cursor_position(page);
  Field f(pc, options, text);
  f.page = page;
  f.row = origin >> 8;
  f.column = origin & 0xFF;
  // The limit lets the length go back to the caller as an int16_t.
  f.width = int(std::min(text.size(), size_t(0x7FFF)));
  // Out-of-range lengths and start positions are the caller's fault; they
  // are only kept inside the text here.
  f.length = std::clamp(int(length), 0, f.width);
  // Position 1 becomes offset 0, while 0 means behind the text; a negative position is clamped to
  // the first cell.
  f.offset = options.StartPosition != 0 ? options.StartPosition - 1 : f.length;
  f.offset = std::clamp(f.offset, 0, f.width);
  f.attr = uint8_t(attr);
  // Only the low byte counts, so kAll, -1, becomes FFh and allows every class.
  f.classes = uint8_t(classes);
  f.must_fill = must_fill != 0;
  f.shapes = pc.video_mode() == kMonochromeMode ? kMonoShapes : kColourShapes;

  Draw(f);
  PlaceCursor(f);
  ShowInsertMode(f);
  while (!f.done) {
    Key k = ReadFieldKey(pc);
    k.action(f, k);
  }

  exit_key = f.exit_key;
  length = int16_t(f.length);
  // Only the shape is put back; the cursor stays where editing left it.
  bios_set_cursor_shape(pc, uint8_t(saved_shape >> 8), uint8_t(saved_shape));
}
