#include "host/ansi/keys.h"

#include <algorithm>
#include <array>

#include "host/runtime/devices.h"
#include "pc/bios_data.h"
#include "pc/character_set.h"
#include "pc/key_map.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

KeyPress Key(uint8_t scan_code, uint8_t shifts = 0) { return {scan_code, shifts, 0}; }

// Final bytes of the cursor-key forms (CSI 1;m X and SS3 X), and rxvt's
// Shift with the arrows (CSI a .. d).
struct FinalKey {
  char final;
  uint8_t scan;
  uint8_t shifts;
};
constexpr std::array<FinalKey, 15> kFinalKeys = {{
    {'A', scan::Up, 0},
    {'B', scan::Down, 0},
    {'C', scan::Right, 0},
    {'D', scan::Left, 0},
    {'H', scan::Home, 0},
    {'F', scan::End, 0},
    {'E', scan::Keypad5, 0},
    {'P', scan::F1, 0},
    {'Q', scan::F2, 0},
    {'R', scan::F3, 0},
    {'S', scan::F4, 0},
    {'a', scan::Up, bda::kLeftShift},
    {'b', scan::Down, bda::kLeftShift},
    {'c', scan::Right, bda::kLeftShift},
    {'d', scan::Left, bda::kLeftShift},
}};

// First parameter of the CSI n ~ forms. 25 to 34 are rxvt's and the Linux
// console's Shift with F3 to F10 (Shift-F1 and Shift-F2 are F11 and F12
// there, as xterm reads them).
struct TildeKey {
  int number;
  uint8_t scan;
  uint8_t shifts;
};
constexpr uint8_t kShift = bda::kLeftShift;
constexpr std::array<TildeKey, 28> kTildeKeys = {{
    {1, scan::Home, 0},     {2, scan::Ins, 0},      {3, scan::Del, 0},      {4, scan::End, 0},
    {5, scan::PgUp, 0},     {6, scan::PgDn, 0},     {7, scan::Home, 0},     {8, scan::End, 0},
    {11, scan::F1, 0},      {12, scan::F2, 0},      {13, scan::F3, 0},      {14, scan::F4, 0},
    {15, scan::F5, 0},      {17, scan::F6, 0},      {18, scan::F7, 0},      {19, scan::F8, 0},
    {20, scan::F9, 0},      {21, scan::F10, 0},     {23, scan::F11, 0},     {24, scan::F12, 0},
    {25, scan::F3, kShift}, {26, scan::F4, kShift}, {28, scan::F5, kShift}, {29, scan::F6, kShift},
    {31, scan::F7, kShift}, {32, scan::F8, kShift}, {33, scan::F9, kShift}, {34, scan::F10, kShift},
}};

const FinalKey* FindFinal(char final) {
  for (const FinalKey& k : kFinalKeys)
    if (k.final == final) return &k;
  return nullptr;
}

std::optional<KeyPress> WithShifts(std::optional<KeyPress> press, uint8_t shifts) {
  if (press) press->shifts |= shifts;
  return press;
}

// A key named by its character code, as the CSI u and modifyOtherKeys
// forms report it.
std::optional<KeyPress> CodePointPress(int code) {
  switch (code) {
    case 8:
      return Key(scan::Backspace);
    case 9:
      return Key(scan::Tab);
    case 13:
      return Key(scan::Enter);
    case 27:
      return Key(scan::Esc);
    case 127:
      return Key(scan::Backspace);
    default:
      break;
  }
  if (code >= 0x20 && code < 0x7F) return press_for_char(uint8_t(code));
  return std::nullopt;
}

// One more decimal digit of a sequence's number. A number longer than any
// key uses stops growing instead of overflowing.
int WithDigit(int number, char digit) {
  constexpr int kLongest = 100'000;
  return number < kLongest ? number * 10 + (digit - '0') : number;
}

