/*
 * Turns key presses into BIOS keystroke words (scan code in the high byte, character in the low
 * one) and passes them to the program through the ring buffer in the BIOS data area.
 * Pc::keyboard_interrupt is the writing end: it translates a press and stores its word at the
 * tail. keyboard_peek and keyboard_read are the reading end at the head, and first give the host
 * its chance to deliver presses. Head, tail and shift flags live in the PC's own memory, not in
 * variables here. The host hears of each word stored and each word read by its slot, which is how
 * it can tell pasted keystrokes from typed ones.
 */
#include "pc/keyboard.h"

#include <array>

#include "pc/pc.h"

namespace {

// The words one key gives in each shift state; 0 means that the combination gives no keystroke.
struct KeyWords {
  uint16_t normal, shift, ctrl, alt;
};

// The column picks the low byte: for A (scan code 1Eh) the words are 1E61h, 1E41h with Shift,
// 1E01h with Ctrl and 1E00h with Alt. `c` must be a lower-case letter, since the other columns are
// computed from it.
constexpr uint16_t letter(uint8_t scan_code, char c, int column) {
  // clang-format off
  switch (column) {
    case 0: return uint16_t(scan_code << 8 | c);
    case 1: return uint16_t(scan_code << 8 | (c - 'a' + 'A'));
    case 2: return uint16_t(scan_code << 8 | (c - 'a' + 1));
    default: return uint16_t(scan_code << 8);
  }
  // clang-format on
}
constexpr KeyWords L(uint8_t s, char c) {
  return {letter(s, c, 0), letter(s, c, 1), letter(s, c, 2), letter(s, c, 3)};
}
// Function keys have no character, so each shift state has its own run of ten codes: F1 gives
// 3B00h, 5400h, 5E00h and 6800h, F10 gives 4400h, 5D00h, 6700h and 7100h.
constexpr KeyWords F(int n) {  // function keys F1..F10
  return {uint16_t((0x3B + n - 1) << 8), uint16_t((0x54 + n - 1) << 8),
          uint16_t((0x5E + n - 1) << 8), uint16_t((0x68 + n - 1) << 8)};
}
constexpr KeyWords kNone{0, 0, 0, 0};

// Indexed by make code.
//                                 normal  shift   ctrl    alt
// clang-format off
constexpr std::array<KeyWords, 0x59> kKeyTable = {{
    kNone,                                  // 00
    {0x011B, 0x011B, 0x011B, 0x0100},       // 01 Esc
    {0x0231, 0x0221, 0x0000, 0x7800},       // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},       // 03 2 @
    {0x0433, 0x0423, 0x0000, 0x7A00},       // 04 3 #
    {0x0534, 0x0524, 0x0000, 0x7B00},       // 05 4 $
    {0x0635, 0x0625, 0x0000, 0x7C00},       // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},       // 07 6 ^
    {0x0837, 0x0826, 0x0000, 0x7E00},       // 08 7 &
    {0x0938, 0x092A, 0x0000, 0x7F00},       // 09 8 *
    {0x0A39, 0x0A28, 0x0000, 0x8000},       // 0A 9 (
    {0x0B30, 0x0B29, 0x0000, 0x8100},       // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},       // 0C - _
    {0x0D3D, 0x0D2B, 0x0000, 0x8300},       // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},       // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},       // 0F Tab
    L(0x10, 'q'), L(0x11, 'w'), L(0x12, 'e'), L(0x13, 'r'), L(0x14, 't'),
    L(0x15, 'y'), L(0x16, 'u'), L(0x17, 'i'), L(0x18, 'o'), L(0x19, 'p'),
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},       // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},       // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},       // 1C Enter
    kNone,                                  // 1D Ctrl
    L(0x1E, 'a'), L(0x1F, 's'), L(0x20, 'd'), L(0x21, 'f'), L(0x22, 'g'),
    L(0x23, 'h'), L(0x24, 'j'), L(0x25, 'k'), L(0x26, 'l'),
    {0x273B, 0x273A, 0x0000, 0x2700},       // 27 ; :
    {0x2827, 0x2822, 0x0000, 0x2800},       // 28 ' "
    {0x2960, 0x297E, 0x0000, 0x2900},       // 29 ` ~
    kNone,                                  // 2A Left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},       // 2B \ |
    L(0x2C, 'z'), L(0x2D, 'x'), L(0x2E, 'c'), L(0x2F, 'v'), L(0x30, 'b'),
    L(0x31, 'n'), L(0x32, 'm'),
    {0x332C, 0x333C, 0x0000, 0x3300},       // 33 , <
    {0x342E, 0x343E, 0x0000, 0x3400},       // 34 . >
    {0x352F, 0x353F, 0x0000, 0x3500},       // 35 / ?
    kNone,                                  // 36 Right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},       // 37 keypad *
    kNone,                                  // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},       // 39 Space
    kNone,                                  // 3A Caps Lock
    F(1), F(2), F(3), F(4), F(5), F(6), F(7), F(8), F(9), F(10),
    kNone,                                  // 45 Num Lock
    kNone,                                  // 46 Scroll Lock
    {0x4700, 0x4700, 0x7700, 0x9700},       // 47 Home
    {0x4800, 0x4800, 0x8D00, 0x9800},       // 48 Up
    {0x4900, 0x4900, 0x8400, 0x9900},       // 49 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},       // 4A keypad -
    {0x4B00, 0x4B00, 0x7300, 0x9B00},       // 4B Left
    {0x4C00, 0x4C35, 0x8F00, 0x0000},       // 4C keypad 5
    {0x4D00, 0x4D00, 0x7400, 0x9D00},       // 4D Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},       // 4E keypad +
    {0x4F00, 0x4F00, 0x7500, 0x9F00},       // 4F End
    {0x5000, 0x5000, 0x9100, 0xA000},       // 50 Down
    {0x5100, 0x5100, 0x7600, 0xA100},       // 51 PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},       // 52 Ins
    {0x5300, 0x5300, 0x9300, 0xA300},       // 53 Del
    kNone, kNone, kNone,                    // 54-56
    {0x8500, 0x8700, 0x8900, 0x8B00},       // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},       // 58 F12
}};
// clang-format on
static_assert(kKeyTable.size() == scan::F12 + 1);

