// What a platform's host plugs into the runtime: a display that shows the
// PC's screen, and an input source of key presses, clicks and pasted text.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/key.h"

struct Pc;

// The left mouse button pressed or let go on a cell of the PC's screen
// (counted from 0).
struct Click {
  int row = 0;
  int column = 0;
  bool pressed = true;
};

// One thing the user did: a key typed or pasted, or a click.
struct InputEvent {
  KeyPress press;
  bool pasted = false;
  std::optional<Click> click;
};

// Ctrl-Break as the keyboard sees it: Ctrl with Scroll Lock.
KeyPress CtrlBreakPress();

struct InputSource {
  using Take = std::function<void(const InputEvent&)>;
  virtual ~InputSource() = default;
  // Reads one lot of what has arrived, handing every event in it to `take`;
  // false when nothing was there.
  virtual bool read(uint64_t now_ms, const Take& take) = 0;
  // Time passes without input: a key the source holds unfinished may be
  // complete now.
  virtual void timeout(uint64_t /*now_ms*/, const Take& /*take*/) {}
  // When timeout() has something to do, or nullopt.
  virtual std::optional<uint64_t> deadline_ms() const { return std::nullopt; }
  // Waits until input arrives or the time is up.
  virtual void wait(int timeout_ms) = 0;
  // Forgets what it holds of an unfinished key; a paste under way stays one.
  virtual void drop_pending() {}
  virtual bool in_paste() const { return false; }
  // The exit status that the system or the user asks for from outside (a
  // signal, a hang-up, the window closed), or 0.
  virtual int ending_status() = 0;
};

struct Display {
  virtual ~Display() = default;
  // Shows the PC's screen as it is now.
  virtual void present(const Pc& pc) = 0;
  // False while the display cannot show the screen (too small): the keys
  // typed meanwhile wait.
  virtual bool shows_screen() const { return true; }
  // True once after the display lost what it showed (a resize).
  virtual bool take_lost() { return false; }
  virtual void bell() = 0;
};