// CSI parameters: numbers separated by ';' (sub-parameters after ':' are
// dropped); an empty one is 0.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> out{0};
  bool sub = false;
  for (char c : text) {
    if (c == ';') {
      out.push_back(0);
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      out.back() = WithDigit(out.back(), c);
    }
  }
  return out;
}

int Modifier(const std::vector<int>& params) { return params.size() > 1 ? params[1] : 1; }

std::optional<KeyPress> TildePress(int number, uint8_t shifts) {
  for (const TildeKey& k : kTildeKeys)
    if (k.number == number) return Key(k.scan, uint8_t(k.shifts | shifts));
  return std::nullopt;
}

std::optional<KeyPress> CsiPress(std::string_view params_text, char final) {
  std::vector<int> p = Parameters(params_text);
  switch (final) {
    case '~':
      if (p[0] == 27 && p.size() > 2)  // modifyOtherKeys: CSI 27 ; m ; code ~
        return WithShifts(CodePointPress(p[2]), ModifierShifts(p[1]));
      return TildePress(p[0], ModifierShifts(Modifier(p)));
    case '$':
      return TildePress(p[0], bda::kLeftShift);  // rxvt's Shift, Ctrl, Ctrl-Shift forms
    case '^':
      return TildePress(p[0], bda::kCtrl);
    case '@':
      return TildePress(p[0], bda::kCtrl | bda::kLeftShift);
    case 'Z':
      return Key(scan::Tab, bda::kLeftShift);
    case 'u':
      return WithShifts(CodePointPress(p[0]), ModifierShifts(Modifier(p)));
    default:
      break;
  }
  if (const FinalKey* k = FindFinal(final))
    return Key(k->scan, uint8_t(k->shifts | ModifierShifts(Modifier(p))));
  return std::nullopt;
}

// The mouse in the SGR form: CSI < button ; column ; row M (pressed) or m
// (released).
MouseButton SgrMouse(std::string_view params_text, char final) {
  std::vector<int> p = Parameters(params_text);
  p.resize(3, 0);
  constexpr int kModifierBits = 4 | 8 | 16;
  return {p[0] & ~(kModifierBits | 32), p[2], p[1], final == 'M', (p[0] & 32) != 0};
}

// The mouse in the old form, CSI M and three bytes of 32 + button, column
// and row; a release does not say which button.
MouseButton X10Mouse(std::string_view sequence) {
  int b = uint8_t(sequence[3]) - 32;
  return {b & ~(4 | 8 | 16 | 32), uint8_t(sequence[5]) - 32, uint8_t(sequence[4]) - 32,
          (b & 3) != 3, (b & 32) != 0};
}

// ESC ] (OSC), ESC P (DCS), ESC X, ESC ^, ESC _: strings the terminal
// sends as answers; ended by BEL or ESC \.
bool StartsString(uint8_t c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// Esc 1 .. Esc 9, Esc 0: F1 .. F10.
KeyPress DigitFunctionKey(uint8_t digit) { return function_key(digit == '0' ? 10 : digit - '0'); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The terminal database's own sequences against the bytes so far: the
// longest one they begin with, and whether they could still grow into a
// longer one.
struct TableMatch {
  const KeySequence* longest = nullptr;
  bool longer_possible = false;
};
TableMatch MatchTable(const KeyTable& table, std::string_view bytes) {
  TableMatch m;
  for (const KeySequence& k : table) {
    if (k.bytes.empty()) continue;
    if (bytes.starts_with(k.bytes)) {
      if (!m.longest || k.bytes.size() > m.longest->bytes.size()) m.longest = &k;
    } else if (std::string_view(k.bytes).starts_with(bytes)) {
      m.longer_possible = true;
    }
  }
  return m;
}

bool TableBeginsWith(const KeyTable& table, uint8_t byte) {
  for (const KeySequence& k : table)
    if (!k.bytes.empty() && uint8_t(k.bytes[0]) == byte) return true;
  return false;
}

constexpr size_t kLongestCharacter = 16;

}  // namespace

uint8_t ModifierShifts(int parameter) {
  int bits = parameter > 1 ? parameter - 1 : 0;
  uint8_t shifts = 0;
  if (bits & 1) shifts |= bda::kLeftShift;
  if (bits & (2 | 8)) shifts |= bda::kAlt;
  if (bits & 4) shifts |= bda::kCtrl;
  return shifts;
}

std::optional<KeyPress> PlainBytePress(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return Key(0x03, bda::kCtrl);  // Ctrl-2 (Ctrl-@, Ctrl-Space)
    case 0x08:
      return Key(scan::Backspace);  // Ctrl-H is Backspace on the PC too
    case 0x7F:
      return Key(scan::Backspace);
    case kCtrlBreakByte:
      return CtrlBreakPress();
    default:
      break;
  }
  if (byte >= 0x80) return std::nullopt;
  return press_for_char(byte);
}