// Slots are two bytes wide, and the one after the last is the first again.
uint16_t next_slot(uint16_t offset) {
  offset = uint16_t(offset + 2);
  return offset >= bda::kKeyboardBufferEnd ? bda::kKeyboardBuffer : offset;
}

}  // namespace

std::optional<uint16_t> translate_key(const KeyPress& press) {
  // A character composed on the keypad has no key, so its high byte is 0 and the shift bits are
  // ignored: E1h becomes 00E1h.
  if (press.scan == 0)
    return press.character ? std::optional<uint16_t>(press.character) : std::nullopt;
  if (press.scan >= kKeyTable.size()) return std::nullopt;
  const KeyWords& k = kKeyTable[press.scan];
  uint16_t word;
  // One column is chosen even when several shift keys are held: Alt goes before Ctrl, and Ctrl
  // before Shift.
  if (press.shifts & bda::kAlt)
    word = k.alt;
  else if (press.shifts & bda::kCtrl)
    word = k.ctrl;
  else if (press.shifts & (bda::kLeftShift | bda::kRightShift))
    word = k.shift;
  else
    word = k.normal;
  // The whole word is tested, not its character: Ctrl-2 (0300h) is a keystroke, Ctrl-1 (0000h) is
  // none. So 0000h never comes from here and stays free for the break word.
  if (word == 0) return std::nullopt;
  return word;
}

bool keyboard_empty(const Pc& pc) {
  return pc.bda_word(bda::kKeyboardHead) == pc.bda_word(bda::kKeyboardTail);
}

// Equal head and tail mean empty, so one slot must stay unused; filling it would make a full
// buffer look empty.
bool keyboard_full(const Pc& pc) {
  return next_slot(pc.bda_word(bda::kKeyboardTail)) == pc.bda_word(bda::kKeyboardHead);
}

void keyboard_store(Pc& pc, uint16_t word) {
  uint16_t tail = pc.bda_word(bda::kKeyboardTail);
  uint16_t next = next_slot(tail);
  // A word that finds no room is lost: neither the buffer nor the activity count changes, and the
  // host is not told of a stored keystroke.
  if (next == pc.bda_word(bda::kKeyboardHead)) {  // full: the BIOS beeps
    pc.bells++;
    pc.host.bell(pc);
    return;
  }
  pc.set_bda_word(tail, word);
  pc.set_bda_word(bda::kKeyboardTail, next);
  pc.host.keystroke_stored(tail);
  pc.activity++;
}

