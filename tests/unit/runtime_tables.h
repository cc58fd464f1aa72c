// The tables of what the run loop both interactive hosts share does with
// what a user types, pastes and clicks: the key holds, the discard at the
// report, the deferred exit and the clicks through the published labels.
// Each host runs them through a rig that brings the user's actions to it as
// its own devices do (scripted lots, bytes on a pseudo-terminal, console
// input records); a row whose action a host's devices cannot bring (a paste
// in a console without one) is passed over there.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/runtime/host.h"
#include "pc/dos.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "pc/pc.h"

// One thing the user does.
struct UserAct {
  enum class Kind { Type, Paste, Press, Release } kind = Kind::Type;
  char character = 0;
  int row = 0;  // of a click, 0-based on the PC's screen
  int column = 0;
};
inline UserAct Typed(char c) { return {UserAct::Kind::Type, c, 0, 0}; }
inline UserAct Pasted(char c) { return {UserAct::Kind::Paste, c, 0, 0}; }
inline UserAct ClickAt(int row, int column, bool pressed) {
  return {pressed ? UserAct::Kind::Press : UserAct::Kind::Release, 0, row, column};
}
inline std::vector<UserAct> PastedText(const std::string& text) {
  std::vector<UserAct> acts;
  for (char c : text) acts.push_back(Pasted(c));
  return acts;
}

// What a rig's devices can bring.
struct RigAbilities {
  bool paste = true;
  bool click = true;
  bool too_small = true;  // a display that cannot show the screen
  bool ending = true;     // a request from outside to end
};

struct RuntimeRig {
  virtual ~RuntimeRig() = default;
  virtual HostRuntime& host() = 0;
  virtual Pc& pc() = 0;
  // The acts arrive at the host's input, to be read there in one go. With
  // `paste_goes_on` a paste the acts end in is still under way.
  virtual void send(const std::vector<UserAct>& acts, bool paste_goes_on = false) = 0;
  // The system or the user asks from outside for the program to end.
  virtual void ask_to_end() = 0;
  // The exit status that request gives.
  virtual int ending_status() const = 0;
  // Every check of the input the program makes while it works.
  virtual void service() { host().service(pc()); }

  // Every keystroke word the buffer holds after `checks` input checks.
  std::vector<uint16_t> After(int checks) {
    for (int i = 0; i < checks; ++i) service();
    std::vector<uint16_t> words;
    pc().cli();  // no key goes in while the buffer is read out
    while (!keyboard_empty(pc())) words.push_back(keyboard_read(pc()));
    pc().sti();
    return words;
  }
};

// A fresh rig for each row; `shows` false: its display cannot show the
// screen.
using RigMaker = std::function<std::unique_ptr<RuntimeRig>(bool shows)>;

// The characters of keystroke words (each host gives a letter the scan
// code of its own key).
inline std::string Characters(const std::vector<uint16_t>& words) {
  std::string text;
  for (uint16_t w : words) text += char(w & 0xFF);
  return text;
}

inline bool Needs(const RigAbilities& has, const std::vector<UserAct>& acts) {
  for (const UserAct& a : acts) {
    if (a.kind == UserAct::Kind::Paste && !has.paste) return false;
    if ((a.kind == UserAct::Kind::Press || a.kind == UserAct::Kind::Release) && !has.click)
      return false;
  }
  return true;
}

// Typed keys go in one per check, as keyboard interrupts would come; pasted
// ones as many as the buffer takes; a typed key passes pasted text the full
// buffer holds back; and while the display cannot show the screen nothing
// goes in.
inline void KeyHoldTable(const RigMaker& make, const RigAbilities& has) {
  struct Case {
    std::string name;
    std::vector<UserAct> input;
    bool shows;
    int checks;
    std::string words;  // what the buffer holds after the checks
    size_t waiting;     // what the runtime still holds
  };
  std::vector<UserAct> long_paste = PastedText("abcdefghijklmnopqrst");
  std::vector<UserAct> paste_then_typed = long_paste;
  paste_then_typed.push_back(Typed('Z'));
  const std::vector<Case> cases = {
      {"typed, one per check", {Typed('a'), Typed('b'), Typed('c')}, true, 2, "ab", 1},
      {"pasted, as the buffer takes", long_paste, true, 1, "abcdefghijklmno", 5},
      // Z goes to the keyboard past the held paste (and, the buffer being
      // full, is refused there with the bell, as a key typed on a PC is).
      {"a typed key passes the held paste", paste_then_typed, true, 2, "abcdefghijklmno", 5},
      {"the display cannot show the screen", {Typed('a'), Pasted('b')}, false, 3, "", 2},
  };
  for (const Case& c : cases) {
    if (!Needs(has, c.input) || (!c.shows && !has.too_small)) continue;
    std::unique_ptr<RuntimeRig> rig = make(c.shows);
    rig->send(c.input);
    // The buffer is read only at the end: it fills as the program would
    // leave it while busy.
    EXPECT_EQ(Characters(rig->After(c.checks)), c.words) << c.name;
    EXPECT_EQ(rig->host().keys_waiting(), c.waiting) << c.name;
  }
}