void KeyDecoder::emit_key(const KeyPress& press, bool pasted) {
  emit_(TerminalInput{press, pasted, std::nullopt});
}

bool KeyDecoder::in_paste() const {
  return state_ == State::Paste || state_ == State::PasteEscape || state_ == State::PasteCharacter;
}

bool KeyDecoder::lone_esc() const {
  return !in_paste() && !in_string() && !alt_prefix_ && sequence_.size() == 1 &&
         sequence_[0] == kEsc;
}

uint64_t KeyDecoder::key_gap_ms() const {
  return uint64_t(std::max(sequence_gap_ms, network_gap_ms));
}

void KeyDecoder::set_table(KeyTable table) {
  table_ = std::move(table);
  table_checked_ = false;
}

void KeyDecoder::add(std::string_view bytes, uint64_t now_ms) {
  if (bytes.empty()) return;
  uint64_t waited = now_ms - last_ms_;
  if (in_string() && waited >= key_gap_ms()) {  // the terminal never ended it
    state_ = State::Ground;
    sequence_.clear();
  }
  if (in_paste() && waited >= uint64_t(paste_silence_ms)) leave_paste();
  // Esc [ and Esc O begin the longer sequences: their bytes may come
  // further apart (over a network) than an Esc and the key typed after it.
  bool sequence_goes_on = (bytes[0] == '[' || bytes[0] == 'O') && waited < key_gap_ms();
  // A lone Esc that has stood longer than a sequence takes: a digit now
  // makes it a function key, anything else follows the Esc key.
  if (lone_esc() && waited >= uint64_t(sequence_gap_ms) && !sequence_goes_on) {
    sequence_.clear();
    state_ = State::Ground;
    table_checked_ = false;
    if (IsDigit(uint8_t(bytes[0]))) {
      emit_key(DigitFunctionKey(uint8_t(bytes[0])));
      bytes.remove_prefix(1);
    } else {
      emit_key(Key(scan::Esc));
    }
  }
  last_ms_ = now_ms;
  feed(bytes);
}

void KeyDecoder::timeout(uint64_t now_ms) {
  uint64_t waited = now_ms - last_ms_;
  if (in_paste()) {
    if (!sequence_.empty() && waited >= key_gap_ms()) finish();
    if (in_paste() && waited >= uint64_t(paste_silence_ms)) {
      leave_paste();
      finish();
    }
    return;
  }
  if (in_string()) {
    if (waited >= key_gap_ms()) finish();
    return;
  }
  if (sequence_.empty()) return;
  if (waited < *deadline_ms() - last_ms_) return;
  finish();
}

std::optional<uint64_t> KeyDecoder::deadline_ms() const {
  if (in_paste()) return last_ms_ + (sequence_.empty() ? uint64_t(paste_silence_ms) : key_gap_ms());
  if (in_string()) return last_ms_ + key_gap_ms();
  if (sequence_.empty()) return std::nullopt;
  if (lone_esc()) return last_ms_ + std::max(uint64_t(function_window_ms), key_gap_ms());
  return last_ms_ + key_gap_ms();
}

