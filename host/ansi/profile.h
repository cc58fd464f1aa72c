// Terminal profiles as data: what a kind of terminal can do, as far as
// drawing the PC screen on it goes, and what its keys send. A profile comes
// from the terminal database (host/terminal builds it) or is one of the
// built-in ones. The choices are plain functions of facts handed in, so they
// do not depend on the TERM of a test.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/ansi/keys.h"
#include "host/ansi/narrow_glyphs.h"

enum class ColourDepth { TrueColour, Sixteen, Eight };
enum class CursorShapes { None, Decscusr, LinuxConsole };

struct TerminalCaps {
  ColourDepth colours = ColourDepth::Sixteen;
  bool blink = true;
  CursorShapes cursor_shapes = CursorShapes::Decscusr;
  bool utf8 = true;
  // The PC's own character set: every cell goes out as its code page 437
  // byte, whatever the locale, and bytes 80h-FFh typed are PC characters.
  bool cp437 = false;
  // Without UTF-8: the glyphs of the character set and the line-drawing set
  // with the sequences that switch it on and off (terminfo smacs, rmacs).
  NarrowGlyphs narrow = AsciiGlyphs();
  std::string line_drawing_on;
  std::string line_drawing_off;
  bool erase_in_colour = true;  // erasing fills with the current background (bce)
  bool last_cell_stays = true;  // writing the last cell does not scroll (xenl, or no am)
  // Sequences from the terminal database, or the common ANSI forms.
  std::string enter_seq = "\x1b[?1049h";  // the alternate screen
  std::string leave_seq = "\x1b[?1049l";
  std::string hide_cursor_seq = "\x1b[?25l";
  std::string show_cursor_seq = "\x1b[?25h";
  std::string bell_seq = "\a";
  // What the program asks of the terminal's input while it holds it: pasted
  // text in brackets (2004), and the mouse buttons, pressed and released,
  // reported in the SGR form (1000, 1006); switched off on every way out.
  std::string input_modes_on = "\x1b[?2004h\x1b[?1000h\x1b[?1006h";
  std::string input_modes_off = "\x1b[?1006l\x1b[?1000l\x1b[?2004l";
  // Esc and a digit that arrive together are the function key, not Alt with
  // the digit: GNU screen holds a lone Esc until the next key while mouse
  // reporting is on, so the two always come together there, however long
  // the pause between them was.
  bool esc_digit_together_is_function_key = false;
  // The window title reads "QUORVEX" while the program runs; the old one is
  // saved on the terminal's title stack and given back.
  bool title = false;
};

// Facts about the environment the choices rest on.
struct TerminalFacts {
  std::string term;               // $TERM
  std::string colorterm;          // $COLORTERM
  bool inside_tmux = false;       // $TMUX set
  bool inside_screen = false;     // $STY set: GNU screen holds the keys on their way
  int colours = 8;                // the database's colour count
  bool has_blink = true;          // the database has the blink capability
  bool has_cursor_style = false;  // the database has Ss
  bool utf8 = true;               // the character type in force is UTF-8
  bool has_xt = false;            // the database has XT: xterm's title and window operations
  bool has_entry = true;          // the terminal database knows $TERM
  bool can_place_cursor = true;   // its entry can move the cursor (cup)
};

ColourDepth ChooseColourDepth(const TerminalFacts& facts);
// Why QUORVEX cannot run on this terminal, as one line for standard error
// naming $TERM and what is needed, or nullopt when it can: it must be able
// to place the cursor.
std::optional<std::string> TerminalUnusable(const TerminalFacts& facts);
CursorShapes ChooseCursorShapes(const TerminalFacts& facts);
// Whether the terminal keeps a stack of window titles (xterm's window
// operations 22 and 23), so that the title can be set and the old one given
// back: where the database says XT, and for the terminals known to (xterm and
// those that take its name, VTE terminals, kitty, alacritty, foot, tmux, and
// screen's entries inside tmux). Elsewhere the title is left alone.
bool ChooseTitle(const TerminalFacts& facts);

