// The terminal key decoder under random input: bytes in random chunks at
// random times, with and without a terminal database table.
//
// The input's front is the bytes the terminal sends; its back decides the
// table, the delays, the chunks and the times (FuzzedDataProvider takes
// numbers from the end).
//
// What must hold:
// - every key handed out is a key of the PC keyboard (one the keyboard BIOS
//   has a keystroke for when pressed alone, or Break with Ctrl held) with
//   only Shift, Ctrl and Alt held, or a character composed on the keypad;
// - no more keys come out than bytes went in, and once enough time has
//   passed nothing is left waiting;
// - chunks that follow each other without a pause read as the whole input
//   sent at once;
// - printable ASCII typed one byte at a time, each left to time out, reads as
//   exactly those characters; a PC character above 7Fh typed as its UTF-8
//   glyph reads as that character;
// - every sequence of the table, sent alone, reads as its key;
// - printable ASCII inside the marks of a bracketed paste, sent at once or
//   in chunks, reads as exactly those characters, all marked as pasted;
// - a mouse report carries no key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/ansi/keys.h"
#include "host/ansi/profile.h"
#include "pc/bios_data.h"
#include "pc/character_set.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr uint64_t kLongAfterMs = 100'000;  // beyond every delay the decoder has

struct Decoding {
  explicit Decoding(KeyTable table)
      : decoder(std::move(table), [this](const TerminalInput& in) { Take(in); }) {}
  void Take(const TerminalInput& in) {
    FuzzCheck(!in.mouse || in.press == KeyPress{}, "a mouse report carries no key");
    if (in.mouse) {
      ++mice;
      return;
    }
    keys.push_back(in.press);
    pasted.push_back(in.pasted);
  }
  std::vector<KeyPress> keys;
  std::vector<bool> pasted;
  size_t mice = 0;
  KeyDecoder decoder;
};

bool KnownKey(const KeyPress& k) {
  constexpr uint8_t kHeld = bda::kLeftShift | bda::kCtrl | bda::kAlt;
  if (k.shifts & ~kHeld) return false;
  if (k.scan == 0) return k.character != 0 && k.shifts == 0;
  if (k.character != 0) return false;
  if (k.scan == scan::ScrollLock) return k.shifts & bda::kCtrl;  // Ctrl-Break
  return translate_key(KeyPress{k.scan, 0, 0}).has_value();
}

// A table as a terminal database gives one: sequences, mostly starting with
// Esc, for the keys the capability names stand for.
KeyTable TableFrom(FuzzedDataProvider& in) {
  static const std::vector<std::string> kNames = KeyCapabilityNames();
  KeyTable table;
  int entries = in.ConsumeIntegralInRange(0, 6);
  bool linux_console = in.ConsumeBool();
  for (int e = 0; e < entries; ++e) {
    const std::string& name = kNames[in.ConsumeIntegralInRange<size_t>(0, kNames.size() - 1)];
    auto press = KeyForCapability(name, linux_console);
    if (!press) continue;
    std::string bytes;
    if (in.ConsumeBool()) bytes += '\x1b';
    int more = in.ConsumeIntegralInRange(0, 5);
    for (int i = 0; i < more; ++i) bytes += char(in.ConsumeIntegral<uint8_t>());
    if (!bytes.empty()) table.push_back({bytes, *press});
  }
  return table;
}

void CheckKeys(const std::vector<KeyPress>& keys, size_t bytes_in, size_t mice = 0) {
  for (const KeyPress& k : keys) {
    if (!KnownKey(k))
      std::fprintf(stderr, "key: scan %02X shifts %02X character %02X\n", k.scan, k.shifts,
                   k.character);
    FuzzCheck(KnownKey(k), "a key of the PC keyboard");
  }
  FuzzCheck(keys.size() + mice <= bytes_in, "no more keys than bytes");
}

std::vector<KeyPress> AllAtOnce(const KeyTable& table, const std::string& bytes,
                                size_t* mice = nullptr) {
  Decoding d(table);
  d.decoder.add(bytes, 1000);
  d.decoder.timeout(1000 + kLongAfterMs);
  FuzzCheck(!d.decoder.deadline_ms(), "nothing left waiting");
  if (mice) *mice = d.mice;
  return d.keys;
}

// The bytes in random chunks at random times, with timeouts between, Esc and
// a digit at once read either way.
void RandomTimes(FuzzedDataProvider& in, const KeyTable& table, const std::string& bytes) {
  Decoding d(table);
  d.decoder.sequence_gap_ms = in.ConsumeIntegralInRange(0, 1000);
  d.decoder.function_window_ms = in.ConsumeIntegralInRange(0, 2000);
  d.decoder.esc_digit_together_is_function_key = in.ConsumeBool();
  uint64_t now = 1000;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t chunk = in.ConsumeIntegralInRange<size_t>(1, 16);
    d.decoder.add(std::string_view(bytes).substr(at, chunk), now);
    at += chunk;
    now += in.ConsumeIntegralInRange(0, 700);
    if (in.ConsumeBool()) d.decoder.timeout(now);
    if (auto deadline = d.decoder.deadline_ms(); deadline && in.ConsumeBool()) {
      now = std::max(now, *deadline);
      d.decoder.timeout(now);
    }
  }
  d.decoder.timeout(now + kLongAfterMs);
  FuzzCheck(!d.decoder.deadline_ms(), "nothing left waiting after random times");
  CheckKeys(d.keys, bytes.size(), d.mice);
}

