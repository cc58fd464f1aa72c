// The terminal key decoder: what the terminal sends in, PC key presses out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal_caps.h"
#include "host/terminal_keys.h"
#include "pc/bios_data.h"
#include "pc/keyboard.h"

namespace {

constexpr uint8_t S = bda::kLeftShift, C = bda::kCtrl, A = bda::kAlt;

KeyPress K(uint8_t scan_code, uint8_t shifts = 0) { return {scan_code, shifts, 0}; }
KeyPress Composed(uint8_t character) { return {0, 0, character}; }

// A decoder with a log of what it hands out.
struct Decoding {
  explicit Decoding(KeyTable table = {})
      : decoder(std::move(table), [this](const KeyPress& k) { keys.push_back(k); }) {}
  std::vector<KeyPress> keys;
  KeyDecoder decoder;
};

// One read of the whole sequence, then enough time for any timeout.
std::vector<KeyPress> Decode(const std::string& bytes, KeyTable table = {}) {
  Decoding d(std::move(table));
  d.decoder.add(bytes, 1000);
  d.decoder.timeout(1000 + 10'000);
  return d.keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<KeyPress> keys;
};

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1B) out += "ESC";
    else if (c < 0x20 || c >= 0x7F) out += "\\x" + std::to_string(c);
    else out += char(c);
  }
  return out;
}

const std::vector<Case> kCases = {
    // Characters and control keys as raw mode passes them.
    {"letter", "a", {K(scan::A)}},
    {"capital", "A", {K(scan::A, S)}},
    {"digit", "7", {K(0x08)}},
    {"enter", "\r", {K(scan::Enter)}},
    {"tab", "\t", {K(scan::Tab)}},
    {"backspace", "\x7f", {K(scan::Backspace)}},
    {"ctrl-backspace", "\x08", {K(scan::Backspace, C)}},
    {"ctrl-c", "\x03", {K(scan::C, C)}},
    {"ctrl-q", "\x11", {K(scan::Q, C)}},
    {"ctrl-s", "\x13", {K(scan::S, C)}},
    {"ctrl-z", "\x1a", {K(scan::Z, C)}},
    {"ctrl-backslash is ctrl-break", "\x1c", {K(scan::ScrollLock, C)}},
    {"several in one read", "ab\x1b[Bc", {K(scan::A), K(scan::B), K(scan::Down), K(scan::C)}},
    // Cursor and editing keys, in normal and application mode.
    {"up", "\x1b[A", {K(scan::Up)}},
    {"up, application mode", "\x1bOA", {K(scan::Up)}},
    {"home", "\x1b[H", {K(scan::Home)}},
    {"home, vt form", "\x1b[1~", {K(scan::Home)}},
    {"end, vt form", "\x1b[4~", {K(scan::End)}},
    {"ins", "\x1b[2~", {K(scan::Ins)}},
    {"del", "\x1b[3~", {K(scan::Del)}},
    {"pgdn", "\x1b[6~", {K(scan::PgDn)}},
    {"ctrl-left", "\x1b[1;5D", {K(scan::Left, C)}},
    {"ctrl-right", "\x1b[1;5C", {K(scan::Right, C)}},
    {"ctrl-shift-right", "\x1b[1;6C", {K(scan::Right, C | S)}},
    {"alt-up", "\x1b[1;3A", {K(scan::Up, A)}},
    {"ctrl-end", "\x1b[1;5F", {K(scan::End, C)}},
    {"ctrl-del", "\x1b[3;5~", {K(scan::Del, C)}},
    {"ctrl-pgup", "\x1b[5;5~", {K(scan::PgUp, C)}},
    {"ctrl-left, rxvt", "\x1bOd", {K(scan::Left, C)}},
    {"shift-ins, rxvt", "\x1b[2$", {K(scan::Ins, S)}},
    {"shift-tab", "\x1b[Z", {K(scan::Tab, S)}},
    // Function keys.
    {"f1", "\x1bOP", {K(scan::F1)}},
    {"f4", "\x1bOS", {K(scan::F4)}},
    {"f5", "\x1b[15~", {K(scan::F5)}},
    {"f10", "\x1b[21~", {K(scan::F10)}},
    {"f12", "\x1b[24~", {K(scan::F12)}},
    {"shift-f1", "\x1b[1;2P", {K(scan::F1, S)}},
    {"ctrl-f3", "\x1b[1;5R", {K(scan::F3, C)}},
    {"shift-f10", "\x1b[21;2~", {K(scan::F10, S)}},
    {"alt-f4", "\x1b[14;3~", {K(scan::F4, A)}},
    {"ctrl-shift-f5", "\x1b[15;6~", {K(scan::F5, C | S)}},
    {"f1, linux console", "\x1b[[A", {K(scan::F1)}},
    {"f5, linux console", "\x1b[[E", {K(scan::F5)}},
    // Esc with a digit is a function key; Esc with another key is Alt.
    {"esc 1", "\x1b" "1", {K(scan::F1)}},
    {"esc 9", "\x1b" "9", {K(scan::F9)}},
    {"esc 0", "\x1b" "0", {K(scan::F10)}},
    {"alt-x", "\x1bx", {K(scan::X, A)}},
    {"lone esc", "\x1b", {K(scan::Esc)}},
    {"esc esc", "\x1b\x1b", {K(scan::Esc), K(scan::Esc)}},
    // The CSI u form.
    {"ctrl-a, csi u", "\x1b[97;5u", {K(scan::A, C)}},
    {"shift-enter, csi u", "\x1b[13;2u", {K(scan::Enter, S)}},
    {"esc, csi u", "\x1b[27u", {K(scan::Esc)}},
    // Typed characters beyond ASCII, as the PC character with that glyph.
    {"e acute", "\xc3\xa9", {Composed(0x82)}},
    {"pound sign", "\xc2\xa3", {Composed(0x9C)}},
    {"light shade", "\xe2\x96\x91", {Composed(0xB0)}},
    {"no PC character", "\xe2\x82\xac" "a", {K(scan::A)}},
    // What the PC has no key for is dropped whole.
    {"mouse report", "\x1b[<0;12;5M" "a", {K(scan::A)}},
    {"unknown final", "\x1b[99z" "b", {K(scan::B)}},
};

