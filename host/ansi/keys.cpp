#include "host/ansi/keys.h"

#include <array>

#include "host/runtime/cp437.h"
#include "host/runtime/devices.h"
#include "pc/bios_data.h"
#include "pc/key_map.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

// What one step of decoding found: `used` bytes make up `press`, `mouse`
// (or nothing the PC has a key for), and may open a paste or a string the
// terminal sends; `used` 0 means the bytes so far are not complete.
enum class Opens { Nothing, String, Paste };
struct Step {
  Step() = default;
  Step(size_t n, std::optional<KeyPress> p = std::nullopt,
       std::optional<MouseButton> m = std::nullopt, Opens o = Opens::Nothing)
      : used(n), press(p), mouse(m), opens(o) {}
  size_t used = 0;
  std::optional<KeyPress> press;
  std::optional<MouseButton> mouse;
  Opens opens = Opens::Nothing;
};

const Step kNeedMore{};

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
Step X10Mouse(std::string_view buf, bool final) {
  if (buf.size() < 6) return final ? Step{buf.size(), {}, {}, Opens::Nothing} : kNeedMore;
  int b = uint8_t(buf[3]) - 32;
  MouseButton m{b & ~(4 | 8 | 16 | 32), uint8_t(buf[5]) - 32, uint8_t(buf[4]) - 32, (b & 3) != 3,
                (b & 32) != 0};
  return {6, std::nullopt, m, Opens::Nothing};
}

Step CsiFinal(std::string_view buf, size_t i) {
  std::string_view params = buf.substr(2, i - 2);
  char final = buf[i];
  if (buf.substr(0, i + 1) == kPasteStart) return {i + 1, {}, {}, Opens::Paste};
  if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm'))
    return {i + 1, std::nullopt, SgrMouse(params.substr(1), final), Opens::Nothing};
  bool private_form = !params.empty() && params[0] >= '<' && params[0] <= '?';
  return {i + 1, private_form ? std::nullopt : CsiPress(params, final)};
}