// The same chunks with no pause between them read as all at once.
void WithoutPauses(FuzzedDataProvider& in, const KeyTable& table, const std::string& bytes,
                   const std::vector<KeyPress>& at_once) {
  Decoding d(table);
  size_t at = 0;
  uint64_t now = 1000;
  while (at < bytes.size()) {
    size_t chunk = in.ConsumeIntegralInRange<size_t>(1, 8);
    d.decoder.add(std::string_view(bytes).substr(at, chunk), now);
    at += chunk;
    now += in.ConsumeIntegralInRange<uint64_t>(0, uint64_t(d.decoder.sequence_gap_ms) - 1);
    d.decoder.timeout(now);  // too early to change anything
  }
  d.decoder.timeout(now + kLongAfterMs);
  FuzzCheck(d.keys == at_once, "chunks without pauses read as the bytes sent at once");
}

// A table whose sequences all start with a control byte or one above 7Fh,
// as terminal databases describe keys: printable text never starts one.
KeyTable WithoutPrintableStarts(const KeyTable& table) {
  KeyTable out;
  for (const KeySequence& k : table) {
    uint8_t first = uint8_t(k.bytes[0]);
    if (first < 0x20 || first > 0x7E) out.push_back(k);
  }
  return out;
}

void TypedByHand(const KeyTable& table, const std::string& bytes) {
  Decoding d(WithoutPrintableStarts(table));
  std::string typed;
  uint64_t now = 1000;
  for (size_t i = 0; i < bytes.size() && i < 64; ++i) {
    char c = char(0x20 + uint8_t(bytes[i]) % 95);
    typed += c;
    d.decoder.add(std::string_view(&c, 1), now);
    now += kLongAfterMs;
    d.decoder.timeout(now);
  }
  FuzzCheck(d.keys.size() == typed.size(), "one key per character typed by hand");
  for (size_t i = 0; i < d.keys.size(); ++i) {
    auto word = translate_key(d.keys[i]);
    FuzzCheck(word && uint8_t(*word) == uint8_t(typed[i]), "the character typed by hand");
  }
}

void PastedText(FuzzedDataProvider& in, const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < 128; ++i) text += char(0x20 + uint8_t(bytes[i]) % 95);
  std::string paste = "\x1b[200~" + text + "\x1b[201~";
  Decoding d({});  // a table sequence could start like the marks
  uint64_t now = 1000;
  for (size_t at = 0; at < paste.size();) {
    size_t chunk = in.ConsumeIntegralInRange<size_t>(1, 32);
    d.decoder.add(std::string_view(paste).substr(at, chunk), now);
    at += chunk;
    now += in.ConsumeIntegralInRange(0, 20);
  }
  d.decoder.timeout(now + kLongAfterMs);
  FuzzCheck(d.keys.size() == text.size(), "one key per pasted character");
  for (size_t i = 0; i < d.keys.size(); ++i) {
    auto word = translate_key(d.keys[i]);
    FuzzCheck(word && uint8_t(*word) == uint8_t(text[i]), "the pasted character");
    FuzzCheck(d.pasted[i], "marked as pasted");
  }
}

void GlyphsTyped(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size() && i < 16; ++i) {
    uint8_t code = uint8_t(0x80 | uint8_t(bytes[i]));
    if (unicode_to_cp437(cp437_to_unicode(code)) != code) continue;  // shared glyph
    std::string utf8;
    append_utf8(utf8, code);
    FuzzCheck(AllAtOnce({}, utf8) == std::vector<KeyPress>{press_for_char(code)},
              "a glyph reads as its character");
  }
}

void TableSequencesAlone(const KeyTable& table) {
  for (const KeySequence& k : table) {
    const KeySequence* first = &k;
    for (const KeySequence& e : table)
      if (e.bytes == k.bytes) {
        first = &e;
        break;
      }
    std::vector<KeyPress> keys = AllAtOnce(table, k.bytes);
    FuzzCheck(keys == std::vector<KeyPress>{first->press}, "a table sequence reads as its key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  KeyTable table = in.ConsumeBool() ? TableFrom(in) : KeyTable{};
  size_t count = in.ConsumeIntegralInRange<size_t>(0, 256);
  std::string bytes = in.ConsumeBytesAsString(count);

  size_t mice = 0;
  std::vector<KeyPress> at_once = AllAtOnce(table, bytes, &mice);
  CheckKeys(at_once, bytes.size(), mice);
  WithoutPauses(in, table, bytes, at_once);
  RandomTimes(in, table, bytes);
  TypedByHand(table, bytes);
  PastedText(in, bytes);
  GlyphsTyped(bytes);
  TableSequencesAlone(table);
  return 0;
}