TEST(TerminalKeyDecoder, TurnsTerminalInputIntoPcKeys) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.name << ": " << Printable(c.bytes);
  }
}

TEST(TerminalKeyDecoder, EverySplitOfASequenceGivesTheSameKeys) {
  for (const Case& c : kCases) {
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      Decoding d;
      d.decoder.add(c.bytes.substr(0, cut), 1000);
      d.decoder.timeout(1005);
      d.decoder.add(c.bytes.substr(cut), 1010);
      d.decoder.timeout(1000 + 10'000);
      EXPECT_EQ(d.keys, c.keys) << c.name << " split at " << cut << ": " << Printable(c.bytes);
    }
  }
}

TEST(TerminalKeyDecoder, LoneEscWaitsForADigitThenBecomesEsc) {
  Decoding d;
  d.decoder.add("\x1b", 1000);
  d.decoder.timeout(1030);  // past the sequence gap: still a candidate for Esc-digit
  EXPECT_TRUE(d.keys.empty());
  d.decoder.timeout(1000 + 499);
  EXPECT_TRUE(d.keys.empty());
  d.decoder.timeout(1000 + 500);
  EXPECT_EQ(d.keys, std::vector<KeyPress>{K(scan::Esc)});
  EXPECT_EQ(d.decoder.deadline_ms(), std::nullopt);
}

TEST(TerminalKeyDecoder, EscThenADigitTypedByHandIsAFunctionKey) {
  Decoding d;
  d.decoder.add("\x1b", 1000);
  d.decoder.timeout(1100);
  d.decoder.add("4", 1200);
  EXPECT_EQ(d.keys, std::vector<KeyPress>{K(scan::F4)});
}

TEST(TerminalKeyDecoder, EscThenALetterTypedByHandIsEscAndTheLetter) {
  Decoding d;
  d.decoder.add("\x1b", 1000);
  d.decoder.timeout(1100);
  d.decoder.add("y", 1200);
  EXPECT_EQ(d.keys, (std::vector<KeyPress>{K(scan::Esc), K(scan::Y)}));
}

