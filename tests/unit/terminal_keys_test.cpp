// The terminal key decoder: what the terminal sends in, PC key presses out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ansi/keys.h"
#include "host/ansi/profile.h"
#include "pc/bios_data.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"

namespace {

constexpr uint8_t S = bda::kLeftShift, C = bda::kCtrl, A = bda::kAlt;

KeyPress K(uint8_t scan_code, uint8_t shifts = 0) { return {scan_code, shifts, 0}; }
KeyPress Composed(uint8_t character) { return {0, 0, character}; }

// A decoder with a log of what it hands out: the keys, which of them came
// from a paste, and the mouse buttons.
struct Decoding {
  explicit Decoding(KeyTable table = {}, CharacterDecoder characters = DecodeUtf8Character)
      : decoder(
            std::move(table), [this](const TerminalInput& in) { Take(in); },
            std::move(characters)) {}
  void Take(const TerminalInput& in) {
    if (in.mouse) {
      mice.push_back(*in.mouse);
      return;
    }
    keys.push_back(in.press);
    pasted.push_back(in.pasted);
  }
  std::vector<KeyPress> keys;
  std::vector<bool> pasted;
  std::vector<MouseButton> mice;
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
    if (c == 0x1B)
      out += "ESC";
    else if (c < 0x20 || c >= 0x7F)
      out += "\\x" + std::to_string(c);
    else
      out += char(c);
  }
  return out;
}

