// Which keystroke words in the PC's keyboard buffer came from a paste: the
// keyboard cannot tell, the host that delivers them can. One mark for each
// of the buffer's 16 slots, set as the keyboard stores a word there while a
// pasted key is being delivered and cleared as it stores a typed one.
#pragma once
#include <cstdint>

struct Pc;

struct PastedKeys {
  bool delivering_paste = false;  // the key going in now is a pasted one

  void stored(uint16_t slot);
  void taken(uint16_t slot);
  // Whether the word the keyboard handed over last came from a paste.
  bool last_taken() const { return last_taken_; }
  // Whether a pasted word waits in the buffer.
  bool any_in_buffer(const Pc& pc) const;
  // Throws the pasted words out of the buffer, the typed ones staying in
  // their order; true when any went.
  bool drop_from_buffer(Pc& pc);

 private:
  bool marked(uint16_t slot) const;
  uint16_t marks_ = 0;
  bool last_taken_ = false;
};