void KeyDecoder::drop_pending() {
  sequence_.clear();
  if (in_paste()) {
    state_ = State::Paste;
    return;
  }
  state_ = State::Ground;
  alt_prefix_ = false;
  table_checked_ = false;
}

// A paste whose end never came ends: what it holds unfinished goes on as
// typed keys.
void KeyDecoder::leave_paste() { replay(false); }

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) step(uint8_t(c));
}

void KeyDecoder::complete(size_t used, std::optional<KeyPress> press,
                          std::optional<MouseButton> mouse, Opens opens) {
  std::string rest = sequence_.substr(std::min(used, sequence_.size()));
  bool alt = alt_prefix_;
  sequence_.clear();
  alt_prefix_ = false;
  table_checked_ = false;
  state_ = State::Ground;
  if (alt && press && opens == Opens::Nothing) {
    emit_key(*WithShifts(press, bda::kAlt));
  } else {
    if (alt) emit_key(Key(scan::Esc));  // the Esc alone; the sequence stands for itself
    if (press) emit_key(*press);
    if (mouse) emit_(TerminalInput{{}, false, mouse});
    if (opens == Opens::String) state_ = State::String;
    if (opens == Opens::Paste) {
      state_ = State::Paste;
      paste_after_cr_ = false;
    }
  }
  feed(rest);
}

void KeyDecoder::step(uint8_t byte) {
  if (state_ == State::Ground) return step_ground(byte);
  if (state_ == State::String) {
    if (byte == '\a') state_ = State::Ground;
    if (byte == uint8_t(kEsc)) {
      state_ = State::StringEscape;
      sequence_.assign(1, kEsc);
    }
    return;  // everything inside a string is dropped
  }
  if (state_ == State::Paste) return step_paste(byte);
  sequence_ += char(byte);
  switch (state_) {
    case State::Table:
      return check_table();
    case State::Escape:
      return step_escape(byte);
    case State::AltEscape:
      if (byte == '[' || byte == 'O') return restart_after_alt(byte);
      return complete(1, Key(scan::Esc));
    case State::StringIntro:
      return complete(2, std::nullopt, std::nullopt, Opens::String);
    case State::Csi:
      return step_csi(byte);
    case State::LinuxKey:
      if (byte >= 'A' && byte <= 'E') return complete(4, Key(uint8_t(scan::F1 + (byte - 'A'))));
      return complete(4);
    case State::X10Mouse:
      if (sequence_.size() == 6) complete(6, std::nullopt, X10Mouse(sequence_));
      return;
    case State::Ss3:
      return step_ss3(byte);
    case State::Character:
      return step_character(false);
    case State::StringEscape:
      // ESC \ ends the string; any other Esc ends it and begins a sequence.
      sequence_.clear();
      state_ = State::Ground;
      if (byte == '\\') return;
      step(uint8_t(kEsc));
      return step(byte);
    case State::PasteEscape:
      return step_paste_escape();
    case State::PasteCharacter:
      return step_character(true);
    case State::Ground:
    case State::String:
    case State::Paste:
      break;
  }
}

// A byte that begins a key: a sequence of the table wins over the decoder's
// own knowledge of the common forms.
void KeyDecoder::step_ground(uint8_t byte) {
  sequence_.assign(1, char(byte));
  if (!table_checked_ && TableBeginsWith(table_, byte)) {
    state_ = State::Table;
    return check_table();
  }
  if (byte == uint8_t(kEsc)) {
    state_ = State::Escape;
    return;
  }
  if (byte >= 0x80) {
    state_ = State::Character;
    return step_character(false);
  }
  complete(1, PlainBytePress(byte));
}

void KeyDecoder::check_table() {
  TableMatch m = MatchTable(table_, sequence_);
  if (m.longer_possible) return;
  if (m.longest) return complete(m.longest->bytes.size(), m.longest->press);
  replay(true);
}

