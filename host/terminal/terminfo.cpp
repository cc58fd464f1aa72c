// The terminal database lookups. The curses headers define capability names
// as macros, so they come last and nothing else is included after them.
#include "host/terminal/terminfo.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A string capability, or nullopt when the entry lacks it.
std::optional<std::string> Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return std::nullopt;
  return WithoutPadding(s);
}

void Take(std::string& field, const char* name) {
  if (auto s = Capability(name)) field = *s;
}

// A code point in the character set of the locale in force, nullopt where it
// has none.
std::optional<std::string> InLocaleCharset(char32_t cp) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  size_t n = std::wcrtomb(bytes, wchar_t(cp), &state);
  if (n == size_t(-1) || n == 0) return std::nullopt;
  return std::string(bytes, n);
}

}  // namespace

TerminalProfile ReadTerminalDatabase(int fd, bool utf8) {
  TerminalProfile db;
  TerminalFacts& f = db.facts;
  f.term = Env("TERM");
  f.colorterm = Env("COLORTERM");
  f.inside_tmux = !Env("TMUX").empty();
  f.inside_screen = !Env("STY").empty();
  f.utf8 = utf8;

  int error = 0;
  bool have_entry = !f.term.empty() && setupterm(nullptr, fd, &error) == OK;
  f.has_entry = have_entry;
  f.can_place_cursor = have_entry && Capability("cup").has_value();
  if (have_entry) {
    int colours = tigetnum(const_cast<char*>("colors"));
    f.colours = colours > 0 ? colours : 0;
    f.has_blink = Capability("blink").has_value();
    f.has_cursor_style = Capability("Ss").has_value();
    f.has_xt = tigetflag(const_cast<char*>("XT")) > 0;
    db.caps.erase_in_colour = tigetflag(const_cast<char*>("bce")) > 0;
    db.caps.last_cell_stays =
        tigetflag(const_cast<char*>("xenl")) > 0 || tigetflag(const_cast<char*>("am")) <= 0;
    TerminalCaps& c = db.caps;
    Take(c.enter_seq, "smcup");
    Take(c.leave_seq, "rmcup");
    Take(c.hide_cursor_seq, "civis");
    Take(c.show_cursor_seq, "cnorm");
    Take(c.bell_seq, "bel");
    bool linux_console = ShiftedFunctionKeysFollowF10(f.term);
    for (const std::string& name : KeyCapabilityNames()) {
      auto bytes = Capability(name.c_str());
      auto press = KeyForCapability(name, linux_console);
      if (bytes && press && !bytes->empty()) db.keys.push_back({*bytes, *press});
    }
  } else {
    f.colours = 16;
  }
  db.caps.colours = ChooseColourDepth(f);
  db.caps.blink = f.has_blink;
  db.caps.cursor_shapes = ChooseCursorShapes(f);
  db.caps.title = ChooseTitle(f);
  db.caps.esc_digit_together_is_function_key = f.inside_screen;
  db.caps.utf8 = f.utf8;
  if (!f.utf8) {
    std::string acsc;
    if (have_entry) {
      acsc = Capability("acsc").value_or("");
      db.caps.line_drawing_on = Capability("smacs").value_or("");
      db.caps.line_drawing_off = Capability("rmacs").value_or("");
      if (db.caps.line_drawing_on.empty() || db.caps.line_drawing_off.empty()) acsc.clear();
      // Some terminals need their line-drawing set enabled first.
      db.caps.enter_seq += Capability("enacs").value_or("");
    }
    db.caps.narrow = MakeNarrowGlyphs(InLocaleCharset, acsc);
  }
  // Everything needed is copied out: the entry goes, so that reading the
  // database again does not keep the old one.
  if (have_entry) del_curterm(cur_term);
  return db;
}