// clang-format off
const std::vector<Case> kCases = {
    // Characters and control keys as raw mode passes them.
    {"letter", "a", {K(scan::A)}},
    {"capital", "A", {K(scan::A, S)}},
    {"digit", "7", {K(0x08)}},
    {"enter", "\r", {K(scan::Enter)}},
    {"tab", "\t", {K(scan::Tab)}},
    {"backspace", "\x7f", {K(scan::Backspace)}},
    {"ctrl-h is backspace too", "\x08", {K(scan::Backspace)}},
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
    // Esc and another key in one burst are Alt with that key, digits too
    // (Esc pressed alone, then a digit, is a function key: below).
    {"alt-1",
     "\x1b"
     "1",
     {K(scan::One, A)}},
    {"alt-9",
     "\x1b"
     "9",
     {K(0x0A, A)}},
    {"alt-0",
     "\x1b"
     "0",
     {K(scan::Zero, A)}},
    {"alt-x", "\x1bx", {K(scan::X, A)}},
    {"lone esc", "\x1b", {K(scan::Esc)}},
    {"esc esc", "\x1b\x1b", {K(scan::Esc), K(scan::Esc)}},
    // The CSI u and modifyOtherKeys forms: the only Ctrl-Backspace.
    {"ctrl-a, csi u", "\x1b[97;5u", {K(scan::A, C)}},
    {"shift-enter, csi u", "\x1b[13;2u", {K(scan::Enter, S)}},
    {"esc, csi u", "\x1b[27u", {K(scan::Esc)}},
    {"ctrl-backspace, csi u", "\x1b[127;5u", {K(scan::Backspace, C)}},
    {"ctrl-backspace as ctrl-h, csi u", "\x1b[8;5u", {K(scan::Backspace, C)}},
    {"ctrl-backspace, modifyOtherKeys", "\x1b[27;5;127~", {K(scan::Backspace, C)}},
    {"ctrl-a, modifyOtherKeys", "\x1b[27;5;97~", {K(scan::A, C)}},
    {"backspace, csi u", "\x1b[127u", {K(scan::Backspace)}},
    // rxvt's forms of modified function and cursor keys.
    {"shift-f3, rxvt", "\x1b[25~", {K(scan::F3, S)}},
    {"shift-f5, rxvt", "\x1b[28~", {K(scan::F5, S)}},
    {"shift-f10, rxvt", "\x1b[34~", {K(scan::F10, S)}},
    {"shift-f11, rxvt", "\x1b[23$", {K(scan::F11, S)}},
    {"ctrl-f1, rxvt", "\x1b[11^", {K(scan::F1, C)}},
    {"ctrl-f10, rxvt", "\x1b[21^", {K(scan::F10, C)}},
    {"ctrl-shift-f3, rxvt", "\x1b[25^", {K(scan::F3, C | S)}},
    {"ctrl-shift-f12, rxvt", "\x1b[24@", {K(scan::F12, C | S)}},
    {"shift-up, rxvt", "\x1b[a", {K(scan::Up, S)}},
    {"shift-left, rxvt", "\x1b[d", {K(scan::Left, S)}},
    {"ctrl-home, rxvt", "\x1b[7^", {K(scan::Home, C)}},
    {"shift-end, rxvt", "\x1b[8$", {K(scan::End, S)}},
    {"ctrl-pgup, rxvt", "\x1b[5^", {K(scan::PgUp, C)}},
    {"ctrl-del, rxvt", "\x1b[3^", {K(scan::Del, C)}},
    {"alt-up, rxvt", "\x1b\x1b[A", {K(scan::Up, A)}},
    {"alt-f1, rxvt", "\x1b\x1b[11~", {K(scan::F1, A)}},
    {"alt-f2, rxvt application mode", "\x1b\x1bOQ", {K(scan::F2, A)}},
    {"ctrl-alt-f4, rxvt", "\x1b\x1b[14^", {K(scan::F4, C | A)}},
    {"alt-shift-f3, rxvt", "\x1b\x1b[25~", {K(scan::F3, S | A)}},
    {"esc then a mouse report",
     "\x1b\x1b[<0;1;1M"
     "a",
     {K(scan::Esc), K(scan::A)}},
    // Strings the terminal sends (answers to queries, a title report) are
    // dropped whole; alone, their first two bytes are Alt with a key.
    {"osc ended by bel",
     "\x1b]11;rgb:0000/0000/0000\x07"
     "a",
     {K(scan::A)}},
    {"osc ended by st",
     "\x1b]l"
     "title\x1b\\"
     "b",
     {K(scan::B)}},
    {"dcs",
     "\x1bP1$r0;1m\x1b\\"
     "c",
     {K(scan::C)}},
    {"apc",
     "\x1b_Gi=1;OK\x1b\\"
     "d",
     {K(scan::D)}},
    {"osc cut short by a sequence", "\x1b]0;x\x1b[A", {K(scan::Up)}},
    {"alt-] alone", "\x1b]", {K(scan::RightBracket, A)}},
    {"alt-shift-p alone", "\x1bP", {K(scan::P, S | A)}},
    {"answer to a mode query",
     "\x1b[?2004;1$y"
     "a",
     {K(scan::A)}},
    // Typed characters beyond ASCII, as the PC character with that glyph.
    {"e acute", "\xc3\xa9", {Composed(0x82)}},
    {"pound sign", "\xc2\xa3", {Composed(0x9C)}},
    {"light shade", "\xe2\x96\x91", {Composed(0xB0)}},
    {"no PC character",
     "\xe2\x82\xac"
     "a",
     {K(scan::A)}},
    // What the PC has no key for is dropped whole.
    {"mouse report",
     "\x1b[<0;12;5M"
     "a",
     {K(scan::A)}},
    {"unknown final",
     "\x1b[99z"
     "b",
     {K(scan::B)}},
};
// clang-format on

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

