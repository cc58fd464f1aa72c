#include "host/terminal_keys.h"

#include <array>

#include "host/terminal_cp437.h"
#include "pc/bios_data.h"
#include "pc/key_map.h"

namespace {

constexpr char kEsc = 0x1B;

// What one step of decoding found: `used` bytes make up `press` (or nothing
// the PC has a key for); `used` 0 means the bytes so far are not complete.
struct Step {
  size_t used = 0;
  std::optional<KeyPress> press;
};

constexpr Step kNeedMore{};

KeyPress Key(uint8_t scan_code, uint8_t shifts = 0) { return {scan_code, shifts, 0}; }

// Final bytes of the cursor-key forms (CSI 1;m X and SS3 X).
struct FinalKey {
  char final;
  uint8_t scan;
};
constexpr std::array<FinalKey, 11> kFinalKeys = {{
    {'A', scan::Up}, {'B', scan::Down}, {'C', scan::Right}, {'D', scan::Left},
    {'H', scan::Home}, {'F', scan::End}, {'E', scan::Keypad5},
    {'P', scan::F1}, {'Q', scan::F2}, {'R', scan::F3}, {'S', scan::F4},
}};

// First parameter of the CSI n ~ forms.
struct TildeKey {
  int number;
  uint8_t scan;
};
constexpr std::array<TildeKey, 20> kTildeKeys = {{
    {1, scan::Home}, {2, scan::Ins}, {3, scan::Del}, {4, scan::End}, {5, scan::PgUp},
    {6, scan::PgDn}, {7, scan::Home}, {8, scan::End}, {11, scan::F1}, {12, scan::F2},
    {13, scan::F3}, {14, scan::F4}, {15, scan::F5}, {17, scan::F6}, {18, scan::F7},
    {19, scan::F8}, {20, scan::F9}, {21, scan::F10}, {23, scan::F11}, {24, scan::F12},
}};

std::optional<uint8_t> FinalScan(char final) {
  for (const FinalKey& k : kFinalKeys)
    if (k.final == final) return k.scan;
  return std::nullopt;
}

std::optional<uint8_t> TildeScan(int number) {
  for (const TildeKey& k : kTildeKeys)
    if (k.number == number) return k.scan;
  return std::nullopt;
}

std::optional<KeyPress> WithShifts(std::optional<KeyPress> press, uint8_t shifts) {
  if (press) press->shifts |= shifts;
  return press;
}

// A key named by its character code, as the CSI u form reports it.
std::optional<KeyPress> CodePointPress(int code) {
  switch (code) {
    case 9: return Key(scan::Tab);
    case 13: return Key(scan::Enter);
    case 27: return Key(scan::Esc);
    case 127: return Key(scan::Backspace);
    default: break;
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
  if (auto s = TildeScan(number)) return Key(*s, shifts);
  return std::nullopt;
}

std::optional<KeyPress> CsiPress(std::string_view params_text, char final) {
  std::vector<int> p = Parameters(params_text);
  switch (final) {
    case '~': return TildePress(p[0], ModifierShifts(Modifier(p)));
    case '$': return TildePress(p[0], bda::kLeftShift);  // rxvt's Shift, Ctrl, Ctrl-Shift forms
    case '^': return TildePress(p[0], bda::kCtrl);
    case '@': return TildePress(p[0], bda::kCtrl | bda::kLeftShift);
    case 'Z': return Key(scan::Tab, bda::kLeftShift);
    case 'u': return WithShifts(CodePointPress(p[0]), ModifierShifts(Modifier(p)));
    default: break;
  }
  if (auto s = FinalScan(final)) return Key(*s, ModifierShifts(Modifier(p)));
  return std::nullopt;
}

// ESC [ ... : parameters, then one final byte. Private forms (mouse reports,
// answers to queries) are taken whole and dropped.
Step DecodeCsi(std::string_view buf, bool final) {
  if (buf.size() >= 3 && buf[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (buf.size() < 4) return final ? Step{3, std::nullopt} : kNeedMore;
    char c = buf[3];
    if (c >= 'A' && c <= 'E') return {4, Key(uint8_t(scan::F1 + (c - 'A')))};
    return {4, std::nullopt};
  }
  for (size_t i = 2; i < buf.size(); ++i) {
    unsigned char c = uint8_t(buf[i]);
    bool parameter = c >= 0x30 && c <= 0x3F;
    if (parameter) continue;
    if (c == '$' && i > 2) return {i + 1, CsiPress(buf.substr(2, i - 2), '$')};
    if (c >= 0x20 && c <= 0x2F) continue;  // intermediate bytes
    if (c >= 0x40 && c <= 0x7E) {
      std::string_view params = buf.substr(2, i - 2);
      bool private_form = !params.empty() && params[0] >= '<' && params[0] <= '?';
      return {i + 1, private_form ? std::nullopt : CsiPress(params, char(c))};
    }
    return {i, std::nullopt};  // not a sequence after all: drop what came
  }
  if (!final) return kNeedMore;
  if (buf.size() == 2) return {2, WithShifts(press_for_char('['), bda::kAlt)};
  return {buf.size(), std::nullopt};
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
    return {buf.size(), std::nullopt};
  }
  char c = buf[i];
  uint8_t shifts = ModifierShifts(modifier ? modifier : 1);
  if (c == 'M') return {i + 1, Key(scan::Enter, shifts)};
  if (c >= 'a' && c <= 'd') {
    constexpr uint8_t kArrows[] = {scan::Up, scan::Down, scan::Right, scan::Left};
    return {i + 1, Key(kArrows[c - 'a'], bda::kCtrl)};
  }
  if (auto s = FinalScan(c)) return {i + 1, Key(*s, shifts)};
  return {i + 1, std::nullopt};
}

// A typed character in UTF-8: the PC character with that glyph, composed.
Step DecodeUtf8(std::string_view buf, bool final) {
  uint8_t lead = uint8_t(buf[0]);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) return {1, std::nullopt};  // a stray continuation byte
  if (buf.size() < length) return final ? Step{buf.size(), std::nullopt} : kNeedMore;
  char32_t cp = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    if ((uint8_t(buf[i]) & 0xC0) != 0x80) return {i, std::nullopt};
    cp = cp << 6 | (uint8_t(buf[i]) & 0x3F);
  }
  auto code = UnicodeToCp437(cp);
  if (!code) return {length, std::nullopt};
  return {length, press_for_char(*code)};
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
    } else if (k.bytes.size() > buf.size() && std::string_view(k.bytes).substr(0, buf.size()) == buf) {
      longer_possible = true;
    }
  }
  if (longer_possible && !final) return kNeedMore;
  if (best) return Step{best->bytes.size(), best->press};
  return std::nullopt;
}

