/*
 * Turns facts about a terminal into choices: its colours, cursor shapes and title, and the PC key
 * behind each capability or byte sequence. For a terminal from the database, KeyCapabilityNames
 * lists what to look up and KeyForCapability translates each name. For the boards' PC terminal,
 * PcKeyFormsFor picks the key forms from the type name, and PcTerminalProfile puts them together
 * with fixed capabilities and a code page 437 decoder. Nothing here keeps state between calls, so
 * results follow from the arguments alone.
 */
#include "host/ansi/profile.h"

#include <array>
#include <cstdlib>

#include "pc/bios_data.h"
#include "pc/character_set.h"
#include "pc/key_map.h"

namespace {

std::string Lower(std::string_view s) {
  std::string out;
  // Folds A to Z by hand, so the locale plays no part and other bytes pass unchanged.
  for (char c : s) out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a string
  // shorter than the tail.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Extended capability stems with a modifier suffix (2 Shift ... 8).
struct NamedKey {
  std::string_view stem;
  uint8_t scan;
};
// clang-format off
constexpr std::array<NamedKey, 10> kModifiedStems = {{
    {"kUP", scan::Up}, {"kDN", scan::Down}, {"kLFT", scan::Left}, {"kRIT", scan::Right},
    {"kHOM", scan::Home}, {"kEND", scan::End}, {"kPRV", scan::PgUp}, {"kNXT", scan::PgDn},
    {"kIC", scan::Ins}, {"kDC", scan::Del},
}};
// clang-format on
// clang-format off
constexpr std::array<NamedKey, 12> kPlainKeys = {{
    {"kcuu1", scan::Up}, {"kcud1", scan::Down}, {"kcub1", scan::Left}, {"kcuf1", scan::Right},
    {"khome", scan::Home}, {"kend", scan::End}, {"kpp", scan::PgUp}, {"knp", scan::PgDn},
    {"kich1", scan::Ins}, {"kdch1", scan::Del}, {"kb2", scan::Keypad5}, {"kbs", scan::Backspace},
}};
// clang-format on

// Shifts of the function-key groups kf1-12, kf13-24, kf25-36, kf37-48, kf49-60.
constexpr std::array<uint8_t, 5> kFunctionGroups = {0, bda::kLeftShift, bda::kCtrl,
                                                    bda::kCtrl | bda::kLeftShift, bda::kAlt};

std::optional<int> Number(std::string_view digits) {
  // Two digits at most keep n below 100, so it cannot overflow; "kf100" is no key.
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<KeyPress> FunctionCapability(int n, bool linux_console) {
  // Comes before the general rule, which reads the same numbers otherwise: kf13 is Shift+F3 on the
  // Linux console (13 - 10) but Shift+F1 by the groups of twelve.
  if (linux_console && n >= 11 && n <= 20) return function_key(n - 10, bda::kLeftShift);
  if (n < 1 || n > 60) return std::nullopt;
  // For kf27, 26 % 12 + 1 gives F3 and 26 / 12 gives group 2, Ctrl. The limit of 60 above keeps
  // the group index at 4 or less, inside the table.
  return function_key((n - 1) % 12 + 1, kFunctionGroups[size_t((n - 1) / 12)]);
}

}  // namespace

bool IsLinuxConsole(std::string_view term) { return term == "linux" || term.starts_with("linux-"); }

bool ShiftedFunctionKeysFollowF10(std::string_view term) {
  return IsLinuxConsole(term) || term.starts_with("rxvt");
}

// $COLORTERM or a "-direct" name outranks the database's colour count. A 256-colour entry without
// either gets Sixteen, and a count below 16 gets Eight.
ColourDepth ChooseColourDepth(const TerminalFacts& f) {
  if (f.colorterm == "truecolor" || f.colorterm == "24bit" || EndsWith(f.term, "-direct"))
    return ColourDepth::TrueColour;
  if (f.colours >= 16) return ColourDepth::Sixteen;
  return ColourDepth::Eight;
}

// Tests run from the most basic cause on, so an empty TERM is reported as not set rather than as a
// name the database lacks.
std::optional<std::string> TerminalUnusable(const TerminalFacts& f) {
  const std::string needed = "QUORVEX needs a terminal that can place the cursor";
  const std::string hint = "; set TERM to the terminal's type (for example TERM=xterm-256color).";
  if (f.term.empty()) return needed + ", and TERM is not set" + hint;
  if (!f.has_entry)
    return needed + ", and the terminal database has no entry for TERM=" + f.term + hint;
  if (!f.can_place_cursor) return needed + ", which TERM=" + f.term + " cannot" + hint;
  return std::nullopt;
}

CursorShapes ChooseCursorShapes(const TerminalFacts& f) {
  // Tested first, so the Linux console keeps its own form even when the other facts would choose
  // Decscusr.
  if (IsLinuxConsole(f.term)) return CursorShapes::LinuxConsole;
  if (f.has_cursor_style || f.inside_tmux) return CursorShapes::Decscusr;
  return CursorShapes::None;
}

bool ChooseTitle(const TerminalFacts& f) {
  if (f.has_xt) return true;
  for (std::string_view family : {"xterm", "vte", "gnome", "kitty", "alacritty", "foot", "tmux"})
    if (f.term.starts_with(family)) return true;
  // A "screen" name counts only inside tmux; GNU screen itself reaches this line with the same
  // name and is refused.
  return f.inside_tmux && f.term.starts_with("screen");
}

// The save (22) has to go out before the new title, or the stack would hold "QUORVEX" as the title
// to give back.
std::string TitleEnterSequence() { return "\x1b[22;0t\x1b]2;QUORVEX\a"; }
std::string TitleLeaveSequence() { return "\x1b[23;0t"; }

std::optional<KeyPress> KeyForCapability(std::string_view name, bool linux_console) {
  if (name == "kcbt") return KeyPress{scan::Tab, bda::kLeftShift, 0};
  for (const NamedKey& k : kPlainKeys)
    if (name == k.stem) return KeyPress{k.scan, 0, 0};
  if (name.starts_with("kf"))
    if (auto n = Number(name.substr(2))) return FunctionCapability(*n, linux_console);
  for (const NamedKey& k : kModifiedStems) {
    // The name must be the stem and exactly one more character: "kDC5" is Del with modifier 5,
    // while a bare "kDC" matches no stem and ends as nullopt.
    if (name.size() != k.stem.size() + 1 || !name.starts_with(k.stem)) continue;
    char m = name.back();
    if (m < '2' || m > '8') return std::nullopt;
    return KeyPress{k.scan, ModifierShifts(m - '0'), 0};
  }
  return std::nullopt;
}

// Has to stay in step with KeyForCapability: a key known there but not listed here is never looked
// up. That makes 143 names: 1, 12 plain, 60 function keys and 10 stems with 7 suffixes.
std::vector<std::string> KeyCapabilityNames() {
  std::vector<std::string> names{"kcbt"};
  for (const NamedKey& k : kPlainKeys) names.emplace_back(k.stem);
  for (int n = 1; n <= 60; ++n) names.push_back("kf" + std::to_string(n));
  for (const NamedKey& k : kModifiedStems)
    for (char m = '2'; m <= '8'; ++m) names.push_back(std::string(k.stem) + m);
  return names;
}

int EscDelayMs(const char* env) {
  if (!env || !*env) return 25;
  char* end = nullptr;
  long v = std::strtol(env, &end, 10);
  // Trailing text such as "25ms" stops strtol early and falls back to 25. A number too large for
  // long comes back as the type's limit and fails the range test. Zero is accepted.
  if (*end != '\0' || v < 0 || v > 10000) return 25;
  return int(v);
}

std::string WithoutPadding(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      size_t close = s.find('>', i);
      // An opening "$<" that is never closed is no padding, and its characters are copied as they
      // are.
      if (close != std::string_view::npos) {
        // Leaves i on the '>' for the loop's own increment to step past: "ab$<5>c" jumps from 2 to
        // 5, goes on at 6 and gives "abc".
        i = close;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool IsPcTerminal(std::string_view term) {
  std::string name = Lower(term);
  for (std::string_view family : {"ansi", "pcansi", "pc3", "cons25", "syncterm", "bbs-ansi"})
    if (name.starts_with(family)) return true;
  return false;
}

namespace {

KeyPress Plain(uint8_t scan_code) { return KeyPress{scan_code, 0, 0}; }

// The final bytes of the SCO function keys, F1 to F12 in each group.
constexpr std::array<std::string_view, 4> kScoFunctionFinals = {"MNOPQRSTUVWX", "YZabcdefghij",
                                                                "klmnopqrstuv", "wxyz@[\\]^_`{"};
// Runs parallel to kScoFunctionFinals: the same index gives a group's final bytes and its shifts.
constexpr std::array<uint8_t, 4> kScoFunctionShifts = {0, bda::kLeftShift, bda::kCtrl,
                                                       bda::kCtrl | bda::kLeftShift};

}  // namespace

PcKeyForms PcKeyFormsFor(std::string_view terminal_type, bool sco) {
  std::string name = Lower(terminal_type);
  PcKeyForms forms;
  forms.delete_is_7f = name.starts_with("syncterm") || name.starts_with("cterm");
  forms.sco = sco || name.starts_with("sco");
  return forms;
}

KeyTable PcTerminalKeys(const PcKeyForms& forms) {
  KeyTable keys;
  if (forms.delete_is_7f) keys.push_back({"\x7f", Plain(scan::Del)});
  if (!forms.sco) {
    keys.insert(keys.end(), {{"\x1b[K", Plain(scan::End)},
                             {"\x1b[@", Plain(scan::Ins)},
                             {"\x1b[V", Plain(scan::PgUp)},
                             {"\x1b[U", Plain(scan::PgDn)},
                             {"\x1b[H", Plain(scan::Home)}});
    // Returns before the SCO forms because the two sets clash: CSI U is PgDn here and F9 there.
    return keys;
  }
  keys.insert(keys.end(), {{"\x1b[H", Plain(scan::Home)},
                           {"\x1b[F", Plain(scan::End)},
                           {"\x1b[I", Plain(scan::PgUp)},
                           {"\x1b[G", Plain(scan::PgDn)},
                           {"\x1b[L", Plain(scan::Ins)}});
  // Adds 48 keys, 12 for each group. Group 1 with n = 2 picks 'a', so CSI a becomes Shift+F3.
  for (size_t group = 0; group < kScoFunctionFinals.size(); ++group)
    for (size_t n = 0; n < 12; ++n)
      keys.push_back({std::string("\x1b[") + kScoFunctionFinals[group][n],
                      function_key(int(n) + 1, kScoFunctionShifts[group])});
  return keys;
}

// The facts are stored whole, but only inside_screen changes a capability; the rest are fixed,
// whatever the database says.
TerminalProfile PcTerminalProfile(const TerminalFacts& facts, const PcKeyForms& keys) {
  TerminalProfile p;
  p.facts = facts;
  TerminalCaps& c = p.caps;
  c.colours = ColourDepth::Eight;
  c.blink = true;
  c.cursor_shapes = CursorShapes::None;
  c.utf8 = false;
  c.cp437 = true;
  c.erase_in_colour = true;
  c.last_cell_stays = false;  // writing the last column moves to the next line at once
  c.enter_seq = "\x1b[?7l";   // no autowrap; there is no alternate screen
  c.leave_seq = "\x1b[?7h";
  // Cleared explicitly because the defaults of TerminalCaps would switch both on.
  c.input_modes_on.clear();  // no paste brackets, no mouse
  c.input_modes_off.clear();
  c.title = false;
  c.esc_digit_together_is_function_key = facts.inside_screen;
  p.keys = PcTerminalKeys(keys);
  // Replaces the default UTF-8 decoder, which would not read a lone byte from 80h up as a
  // character.
  p.characters = DecodeCp437Character;
  return p;
}

CharacterStep DecodeCp437Character(std::string_view bytes) {
  // Only the first byte is read, since each code page 437 character is one byte long; empty input
  // gives a default step.
  if (bytes.empty()) return {};
  uint8_t code = uint8_t(bytes[0]);
  if (code == 0xFF) return {1, U'\u00A0'};  // the blank of FFh, not the space
  return {1, cp437_to_unicode(code)};
}