TEST(TerminalKeyDecoder, UnfinishedSequenceEndsAtTheSequenceGap) {
  Decoding d;
  d.decoder.sequence_gap_ms = 25;
  d.decoder.add("\x1b[", 1000);
  d.decoder.timeout(1024);
  EXPECT_TRUE(d.keys.empty());
  EXPECT_EQ(d.decoder.deadline_ms(), std::optional<uint64_t>(1025));
  d.decoder.timeout(1025);
  EXPECT_EQ(d.keys, std::vector<KeyPress>{K(scan::LeftBracket, A)});  // Alt-[
}

TEST(TerminalKeyDecoder, DatabaseSequencesWinOverTheCommonForms) {
  // The Linux console sends ESC [ 23 ~ for Shift-F1, where xterm means F11.
  KeyTable linux_keys = {{"\x1b[23~", K(scan::F1, S)}, {"\x1b[34~", K(scan::F10, S)}};
  EXPECT_EQ(Decode("\x1b[23~", linux_keys), std::vector<KeyPress>{K(scan::F1, S)});
  EXPECT_EQ(Decode("\x1b[34~", linux_keys), std::vector<KeyPress>{K(scan::F10, S)});
  EXPECT_EQ(Decode("\x1b[23~"), std::vector<KeyPress>{K(scan::F11)});
}

TEST(TerminalKeyDecoder, KeysReachTheBiosAsThePcsKeystrokeWords) {
  struct WordCase {
    std::string bytes;
    uint16_t word;
  };
  const std::vector<WordCase> cases = {
      {"\x1b[1;2P", 0x5400},  // Shift-F1
      {"\x1b[1;5D", 0x7300},  // Ctrl-Left
      {"\x1b[1;5C", 0x7400},  // Ctrl-Right
      {"\x1b[1;5F", 0x7500},  // Ctrl-End
      {"\x1b[A", 0x4800},     // Up
      {"\x1b[3~", 0x5300},    // Del
      {"\x1b" "5", 0x3F00},   // F5 by Esc-digit
      {"\x7f", 0x0E08},       // Backspace
      {"\x03", 0x2E03},       // Ctrl-C, a character
      {"\r", 0x1C0D},         // Enter
  };
  for (const WordCase& c : cases) {
    std::vector<KeyPress> keys = Decode(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << Printable(c.bytes);
    EXPECT_EQ(translate_key(keys[0]), std::optional<uint16_t>(c.word)) << Printable(c.bytes);
  }
}

TEST(TerminalKeyCapabilities, NamesTheirPcKeys) {
  struct CapCase {
    const char* name;
    bool linux_console;
    std::optional<KeyPress> press;
  };
  const std::vector<CapCase> cases = {
      {"kcuu1", false, K(scan::Up)},
      {"kf1", false, K(scan::F1)},
      {"kf11", false, K(scan::F11)},
      {"kf13", false, K(scan::F1, S)},
      {"kf22", false, K(scan::F10, S)},
      {"kf25", false, K(scan::F1, C)},
      {"kf37", false, K(scan::F1, C | S)},
      {"kf49", false, K(scan::F1, A)},
      {"kf11", true, K(scan::F1, S)},
      {"kf20", true, K(scan::F10, S)},
      {"kLFT5", false, K(scan::Left, C)},
      {"kRIT5", false, K(scan::Right, C)},
      {"kHOM5", false, K(scan::Home, C)},
      {"kDC3", false, K(scan::Del, A)},
      {"kNXT6", false, K(scan::PgDn, C | S)},
      {"kcbt", false, K(scan::Tab, S)},
      {"kf61", false, std::nullopt},
      {"kLFT9", false, std::nullopt},
      {"smcup", false, std::nullopt},
  };
  for (const CapCase& c : cases)
    EXPECT_EQ(KeyForCapability(c.name, c.linux_console), c.press)
        << c.name << (c.linux_console ? " (linux)" : "");
}

TEST(TerminalKeyCapabilities, EscDelayComesFromTheEnvironmentWhenSet) {
  EXPECT_EQ(EscDelayMs(nullptr), 25);
  EXPECT_EQ(EscDelayMs(""), 25);
  EXPECT_EQ(EscDelayMs("100"), 100);
  EXPECT_EQ(EscDelayMs("fast"), 25);
}

}  // namespace