// Never waits: an empty buffer gets one idle call, in which a key may still arrive. The word stays
// in the buffer, and 0000h is a real answer (the break word), distinct from nullopt.
std::optional<uint16_t> keyboard_peek(Pc& pc) {
  pc.service();
  if (keyboard_empty(pc)) {
    pc.idle();
    if (keyboard_empty(pc)) return std::nullopt;
  }
  return pc.bda_word(pc.bda_word(bda::kKeyboardHead));
}

// Waits until there is a word, so the host must deliver keys from service or idle for this to
// return.
uint16_t keyboard_read(Pc& pc) {
  for (;;) {
    pc.service();
    if (!keyboard_empty(pc)) break;
    pc.idle();
  }
  uint16_t head = pc.bda_word(bda::kKeyboardHead);
  uint16_t word = pc.bda_word(head);
  pc.set_bda_word(bda::kKeyboardHead, next_slot(head));
  pc.host.keystroke_taken(head);
  pc.activity++;
  return word;
}

// Concerns the word keyboard_read took last; a peek does not report to the host and so leaves the
// answer as it was.
bool keyboard_last_pasted(const Pc& pc) { return pc.host.last_keystroke_pasted(); }

// Moves the head up to the tail; the host gets no keystroke_taken for the words skipped.
void keyboard_flush(Pc& pc) {
  pc.set_bda_word(bda::kKeyboardHead, pc.bda_word(bda::kKeyboardTail));
}

bool keyboard_drop_paste(Pc& pc) { return pc.host.drop_paste(pc); }

bool keyboard_paste_waiting(const Pc& pc) { return pc.host.paste_waiting(pc); }

// The predicate is given a word's slot, not the word, and sees every waiting slot before anything
// moves.
bool keyboard_drop_words(Pc& pc, const std::function<bool(uint16_t slot)>& dropped) {
  std::array<uint16_t, 16> kept{};  // the other keystrokes, in order
  size_t count = 0;
  bool any = false;
  uint16_t tail = pc.bda_word(bda::kKeyboardTail);
  for (uint16_t at = pc.bda_word(bda::kKeyboardHead); at != tail; at = next_slot(at)) {
    if (dropped(at))
      any = true;
    else
      kept[count++] = pc.bda_word(at);
  }
  if (any) {
    keyboard_flush(pc);
    // The kept words go in again from the old tail on, so their slots change and the host is told
    // of each as newly stored. With A, B, C waiting and B dropped, A lands in the old tail's slot
    // and C in the next. There is always room, as fewer words return than were there.
    for (size_t i = 0; i < count; ++i) keyboard_store(pc, kept[i]);
  }
  return any;
}

void Pc::keyboard_interrupt(const KeyPress& press) {
  uint8_t flags = bda_byte(bda::kKeyboardFlags);
  // The low four bits are the shift keys held now, the high four the lasting states: flags 80h
  // with shifts 04h become 84h. This comes before the hook, so that the hook finds the flags of
  // its own press.
  set_bda_byte(bda::kKeyboardFlags, uint8_t((flags & 0xF0) | (press.shifts & 0x0F)));
  // A hook that returns true swallows the press: no word is stored and Ins does not toggle.
  bool taken = keyboard_hook && keyboard_hook(press);
  if (!taken) {
    bool ctrl = press.shifts & bda::kCtrl;
    if (ctrl && press.scan == scan::ScrollLock) {
      // Ctrl-Break (and Ctrl-Pause, which the keyboard sends with Scroll
      // Lock's code): the BIOS empties the buffer and stores the break word.
      keyboard_flush(*this);
      // The flush just before guarantees room, so a break gets through even when the buffer was
      // full.
      keyboard_store(*this, 0x0000);
    } else {
      // Ins toggles the insert state and is stored as a keystroke as well.
      if (press.scan == scan::Ins)
        set_bda_byte(bda::kKeyboardFlags, bda_byte(bda::kKeyboardFlags) ^ bda::kInsert);
      if (auto word = translate_key(press)) keyboard_store(*this, *word);
    }
  }
  // Read again because the hook or the Ins toggle may have changed the byte; the earlier copy
  // would undo that.
  flags = bda_byte(bda::kKeyboardFlags);
  set_bda_byte(bda::kKeyboardFlags, uint8_t(flags & 0xF0));  // keys released
}
