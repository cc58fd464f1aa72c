// Which keystroke words in the PC's keyboard buffer came from a paste: the
// keyboard cannot tell, the host that delivers them can. One mark for each
// of the buffer's 16 slots, set as the keyboard stores a word there while a
// pasted key is being delivered and cleared as it stores a typed one.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/host.h"

struct Pc;

struct PastedKeys {
  bool delivering_paste = false;  // the key going in now is a pasted one

  void stored(uint16_t slot);
  void taken(uint16_t slot);
  // Whether the word the keyboard handed over last came from a paste.
  bool last_taken() const { return last_taken_; }
  // Throws the pasted words out of the buffer, the typed ones staying in
  // their order; true when any went.
  bool drop_from_buffer(Pc& pc);

 private:
  bool marked(uint16_t slot) const;
  uint16_t marks_ = 0;
  bool last_taken_ = false;
};

// A host that delivers key presses to the PC: it keeps which of them came
// from a paste, and the labels the program shows for a click to press.
struct KeyDeliveringHost : Host {
  void keystroke_stored(uint16_t slot) override { pasted_.stored(slot); }
  void keystroke_taken(uint16_t slot) override { pasted_.taken(slot); }
  bool last_keystroke_pasted() const override { return pasted_.last_taken(); }
  void show_key_labels(std::vector<KeyLabelPlace> places) override {
    key_labels_ = std::move(places);
  }
  // The labels the program shows now.
  const std::vector<KeyLabelPlace>& key_labels() const { return key_labels_; }

 protected:
  PastedKeys pasted_;

 private:
  std::vector<KeyLabelPlace> key_labels_;
};