// The bytes that save the title and set it; those that give the old one back.
std::string TitleEnterSequence();
std::string TitleLeaveSequence();
bool IsLinuxConsole(std::string_view term);
// Whether the terminal's database numbers Shift with F1..F10 as kf11..kf20
// (the Linux console, rxvt and urxvt) rather than kf13..kf22 (xterm).
bool ShiftedFunctionKeysFollowF10(std::string_view term);

// The PC key for a terminal database key capability ("kf13", "kcuu1",
// "kLFT5"), or nullopt for one the PC has no key for. On the Linux console
// kf11..kf20 are Shift with F1..F10.
std::optional<KeyPress> KeyForCapability(std::string_view name, bool linux_console);

// Every key capability name KeyForCapability knows, for the database lookup.
std::vector<std::string> KeyCapabilityNames();

// A terminal profile: the facts it rests on, what the terminal can do and
// the byte sequences of its keys (which win over the decoder's own
// knowledge of the common forms).
struct TerminalProfile {
  TerminalFacts facts;
  TerminalCaps caps;
  KeyTable keys;
  // How the characters typed beyond ASCII are read.
  CharacterDecoder characters = DecodeUtf8Character;
};

// Whether $TERM names a PC terminal of the boards: ANSI-BBS with code page
// 437 (ansi, pcansi, ansi.sys, ansi-bbs, pc3, cons25, syncterm and names
// built on them), whether the terminal database knows it or not.
bool IsPcTerminal(std::string_view term);

// The forms the keys of a caller on the boards' PC terminal take, which
// differ from client to client; the terminal's type names them.
struct PcKeyForms {
  // 7Fh is Del, as the terminals known to send it for Del do (SyncTERM and
  // others of its CTerm). Everywhere else, and when the terminal's type is
  // not known, 7Fh is Backspace: that is what most clients send for it, and
  // Backspace deleting forwards loses text a caller cannot see go.
  bool delete_is_7f = false;
  // The SCO console's function keys: F1-F12 as CSI M .. CSI X, with Shift
  // CSI Y .. CSI j, with Ctrl CSI k .. CSI v, with both CSI w .. CSI {;
  // Home CSI H, End CSI F, PgUp CSI I, PgDn CSI G, Insert CSI L. F10 is
  // CSI V there, PgUp in the ANSI-BBS forms, so it is one or the other.
  bool sco = false;
};

// The key forms for a terminal type (TERMINAL-TYPE's answer or $TERM, in
// any case): Del as 7Fh for names beginning "syncterm" or "cterm", the SCO
// forms for names beginning "sco" or wherever `sco` asks for them.
PcKeyForms PcKeyFormsFor(std::string_view terminal_type, bool sco);

// The keys of the boards' PC terminal in those forms: the ANSI-BBS ones (End
// CSI K, Insert CSI @, PgUp CSI V, PgDn CSI U, Home CSI H), or the SCO ones.
KeyTable PcTerminalKeys(const PcKeyForms& forms);

// The built-in profile of the boards' PC terminal, "ANSI-BBS, code page
// 437": cells as code page 437 bytes, autowrap off and the last cell written
// so that it cannot scroll, no alternate screen, bracketed paste or mouse,
// eight colours with bold for the bright ones and blink for attribute bit 7
// (as the PC's adapter shows it; iCE colours are not asked for), and the key
// forms given.
TerminalProfile PcTerminalProfile(const TerminalFacts& facts, const PcKeyForms& keys = {});

// A typed byte of code page 437 as the character it stands for.
CharacterStep DecodeCp437Character(std::string_view bytes);

// A database string without its delay padding ("$<5>").
std::string WithoutPadding(std::string_view s);

// The Esc delay: $ESCDELAY when set to a number, else 25 ms.
int EscDelayMs(const char* escdelay_env);