// At the report every key typed ahead goes, wherever it waits, and so does
// the rest of a paste under way; a key typed after it is kept.
inline void ReportDiscardTable(const RigMaker& make, const RigAbilities& has) {
  struct Case {
    std::string name;
    std::vector<UserAct> before;  // read in part before the report
    std::vector<UserAct> unread;  // not yet read at the report
    bool paste_goes_on;           // the paste is still arriving at the report
    std::vector<UserAct> after;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"typed after the report",
       {Typed('a'), Typed('b'), Typed('c')},
       {Typed('x')},
       false,
       {Typed('y')},
       "y"},
      {"typed after a paste",
       {Typed('a'), Typed('b'), Pasted('c')},
       {Typed('x')},
       false,
       {Typed('y')},
       "y"},
      {"the rest of the paste",
       {Typed('a'), Typed('b'), Pasted('c')},
       {Pasted('x')},
       true,
       {Pasted('p'), Pasted('q')},
       ""},
      {"a paste that began after",
       {Typed('a'), Typed('b'), Pasted('c')},
       {Typed('x')},
       false,
       {Pasted('n')},
       "n"},
  };
  for (const Case& c : cases) {
    if (!Needs(has, c.before) || !Needs(has, c.unread) || !Needs(has, c.after)) continue;
    std::unique_ptr<RuntimeRig> rig = make(true);
    rig->send(c.before, c.paste_goes_on);
    rig->service();                        // a goes in, the rest waits
    rig->send(c.unread, c.paste_goes_on);  // still unread at the report
    dos_flush_keyboard(rig->pc());
    EXPECT_EQ(rig->host().keys_waiting(), 0u) << c.name;
    EXPECT_TRUE(keyboard_empty(rig->pc())) << c.name;
    rig->send(c.after);
    EXPECT_EQ(Characters(rig->After(3)), c.words) << c.name;
  }
}

// A request to end ends the program at once, or, while a message file is
// open, at the first check after it is closed.
inline void DeferredExitTable(const RigMaker& make, const RigAbilities& has) {
  if (!has.ending) return;
  for (int open_files : {0, 1}) {
    std::unique_ptr<RuntimeRig> rig = make(true);
    rig->pc().open_files = open_files;
    rig->ask_to_end();
    if (open_files) {
      EXPECT_NO_THROW(rig->service());
      EXPECT_NO_THROW(rig->host().pause_ms(rig->pc(), 1));
      rig->pc().open_files = 0;
    }
    try {
      rig->service();
      ADD_FAILURE() << "no exit with " << open_files << " file open";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, rig->ending_status());
    }
  }
}

// A press and a release on the same published label is that key; on
// different labels, off a label, or a release alone, nothing.
inline void ClickTable(const RigMaker& make, const RigAbilities& has) {
  if (!has.click) return;
  struct Case {
    std::string name;
    std::vector<UserAct> clicks;
    std::optional<int> key;
  };
  const std::vector<Case> cases = {
      {"on one label", {ClickAt(1, 5, true), ClickAt(1, 9, false)}, 3},
      {"from one label to another", {ClickAt(1, 5, true), ClickAt(1, 30, false)}, std::nullopt},
      {"beside the label", {ClickAt(1, 11, true), ClickAt(1, 11, false)}, std::nullopt},
      {"a release alone", {ClickAt(1, 5, false)}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::unique_ptr<RuntimeRig> rig = make(true);
    rig->host().show_key_labels({{1, 3, 10, 3}, {1, 28, 33, 10}});
    rig->send(c.clicks);
    std::vector<uint16_t> expected;
    if (c.key) expected.push_back(*translate_key(function_key(*c.key)));
    EXPECT_EQ(rig->After(int(c.clicks.size())), expected) << c.name;
  }
}
