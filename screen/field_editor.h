// The field editor: one line of text edited in place in a fixed-width field
// at the hardware cursor, read from the keyboard BIOS, drawn straight into
// the cell memory.
#pragma once
#include <cstdint>
#include <string>

struct Pc;

// Lasts from call to call; one record for the whole program.
struct FieldOptions {
  int16_t CaseMode = 0;  // 0 as typed, 1 upper, -1 lower
  bool TabExits = false;
  int16_t StartPosition = 0;  // 1 = first cell; 0 = behind the text
  bool ExitWhenFull = false;
  uint8_t FillChar = '_';
  bool ExitOnSpecialKey = false;
  bool BeepOnRefusedKey = false;
  bool BeepWhenFull = false;
  bool NoWait = false;  // turned on for good on a monochrome adapter
};

// Character classes of the `classes` argument of EditField (its low byte).
namespace field_class {
constexpr int16_t kLetters = 1;
constexpr int16_t kDigits = 2;
constexpr int16_t kOtherPrintable = 4;  // 21h-7Eh that are neither letters nor digits
constexpr int16_t kHigh = 16;           // 80h-FFh
constexpr int16_t kBlank = 32;
constexpr int16_t kAll = -1;
}  // namespace field_class

// Flags count as on when they are not 0.
void SetFieldKeyOptions(FieldOptions& options, int16_t case_mode, int16_t tab_exits);
void SetFieldCursorOptions(FieldOptions& options, int16_t start_position, int16_t exit_when_full);
// `fill`: its first character becomes the fill character; an empty text
// leaves the fill character as it was.
void SetFieldDisplayOptions(FieldOptions& options, const std::string& fill,
                            int16_t exit_on_special_key, int16_t beep_on_refused_key,
                            int16_t beep_when_full, int16_t no_wait);

// Edits `text` in place in a field at the hardware cursor of the active page;
// the field is as wide as `text`, whose length never changes. A pasted tab
// types blanks up to the next multiple of 8 from the field's first cell;
// keyboard_last_pasted tells afterwards whether the key that ended the
// edit was pasted. `length` is
// the typed part on entry and on return. `exit_key` is 13 Enter, 27 Esc,
// 9 Tab, 0 for a full field under ExitWhenFull or an empty `text`, minus the
// scan code of a special key under ExitOnSpecialKey.
void EditField(Pc& pc, FieldOptions& options, std::string& text, int16_t& length, int16_t classes,
               int16_t must_fill, int16_t attr, int16_t& exit_key);