// The bytes of the sequence under way read again from the start, as keys:
// `table_checked` when they are known to be no sequence of the table, and
// are read as the common forms.
void KeyDecoder::replay(bool table_checked) {
  std::string bytes = std::move(sequence_);
  sequence_.clear();
  state_ = State::Ground;
  table_checked_ = table_checked;
  feed(bytes);
}

// Esc Esc [ or Esc Esc O: rxvt's Alt with a cursor or function key, Alt as
// an Esc prefix. The sequence behind the first Esc is read as a key of its
// own, the table first.
void KeyDecoder::restart_after_alt(uint8_t byte) {
  sequence_.clear();
  state_ = State::Ground;
  table_checked_ = false;
  alt_prefix_ = true;
  step(uint8_t(kEsc));
  step(byte);
}

void KeyDecoder::step_escape(uint8_t c) {
  if (c == '[') {
    state_ = State::Csi;
    private_csi_ = false;
    return;
  }
  if (c == 'O') {
    state_ = State::Ss3;
    return;
  }
  if (c == uint8_t(kEsc)) {
    state_ = State::AltEscape;
    return;
  }
  // Alone, Esc ] is Alt with the key; with more behind it in the same burst,
  // a string from the terminal.
  if (StartsString(c)) {
    state_ = State::StringIntro;
    return;
  }
  if (esc_digit_together_is_function_key && IsDigit(c)) return complete(2, DigitFunctionKey(c));
  // Alt as an Esc prefix; Esc and a digit at once are Alt-digit.
  complete(2, WithShifts(PlainBytePress(c), bda::kAlt));
}

// ESC [ ... : parameters, then one final byte. Private forms (answers to
// queries) are taken whole and dropped.
void KeyDecoder::step_csi(uint8_t c) {
  size_t i = sequence_.size() - 1;
  if (i == 2 && c == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    state_ = State::LinuxKey;
    return;
  }
  if (i == 2 && c == 'M') {
    state_ = State::X10Mouse;
    return;
  }
  if (i == 2) private_csi_ = c >= '<' && c <= '?';
  if (c >= 0x30 && c <= 0x3F) return;  // parameter bytes
  std::string_view params = std::string_view(sequence_).substr(2, i - 2);
  if (c == '$' && i > 2 && !private_csi_) return complete(i + 1, CsiPress(params, '$'));
  if (c >= 0x20 && c <= 0x2F) return;            // intermediate bytes
  if (c < 0x40 || c > 0x7E) return complete(i);  // not a sequence after all: drop what came
  char final = char(c);
  if (sequence_ == kPasteStart) return complete(i + 1, std::nullopt, std::nullopt, Opens::Paste);
  if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm'))
    return complete(i + 1, std::nullopt, SgrMouse(params.substr(1), final));
  bool private_form = !params.empty() && params[0] >= '<' && params[0] <= '?';
  complete(i + 1, private_form ? std::nullopt : CsiPress(params, final));
}

// ESC O [modifier] X: cursor keys and F1..F4 in application mode; the
// lower-case a..d forms are Ctrl with the arrows.
void KeyDecoder::step_ss3(uint8_t c) {
  if (IsDigit(c)) return;
  size_t i = sequence_.size() - 1;
  int modifier = 0;
  for (size_t k = 2; k < i; ++k) modifier = WithDigit(modifier, sequence_[k]);
  uint8_t shifts = ModifierShifts(modifier ? modifier : 1);
  if (c == 'M') return complete(i + 1, Key(scan::Enter, shifts));
  if (c >= 'a' && c <= 'd') {
    constexpr uint8_t kArrows[] = {scan::Up, scan::Down, scan::Right, scan::Left};
    return complete(i + 1, Key(kArrows[c - 'a'], bda::kCtrl));
  }
  if (const FinalKey* k = FindFinal(char(c)); k && k->shifts == 0)
    return complete(i + 1, Key(k->scan, shifts));
  complete(i + 1);
}

