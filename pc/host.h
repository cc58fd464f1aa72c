// What the emulated PC asks of the world around it: the clock, the date,
// key presses, the speaker and the file system. A host delivers key presses
// only from service() and idle(), and only while interrupts are on.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/file_calls.h"

struct Pc;

struct Date {
  int year = 1991;
  int month = 7;
  int day = 4;
};

// What a program run on the PC ended with: its exit status and, after a
// fatal report, the report's error line ("Disk full in module QUORVEX  at
// address 1A2B:0040", or "*Break*"), which the world outside keeps once the
// screen is gone.
// After a file error it also holds the file and the system's reason with
// the error's message ("2.bbs: Is a directory (Path/File access error)").
struct ProgramEnd {
  // Status 0 with no lines, made without temporaries (GCC 12 with the
  // sanitizers takes a moved-from empty optional for a string read unset).
  ProgramEnd() = default;
  ProgramEnd(int status, std::optional<std::string> error_line = std::nullopt,
             std::optional<std::string> file_line = std::nullopt)
      : status(status), error_line(std::move(error_line)), file_line(std::move(file_line)) {}
  int status = 0;
  std::optional<std::string> error_line;
  std::optional<std::string> file_line;
};

// Where the program shows a key's label on the screen, which a click on it
// presses: the row and the columns it covers (counted from 0) and the
// function key (1 to 10).
struct KeyLabelPlace {
  int row = 0;
  int first_column = 0;
  int last_column = 0;
  int key = 0;
};

struct Host {
  virtual ~Host() = default;
  virtual uint64_t now_ns() = 0;              // the CRT clock
  virtual Date today() = 0;                   // the DOS date
  virtual void service(Pc& pc) = 0;           // an interrupt could happen here
  virtual void idle(Pc& pc) = 0;              // the program polled and found nothing
  virtual void bell(Pc& pc) = 0;              // the speaker sounds
  virtual void pause_ms(Pc& pc, int ms) = 0;  // a short pause
  virtual FileCalls& files() = 0;             // the file system beneath the DOS services
  // Every key typed up to now that has not reached the keyboard buffer yet
  // (held by the host, or not yet read from the terminal) is thrown away.
  virtual void discard_keys(Pc&) {}
  // The rest of the paste being typed is thrown away: its keystrokes in the
  // keyboard buffer (typed ones stay, in their order), what the host still
  // holds of it and what the terminal has yet to send. True when there was
  // any (or the paste has not ended yet).
  virtual bool drop_paste(Pc&) { return false; }
  // Whether keys of a paste wait for the program: in the keyboard buffer or
  // held by the host.
  virtual bool paste_waiting(const Pc&) const { return false; }

  // Keystrokes that came from a paste rather than from the keys: the
  // keyboard cannot tell them apart, the host that delivers them can. The
  // keyboard tells it of every word it stores at a buffer offset and of
  // every word it hands to the program; the host says whether the one
  // handed over last came from a paste.
  virtual void keystroke_stored(uint16_t /*slot*/) {}
  virtual void keystroke_taken(uint16_t /*slot*/) {}
  virtual bool last_keystroke_pasted() const { return false; }

  // The labels the screen shows now, each of which a click presses (the
  // mouse is the host's: the PC has none); none after an empty list.
  virtual void show_key_labels(std::vector<KeyLabelPlace> /*places*/) {}
};