// Esc and a digit: how far apart they come decides. Together (within the
// sequence gap) they are Alt with the digit; Esc alone, then the digit
// within the function window, a function key; later, Esc and the digit.
TEST(TerminalKeyDecoder, TheTimeBetweenEscAndADigitDecides) {
  struct TimingCase {
    uint64_t digit_after_ms;
    bool timeouts_between;  // the host looked at the clock meanwhile
    std::vector<KeyPress> keys;
  };
  const std::vector<TimingCase> cases = {
      {0, false, {K(0x04, A)}},
      {10, true, {K(0x04, A)}},
      {24, true, {K(0x04, A)}},
      {25, false, {K(scan::F3)}},
      {25, true, {K(scan::F3)}},
      {200, true, {K(scan::F3)}},
      {499, true, {K(scan::F3)}},
      {499, false, {K(scan::F3)}},
      {500, true, {K(scan::Esc), K(0x04)}},
      {2000, true, {K(scan::Esc), K(0x04)}},
  };
  for (const TimingCase& c : cases) {
    Decoding d;
    d.decoder.add("\x1b", 1000);
    if (c.timeouts_between)
      for (uint64_t t = 1000; t <= 1000 + c.digit_after_ms; t += 1) d.decoder.timeout(t);
    d.decoder.add("3", 1000 + c.digit_after_ms);
    d.decoder.timeout(1000 + c.digit_after_ms + 10'000);
    EXPECT_EQ(d.keys, c.keys) << "digit " << c.digit_after_ms << " ms after Esc"
                              << (c.timeouts_between ? ", clock read between" : "");
  }
}

// Over a network a key's bytes can come in packets far apart (a client that
// sends the Esc by itself, a proxy, a slow line): once Esc [ or Esc O has
// begun a sequence, its bytes may lie the network gap apart. Esc with a
// digit or a letter is read as on a local terminal, and the local terminal
// keeps its own delay.
TEST(TerminalKeyDecoder, OverANetworkAKeysBytesMayComeFarApart) {
  struct Piece {
    uint64_t at_ms;
    std::string bytes;
  };
  struct SplitCase {
    const char* name;
    int network_gap_ms;
    std::vector<Piece> pieces;
    std::vector<KeyPress> keys;
    KeyTable table = {};
  };
  const KeyTable pc = PcTerminalKeys({});
  const std::vector<SplitCase> cases = {
      {"F2, the rest 40 ms behind Esc", 200, {{0, "\x1b"}, {40, "[12~"}}, {K(scan::F2)}},
      {"F2, the rest 100 ms behind Esc", 200, {{0, "\x1b"}, {100, "[12~"}}, {K(scan::F2)}},
      {"F2, split in its number", 200, {{0, "\x1b[1"}, {150, "2~"}}, {K(scan::F2)}},
      {"Home, a byte every 100 ms", 200, {{0, "\x1b"}, {100, "["}, {200, "H"}}, {K(scan::Home)}},
      {"F1 in the SS3 form, split", 200, {{0, "\x1b"}, {100, "OP"}}, {K(scan::F1)}},
      {"PgUp of the PC terminal, split", 200, {{0, "\x1b"}, {40, "[V"}}, {K(scan::PgUp)}, pc},
      {"Esc, then a digit 100 ms later", 200, {{0, "\x1b"}, {100, "3"}}, {K(scan::F3)}},
      {"Esc and a digit together",
       200,
       {{0,
         "\x1b"
         "3"}},
       {K(0x04, A)}},
      {"Esc, then a letter 100 ms later",
       200,
       {{0, "\x1b"}, {100, "y"}},
       {K(scan::Esc), K(scan::Y)}},
      {"Esc alone", 200, {{0, "\x1b"}}, {K(scan::Esc)}},
      {"Esc, then [ after the gap",
       200,
       {{0, "\x1b"}, {300, "["}},
       {K(scan::Esc), press_for_char('[')}},
      {"a local terminal: the rest 40 ms behind Esc is typed",
       0,
       {{0, "\x1b"}, {40, "[A"}},
       {K(scan::Esc), press_for_char('['), press_for_char('A')}},
  };
  for (const SplitCase& c : cases) {
    Decoding d(c.table);
    d.decoder.network_gap_ms = c.network_gap_ms;
    uint64_t t = 1000;
    for (const Piece& p : c.pieces) {
      for (; t < 1000 + p.at_ms; ++t) d.decoder.timeout(t);  // the host looks at the clock
      d.decoder.add(p.bytes, t);
    }
    d.decoder.timeout(t + 10'000);
    EXPECT_EQ(d.keys, c.keys) << c.name;
  }
}

// Where the terminal never sends a lone Esc by itself (GNU screen), Esc and
// a digit in one burst are the function key: the terminal held the Esc
// however long the pause was. Esc with anything else is Alt with it still.
TEST(TerminalKeyDecoder, EscAndADigitTogetherAreTheFunctionKeyWhereEscIsHeld) {
  struct HeldCase {
    const char* bytes;
    std::vector<KeyPress> keys;
  };
  const HeldCase cases[] = {
      {"\x1b"
       "3",
       {K(scan::F3)}},
      {"\x1b"
       "0",
       {K(scan::F10)}},
      {"\x1b"
       "1a",
       {K(scan::F1), K(scan::A)}},
      {"\x1bx", {K(scan::X, A)}},
      {"\x1b[A", {K(scan::Up)}},
  };
  for (const HeldCase& c : cases) {
    Decoding d;
    d.decoder.esc_digit_together_is_function_key = true;
    d.decoder.add(c.bytes, 1000);
    d.decoder.timeout(1000 + 10'000);
    EXPECT_EQ(d.keys, c.keys) << Printable(c.bytes);
  }
}

// Inside a bracketed paste the text is typed key by key, every line end
// (CR LF, CR, LF) one Enter, a tab Tab, other control codes dropped; all of
// it marked as pasted, and nothing after the paste is.
TEST(TerminalKeyDecoder, PastedTextIsTypedKeyByKey) {
  const KeyPress kEnter = K(scan::Enter), kTab = K(scan::Tab);
  const std::vector<Case> cases = {
      {"letters", "ab", {K(scan::A), K(scan::B)}},
      {"lf", "a\nb", {K(scan::A), kEnter, K(scan::B)}},
      {"cr lf", "a\r\nb", {K(scan::A), kEnter, K(scan::B)}},
      {"cr", "a\rb", {K(scan::A), kEnter, K(scan::B)}},
      {"empty line between, cr lf", "a\r\n\r\nb", {K(scan::A), kEnter, kEnter, K(scan::B)}},
      {"empty line between, lf", "a\n\nb", {K(scan::A), kEnter, kEnter, K(scan::B)}},
      {"cr cr lf", "a\r\r\nb", {K(scan::A), kEnter, kEnter, K(scan::B)}},
      {"lf cr", "a\n\rb", {K(scan::A), kEnter, kEnter, K(scan::B)}},
      {"tab", "a\tb", {K(scan::A), kTab, K(scan::B)}},
      {"control codes dropped",
       "\x03\x1c\x7f\x08\x1b"
       "a",
       {K(scan::A)}},
      {"an escape sequence is text", "\x1b[Ax", {K(scan::LeftBracket), K(scan::A, S), K(scan::X)}},
      {"esc-digit is no function key",
       "\x1b"
       "1",
       {K(scan::One)}},
      {"beyond ascii", "\xc3\xa9", {Composed(0x82)}},
      {"no pc character", "\xe2\x82\xac", {}},
      {"a mark of a second paste start", "\x1b[200~x", {K(scan::X)}},
  };
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  for (const Case& c : cases) {
    std::string bytes = start + c.bytes + end + "z";
    for (size_t cut = 1; cut <= bytes.size(); ++cut) {
      Decoding d;
      d.decoder.add(bytes.substr(0, cut), 1000);
      d.decoder.add(bytes.substr(cut), 1010);
      d.decoder.timeout(1000 + 10'000);
      std::vector<KeyPress> want = c.keys;
      want.push_back(K(scan::Z));
      std::vector<bool> marks(c.keys.size(), true);
      marks.push_back(false);
      EXPECT_EQ(d.keys, want) << c.name << " split at " << cut << ": " << Printable(bytes);
      EXPECT_EQ(d.pasted, marks) << c.name << " split at " << cut;
    }
  }
}

TEST(TerminalKeyDecoder, APasteOfAnyLengthLosesNothing) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += char('a' + i % 26);
  Decoding d;
  d.decoder.add("\x1b[200~", 1000);
  for (size_t at = 0; at < text.size(); at += 256)
    d.decoder.add(text.substr(at, 256), 1000 + at / 256);
  d.decoder.add("\x1b[201~", 1100);
  ASSERT_EQ(d.keys.size(), text.size());
  for (size_t i = 0; i < text.size(); ++i)
    ASSERT_EQ(uint8_t(translate_key(d.keys[i]).value_or(0)), uint8_t(text[i])) << i;
}

TEST(TerminalKeyDecoder, APasteWhoseEndNeverComesEndsAfterASilence) {
  Decoding d;
  d.decoder.add("\x1b[200~a", 1000);
  EXPECT_EQ(d.decoder.deadline_ms(), std::optional<uint64_t>(2000));
  d.decoder.timeout(1999);
  EXPECT_TRUE(d.decoder.in_paste());
  d.decoder.timeout(2000);
  EXPECT_FALSE(d.decoder.in_paste());
  d.decoder.add("\x03", 2100);
  EXPECT_EQ(d.keys, (std::vector<KeyPress>{K(scan::A), K(scan::C, C)}));
  EXPECT_EQ(d.pasted, (std::vector<bool>{true, false}));
}

TEST(TerminalKeyDecoder, ForgettingPendingBytesKeepsAPasteUnderWay) {
  Decoding d;
  d.decoder.add("\x1b[200~a\x1b[20", 1000);
  d.decoder.drop_pending();
  EXPECT_TRUE(d.decoder.in_paste());
  d.decoder.add("b\x1b[201~c", 1001);
  EXPECT_EQ(d.pasted, (std::vector<bool>{true, true, false}));
  d.decoder.add("\x1b[", 1002);
  d.decoder.drop_pending();
  d.decoder.add("A", 1003);
  EXPECT_EQ(d.keys.back(), K(scan::A, S)) << "the half sequence is gone";
}

TEST(TerminalKeyDecoder, AStringTheTerminalNeverEndsEndsAtTheSequenceGap) {
  Decoding d;
  d.decoder.add("\x1b]11;rgb:00", 1000);
  EXPECT_EQ(d.decoder.deadline_ms(), std::optional<uint64_t>(1025));
  d.decoder.timeout(1025);
  d.decoder.add("x", 1100);
  EXPECT_EQ(d.keys, std::vector<KeyPress>{K(scan::X)});
  Decoding late;
  late.decoder.add("\x1b]11;rgb:00", 1000);
  late.decoder.add("y", 1100);  // no look at the clock between
  EXPECT_EQ(late.keys, std::vector<KeyPress>{K(scan::Y)});
}

// Mouse reports: the SGR form (as asked for) and the old one.
TEST(TerminalKeyDecoder, MouseReportsGiveTheButtonAndTheCell) {
  struct MouseCase {
    const char* name;
    std::string bytes;
    MouseButton mouse;
  };
  const std::vector<MouseCase> cases = {
      {"left pressed", "\x1b[<0;12;2M", {0, 2, 12, true, false}},
      {"left released", "\x1b[<0;12;2m", {0, 2, 12, false, false}},
      {"right pressed", "\x1b[<2;80;25M", {2, 25, 80, true, false}},
      {"left with ctrl and shift", "\x1b[<20;3;4M", {0, 4, 3, true, false}},
      {"dragged", "\x1b[<32;5;6M", {0, 6, 5, true, true}},
      {"wheel up", "\x1b[<64;5;6M", {64, 6, 5, true, false}},
      {"wide cell numbers", "\x1b[<0;300;200M", {0, 200, 300, true, false}},
      {"old form, pressed", "\x1b[M !\"", {0, 2, 1, true, false}},
      {"old form, released", "\x1b[M#!\"", {3, 2, 1, false, false}},
  };
  for (const MouseCase& c : cases) {
    Decoding d;
    d.decoder.add(c.bytes + "q", 1000);
    d.decoder.timeout(1000 + 10'000);
    EXPECT_EQ(d.mice, std::vector<MouseButton>{c.mouse}) << c.name;
    EXPECT_EQ(d.keys, std::vector<KeyPress>{K(scan::Q)}) << c.name;
  }
}

// Typed characters in a locale's own character set, decoded as the C
// library decodes them.
TEST(TerminalKeyDecoder, TypedCharactersInAnotherCharacterSet) {
  // Latin-1 by hand, so the test needs no locale installed.
  CharacterDecoder latin1 = [](std::string_view b) {
    return CharacterStep{1, char32_t(uint8_t(b[0]))};
  };
  struct CharsetCase {
    std::string bytes;
    std::vector<KeyPress> keys;
  };
  const std::vector<CharsetCase> cases = {
      {"\xe9", {Composed(0x82)}},  // é
      {"\xa3", {Composed(0x9C)}},  // £
      {"\xe9\xe8", {Composed(0x82), Composed(0x8A)}},
      {"\x9b"
       "a",
       {K(scan::A)}},  // a C1 control: nothing
      {"\xa4"
       "a",
       {K(scan::A)}},  // ¤: no PC character
  };
  for (const CharsetCase& c : cases) {
    Decoding d({}, latin1);
    d.decoder.add(c.bytes, 1000);
    d.decoder.timeout(1000 + 10'000);
    EXPECT_EQ(d.keys, c.keys) << Printable(c.bytes);
  }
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
  // clang-format off
  const std::vector<WordCase> cases = {
      {"\x1b[1;2P", 0x5400},  // Shift-F1
      {"\x1b[1;5D", 0x7300},  // Ctrl-Left
      {"\x1b[1;5C", 0x7400},  // Ctrl-Right
      {"\x1b[1;5F", 0x7500},  // Ctrl-End
      {"\x1b[A", 0x4800},     // Up
      {"\x1b[3~", 0x5300},    // Del
      {"\x1b"
       "5",
       0x7C00},                 // Alt-5: Esc and the digit at once
      {"\x7f", 0x0E08},         // Backspace
      {"\x08", 0x0E08},         // Ctrl-H: Backspace as well
      {"\x1b[127;5u", 0x0E7F},  // Ctrl-Backspace
      {"\x1b"
       "1",
       0x7800},          // Alt-1
      {"\x03", 0x2E03},  // Ctrl-C, a character
      {"\r", 0x1C0D},    // Enter
  };
  // clang-format on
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
  // clang-format off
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
  // clang-format on
  for (const CapCase& c : cases)
    EXPECT_EQ(KeyForCapability(c.name, c.linux_console), c.press)
        << c.name << (c.linux_console ? " (linux)" : "");
}

// rxvt and urxvt number their Shift-F3 .. Shift-F10 (ESC [ 25 ~ ..) as
// kf13 .. kf20, as the Linux console does; xterm's kf13 is Shift-F1.
TEST(TerminalKeyCapabilities, WhichTerminalsCountShiftedFunctionKeysFromF11) {
  struct TermCase {
    const char* term;
    bool from_f11;
  };
  const std::vector<TermCase> cases = {
      {"linux", true},
      {"linux-16color", true},
      {"rxvt", true},
      {"rxvt-unicode", true},
      {"rxvt-unicode-256color", true},
      {"xterm", false},
      {"xterm-256color", false},
      {"tmux-256color", false},
      {"screen", false},
      {"", false},
  };
  for (const TermCase& c : cases)
    EXPECT_EQ(ShiftedFunctionKeysFollowF10(c.term), c.from_f11) << c.term;
  EXPECT_EQ(KeyForCapability("kf13", ShiftedFunctionKeysFollowF10("rxvt-unicode")), K(scan::F3, S));
}

TEST(TerminalKeyCapabilities, EscDelayComesFromTheEnvironmentWhenSet) {
  EXPECT_EQ(EscDelayMs(nullptr), 25);
  EXPECT_EQ(EscDelayMs(""), 25);
  EXPECT_EQ(EscDelayMs("100"), 100);
  EXPECT_EQ(EscDelayMs("fast"), 25);
}

}  // namespace