Step DecodeEscape(std::string_view buf, bool final) {
  if (buf.size() == 1) return final ? Step{1, Key(scan::Esc)} : kNeedMore;
  char c = buf[1];
  if (c == '[') return DecodeCsi(buf, final);
  if (c == 'O') return DecodeSs3(buf, final);
  if (c == kEsc) return {1, Key(scan::Esc)};
  if (c >= '1' && c <= '9') return {2, function_key(c - '0')};
  if (c == '0') return {2, function_key(10)};
  return {2, WithShifts(PlainBytePress(uint8_t(c)), bda::kAlt)};  // Alt as an Esc prefix
}

Step DecodeOne(const KeyTable& table, std::string_view buf, bool final) {
  if (auto step = DecodeFromTable(table, buf, final)) return *step;
  if (buf[0] == kEsc) return DecodeEscape(buf, final);
  if (uint8_t(buf[0]) >= 0x80) return DecodeUtf8(buf, final);
  return {1, PlainBytePress(uint8_t(buf[0]))};
}

}  // namespace

KeyPress CtrlBreakPress() { return Key(scan::ScrollLock, bda::kCtrl); }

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
    case 0x00: return Key(0x03, bda::kCtrl);  // Ctrl-2 (Ctrl-@, Ctrl-Space)
    case 0x08: return Key(scan::Backspace, bda::kCtrl);
    case 0x7F: return Key(scan::Backspace);
    case kCtrlBreakByte: return CtrlBreakPress();
    default: break;
  }
  if (byte >= 0x80) return std::nullopt;
  return press_for_char(byte);
}

void KeyDecoder::add(std::string_view bytes, uint64_t now_ms) {
  if (bytes.empty()) return;
  // A lone Esc that has stood longer than a sequence takes: a digit now
  // makes it a function key, anything else follows the Esc key.
  if (pending_.size() == 1 && pending_[0] == kEsc && now_ms - last_ms_ >= uint64_t(sequence_gap_ms)) {
    pending_.clear();
    char c = bytes[0];
    if (c >= '0' && c <= '9') {
      emit_(function_key(c == '0' ? 10 : c - '0'));
      bytes.remove_prefix(1);
    } else {
      emit_(Key(scan::Esc));
    }
  }
  pending_.append(bytes);
  last_ms_ = now_ms;
  decode(false);
}

void KeyDecoder::timeout(uint64_t now_ms) {
  if (pending_.empty()) return;
  uint64_t waited = now_ms - last_ms_;
  bool lone_esc = pending_.size() == 1 && pending_[0] == kEsc;
  if (waited < uint64_t(lone_esc ? function_window_ms : sequence_gap_ms)) return;
  decode(true);
}

std::optional<uint64_t> KeyDecoder::deadline_ms() const {
  if (pending_.empty()) return std::nullopt;
  bool lone_esc = pending_.size() == 1 && pending_[0] == kEsc;
  return last_ms_ + uint64_t(lone_esc ? function_window_ms : sequence_gap_ms);
}

void KeyDecoder::decode(bool final) {
  while (!pending_.empty()) {
    Step step = DecodeOne(table_, pending_, final);
    if (step.used == 0) return;
    pending_.erase(0, step.used);
    if (step.press) emit_(*step.press);
  }
}