// ESC [ ... : parameters, then one final byte. Private forms (answers to
// queries) are taken whole and dropped.
Step DecodeCsi(std::string_view buf, bool final) {
  if (buf.size() >= 3 && buf[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (buf.size() < 4) return final ? Step{3} : kNeedMore;
    char c = buf[3];
    if (c >= 'A' && c <= 'E') return {4, Key(uint8_t(scan::F1 + (c - 'A')))};
    return {4};
  }
  if (buf.size() >= 3 && buf[2] == 'M') return X10Mouse(buf, final);
  bool private_form = buf.size() >= 3 && buf[2] >= '<' && buf[2] <= '?';
  for (size_t i = 2; i < buf.size(); ++i) {
    unsigned char c = uint8_t(buf[i]);
    bool parameter = c >= 0x30 && c <= 0x3F;
    if (parameter) continue;
    if (c == '$' && i > 2 && !private_form) return {i + 1, CsiPress(buf.substr(2, i - 2), '$')};
    if (c >= 0x20 && c <= 0x2F) continue;  // intermediate bytes
    if (c >= 0x40 && c <= 0x7E) return CsiFinal(buf, i);
    return {i};  // not a sequence after all: drop what came
  }
  if (!final) return kNeedMore;
  if (buf.size() == 2) return {2, WithShifts(press_for_char('['), bda::kAlt)};
  return {buf.size()};
}

// ESC O [modifier] X: cursor keys and F1..F4 in application mode; the
// lower-case a..d forms are Ctrl with the arrows.
Step DecodeSs3(std::string_view buf, bool final) {
  size_t i = 2;
  int modifier = 0;
  while (i < buf.size() && buf[i] >= '0' && buf[i] <= '9') modifier = WithDigit(modifier, buf[i++]);
  if (i >= buf.size()) {
    if (!final) return kNeedMore;
    if (buf.size() == 2) return {2, WithShifts(press_for_char('O'), bda::kAlt)};
    return {buf.size()};
  }
  char c = buf[i];
  uint8_t shifts = ModifierShifts(modifier ? modifier : 1);
  if (c == 'M') return {i + 1, Key(scan::Enter, shifts)};
  if (c >= 'a' && c <= 'd') {
    constexpr uint8_t kArrows[] = {scan::Up, scan::Down, scan::Right, scan::Left};
    return {i + 1, Key(kArrows[c - 'a'], bda::kCtrl)};
  }
  if (const FinalKey* k = FindFinal(c); k && k->shifts == 0) return {i + 1, Key(k->scan, shifts)};
  return {i + 1};
}

// A typed character beyond ASCII, in the terminal's character set: the PC
// character with that glyph, composed.
Step DecodeCharacter(const CharacterDecoder& characters, std::string_view buf, bool final) {
  constexpr size_t kLongestCharacter = 16;
  CharacterStep c = characters(buf);
  if (c.used == 0) {
    if (final) return {buf.size()};
    return buf.size() >= kLongestCharacter ? Step{1} : kNeedMore;
  }
  std::optional<uint8_t> code;
  if (c.code_point) code = UnicodeToCp437(*c.code_point);
  if (!code) return {c.used};
  return {c.used, press_for_char(*code)};
}

// The terminal database's own sequences: the longest one that starts the
// bytes, unless the bytes could still grow into a longer one.
std::optional<Step> DecodeFromTable(const KeyTable& table, std::string_view buf, bool final) {
  const KeySequence* best = nullptr;
  bool longer_possible = false;
  for (const KeySequence& k : table) {
    if (k.bytes.empty()) continue;
    if (buf.size() >= k.bytes.size() && buf.substr(0, k.bytes.size()) == k.bytes) {
      if (!best || k.bytes.size() > best->bytes.size()) best = &k;
    } else if (k.bytes.size() > buf.size() &&
               std::string_view(k.bytes).substr(0, buf.size()) == buf) {
      longer_possible = true;
    }
  }
  if (longer_possible && !final) return kNeedMore;
  if (best) return Step{best->bytes.size(), best->press};
  return std::nullopt;
}

// ESC ] (OSC), ESC P (DCS), ESC X, ESC ^, ESC _: strings the terminal
// sends as answers; ended by BEL or ESC \.
bool StartsString(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

struct Decoding {
  const KeyTable& table;
  const CharacterDecoder& characters;
  bool esc_digit_is_function_key = false;
};

Step DecodeOne(const Decoding& d, std::string_view buf, bool final);

// ESC ESC [ ... and ESC ESC O ...: rxvt's Alt with a cursor or function
// key, Alt as an Esc prefix.
Step DecodeAltSequence(const Decoding& d, std::string_view buf, bool final) {
  if (buf.size() == 2) return final ? Step{1, Key(scan::Esc)} : kNeedMore;
  if (buf[2] != '[' && buf[2] != 'O') return {1, Key(scan::Esc)};
  Step inner = DecodeOne(d, buf.substr(1), final);
  if (inner.used == 0) return kNeedMore;
  if (!inner.press || inner.opens != Opens::Nothing) return {1, Key(scan::Esc)};
  return {inner.used + 1, WithShifts(inner.press, bda::kAlt)};
}

// Esc 1 .. Esc 9, Esc 0: F1 .. F10.
KeyPress DigitFunctionKey(char digit) { return function_key(digit == '0' ? 10 : digit - '0'); }

Step DecodeEscape(const Decoding& d, std::string_view buf, bool final) {
  if (buf.size() == 1) return final ? Step{1, Key(scan::Esc)} : kNeedMore;
  char c = buf[1];
  if (c == '[') return DecodeCsi(buf, final);
  if (c == 'O') return DecodeSs3(buf, final);
  if (c == kEsc) return DecodeAltSequence(d, buf, final);
  std::optional<KeyPress> alt = WithShifts(PlainBytePress(uint8_t(c)), bda::kAlt);
  if (StartsString(c)) {
    // Alone, it is Alt with the key; with more behind it in the same burst,
    // a string from the terminal.
    if (buf.size() == 2) return final ? Step{2, alt} : kNeedMore;
    return {2, {}, {}, Opens::String};
  }
  if (d.esc_digit_is_function_key && c >= '0' && c <= '9') return {2, DigitFunctionKey(c)};
  return {2, alt};  // Alt as an Esc prefix; Esc and a digit at once are Alt-digit
}

Step DecodeOne(const Decoding& d, std::string_view buf, bool final) {
  if (auto step = DecodeFromTable(d.table, buf, final)) return *step;
  if (buf[0] == kEsc) return DecodeEscape(d, buf, final);
  if (uint8_t(buf[0]) >= 0x80) return DecodeCharacter(d.characters, buf, final);
  return {1, PlainBytePress(uint8_t(buf[0]))};
}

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

void KeyDecoder::add(std::string_view bytes, uint64_t now_ms) {
  if (bytes.empty()) return;
  uint64_t waited = now_ms - last_ms_;
  if (mode_ == Mode::String && waited >= uint64_t(sequence_gap_ms)) {
    mode_ = Mode::Keys;  // the terminal never ended it
    pending_.clear();
  }
  if (mode_ == Mode::Paste && waited >= uint64_t(paste_silence_ms)) mode_ = Mode::Keys;
  // A lone Esc that has stood longer than a sequence takes: a digit now
  // makes it a function key, anything else follows the Esc key.
  if (mode_ == Mode::Keys && pending_.size() == 1 && pending_[0] == kEsc &&
      waited >= uint64_t(sequence_gap_ms)) {
    pending_.clear();
    char c = bytes[0];
    if (c >= '0' && c <= '9') {
      emit_key(DigitFunctionKey(c));
      bytes.remove_prefix(1);
    } else {
      emit_key(Key(scan::Esc));
    }
  }
  pending_.append(bytes);
  last_ms_ = now_ms;
  decode(false);
}

void KeyDecoder::timeout(uint64_t now_ms) {
  uint64_t waited = now_ms - last_ms_;
  switch (mode_) {
    case Mode::Paste:
      if (!pending_.empty() && waited >= uint64_t(sequence_gap_ms)) decode(true);
      if (mode_ == Mode::Paste && waited >= uint64_t(paste_silence_ms)) {
        mode_ = Mode::Keys;
        decode(true);
      }
      return;
    case Mode::String:
      if (waited >= uint64_t(sequence_gap_ms)) decode(true);
      return;
    case Mode::Keys:
      break;
  }
  if (pending_.empty()) return;
  bool lone_esc = pending_.size() == 1 && pending_[0] == kEsc;
  if (waited < uint64_t(lone_esc ? function_window_ms : sequence_gap_ms)) return;
  decode(true);
}

std::optional<uint64_t> KeyDecoder::deadline_ms() const {
  switch (mode_) {
    case Mode::Paste:
      return last_ms_ + uint64_t(pending_.empty() ? paste_silence_ms : sequence_gap_ms);
    case Mode::String:
      return last_ms_ + uint64_t(sequence_gap_ms);
    case Mode::Keys:
      break;
  }
  if (pending_.empty()) return std::nullopt;
  bool lone_esc = pending_.size() == 1 && pending_[0] == kEsc;
  return last_ms_ + uint64_t(lone_esc ? function_window_ms : sequence_gap_ms);
}

void KeyDecoder::drop_pending() {
  pending_.clear();
  if (mode_ == Mode::String) mode_ = Mode::Keys;
}

// Inside a string: everything up to its end is dropped. True when the
// string has ended.
bool KeyDecoder::decode_string(bool final) {
  for (size_t i = 0; i < pending_.size(); ++i) {
    if (pending_[i] == '\a') {
      pending_.erase(0, i + 1);
      mode_ = Mode::Keys;
      return true;
    }
    if (pending_[i] != kEsc) continue;
    if (i + 1 == pending_.size() && !final) {  // ESC \ may be on its way
      pending_.erase(0, i);
      return false;
    }
    // ESC \ ends the string; any other Esc ends it and starts a sequence.
    bool st = i + 1 < pending_.size() && pending_[i + 1] == '\\';
    pending_.erase(0, st ? i + 2 : i + 1 == pending_.size() ? i + 1 : i);
    mode_ = Mode::Keys;
    return true;
  }
  pending_.clear();
  if (final) mode_ = Mode::Keys;
  return final;
}

// Inside a paste: the text typed key by key; every line end (CR LF, CR or
// LF) is Enter, a tab is Tab, other control codes are dropped. True when
// the paste has ended.
bool KeyDecoder::decode_paste(bool final) {
  while (!pending_.empty()) {
    uint8_t b = uint8_t(pending_[0]);
    if (b == kEsc) {
      if (pending_.starts_with(kPasteEnd)) {
        pending_.erase(0, kPasteEnd.size());
        mode_ = Mode::Keys;
        paste_after_cr_ = false;
        return true;
      }
      bool could_be_mark = kPasteEnd.starts_with(pending_) || kPasteStart.starts_with(pending_);
      if (could_be_mark && !final) return false;
      // A start mark inside the paste is dropped; any other Esc as well.
      pending_.erase(0, pending_.starts_with(kPasteStart) ? kPasteStart.size() : 1);
      continue;
    }
    bool after_cr = paste_after_cr_;
    paste_after_cr_ = b == '\r';
    if (b >= 0x80) {
      Step step = DecodeCharacter(characters_, pending_, final);
      if (step.used == 0) return false;
      pending_.erase(0, step.used);
      if (step.press) emit_key(*step.press, true);
      continue;
    }
    pending_.erase(0, 1);
    if (b == '\r' || (b == '\n' && !after_cr))
      emit_key(Key(scan::Enter), true);
    else if (b == '\t')
      emit_key(Key(scan::Tab), true);
    else if (b >= 0x20 && b < 0x7F)
      emit_key(press_for_char(b), true);
  }
  return false;
}

void KeyDecoder::decode(bool final) {
  for (;;) {
    if (mode_ == Mode::String && !decode_string(final)) return;
    if (mode_ == Mode::Paste && !decode_paste(final)) return;
    if (mode_ != Mode::Keys) continue;
    if (pending_.empty()) return;
    Step step = DecodeOne(Decoding{table_, characters_, esc_digit_together_is_function_key},
                          pending_, final);
    if (step.used == 0) return;
    pending_.erase(0, step.used);
    if (step.press) emit_key(*step.press);
    if (step.mouse) emit_(TerminalInput{{}, false, step.mouse});
    if (step.opens == Opens::String) mode_ = Mode::String;
    if (step.opens == Opens::Paste) {
      mode_ = Mode::Paste;
      paste_after_cr_ = false;
    }
  }
}
