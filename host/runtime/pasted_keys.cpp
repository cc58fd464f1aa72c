/*
 * Maps each keystroke word's address to one bit of a 16-bit mask; storing a word rewrites its bit
 * and taking one only copies it, so a mark counts only between the buffer's head and tail.
 */
#include "host/runtime/pasted_keys.h"

#include "pc/bios_data.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

namespace {
// Words are two bytes: an offset of 6 is slot 3, bit 0x0008.
uint16_t SlotBit(uint16_t slot) { return uint16_t(1u << ((slot - bda::kKeyboardBuffer) / 2 % 16)); }
}  // namespace

bool PastedKeys::marked(uint16_t slot) const { return (marks_ & SlotBit(slot)) != 0; }

void PastedKeys::stored(uint16_t slot) {
  if (delivering_paste)
    marks_ |= SlotBit(slot);
  else
    marks_ &= uint16_t(~SlotBit(slot));
}

void PastedKeys::taken(uint16_t slot) { last_taken_ = marked(slot); }

bool PastedKeys::any_in_buffer(const Pc& pc) const {
  uint16_t tail = pc.bda_word(bda::kKeyboardTail);
  // Equal head and tail mean an empty buffer.
  for (uint16_t at = pc.bda_word(bda::kKeyboardHead); at != tail;) {
    if (marked(at)) return true;
    at = uint16_t(at + 2 >= bda::kKeyboardBufferEnd ? bda::kKeyboardBuffer : at + 2);
  }
  return false;
}

bool PastedKeys::drop_from_buffer(Pc& pc) {
  bool delivering = delivering_paste;
  delivering_paste = false;  // the words that stay are stored again as typed
  bool dropped = keyboard_drop_words(pc, [this](uint16_t slot) { return marked(slot); });
  delivering_paste = delivering;
  return dropped;
}