// A typed character beyond ASCII, in the terminal's character set: the PC
// character with that glyph, composed.
void KeyDecoder::step_character(bool pasted) {
  CharacterStep c = characters_(sequence_);
  if (c.used == 0) {
    if (sequence_.size() >= kLongestCharacter) {
      if (!pasted) return complete(1);
      std::string rest = sequence_.substr(1);
      sequence_.clear();
      state_ = State::Paste;
      return feed(rest);
    }
    return;
  }
  std::optional<uint8_t> code;
  if (c.code_point) code = unicode_to_cp437(*c.code_point);
  std::optional<KeyPress> press;
  if (code) press = press_for_char(*code);
  if (!pasted) return complete(c.used, press);
  std::string rest = sequence_.substr(c.used);
  sequence_.clear();
  state_ = State::Paste;
  if (press) emit_key(*press, true);
  feed(rest);
}

// Inside a paste: the text typed key by key; every line end (CR LF, CR or
// LF) is Enter, a tab is Tab, other control codes are dropped.
void KeyDecoder::step_paste(uint8_t b) {
  if (b == uint8_t(kEsc)) {
    sequence_.assign(1, kEsc);
    state_ = State::PasteEscape;
    return;
  }
  bool after_cr = paste_after_cr_;
  paste_after_cr_ = b == '\r';
  if (b >= 0x80) {
    sequence_.assign(1, char(b));
    state_ = State::PasteCharacter;
    return step_character(true);
  }
  if (b == '\r' || (b == '\n' && !after_cr))
    emit_key(Key(scan::Enter), true);
  else if (b == '\t')
    emit_key(Key(scan::Tab), true);
  else if (b >= 0x20 && b < 0x7F)
    emit_key(press_for_char(b), true);
}

// An Esc inside a paste: the end mark ends it; a start mark inside it is
// dropped, any other Esc as well, and what follows is pasted text.
void KeyDecoder::step_paste_escape() {
  if (sequence_ == kPasteEnd) {
    sequence_.clear();
    state_ = State::Ground;
    table_checked_ = false;
    paste_after_cr_ = false;
    return;
  }
  if (kPasteEnd.starts_with(sequence_) || kPasteStart.starts_with(sequence_)) return;
  std::string rest = sequence_.substr(sequence_.starts_with(kPasteStart) ? kPasteStart.size() : 1);
  sequence_.clear();
  state_ = State::Paste;
  feed(rest);
}

void KeyDecoder::finish() {
  for (;;) {
    if (in_string()) {  // a string ends with the time
      state_ = State::Ground;
      sequence_.clear();
      continue;
    }
    if (sequence_.empty()) return;
    finish_sequence();
  }
}

// The sequence under way as far as it came.
void KeyDecoder::finish_sequence() {
  switch (state_) {
    case State::Table: {
      TableMatch m = MatchTable(table_, sequence_);
      if (m.longest) return complete(m.longest->bytes.size(), m.longest->press);
      return replay(true);
    }
    case State::Escape:
    case State::AltEscape:
      return complete(1, Key(scan::Esc));
    case State::StringIntro:
      return complete(2, WithShifts(PlainBytePress(uint8_t(sequence_[1])), bda::kAlt));
    case State::Csi:
      if (sequence_.size() == 2) return complete(2, WithShifts(press_for_char('['), bda::kAlt));
      return complete(sequence_.size());
    case State::Ss3:
      if (sequence_.size() == 2) return complete(2, WithShifts(press_for_char('O'), bda::kAlt));
      return complete(sequence_.size());
    case State::PasteEscape: {
      std::string rest =
          sequence_.substr(sequence_.starts_with(kPasteStart) ? kPasteStart.size() : 1);
      sequence_.clear();
      state_ = State::Paste;
      return feed(rest);
    }
    case State::PasteCharacter:
      sequence_.clear();
      state_ = State::Paste;
      return;
    case State::LinuxKey:
    case State::X10Mouse:
    case State::Character:
    case State::Ground:
    case State::String:
    case State::StringEscape:
    case State::Paste:
      break;
  }
  complete(sequence_.size());
}
