#include "app/batch_message.h"

#include <array>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr int kTabStop = 8;

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

std::string CodePointName(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", unsigned(cp));
  return name;
}

constexpr char32_t kEndOfFileMark = 0x1A;

// How the text's characters sit in its bytes: one byte a code unit, or two
// (UTF-16) in either order.
struct Units {
  size_t size = 1;
  bool big_endian = false;
};

char32_t UnitAt(std::string_view bytes, size_t at, Units u) {
  if (u.size == 1) return uint8_t(bytes[at]);
  uint8_t first = uint8_t(bytes[at]), second = uint8_t(bytes[at + 1]);
  return u.big_endian ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
}

// Where the first code unit `unit` stands, or npos.
size_t FindUnit(std::string_view bytes, char32_t unit, Units u) {
  for (size_t at = 0; at + u.size <= bytes.size(); at += u.size)
    if (UnitAt(bytes, at, u) == unit) return at;
  return std::string_view::npos;
}

bool EndsWithUnit(std::string_view bytes, char32_t unit, Units u) {
  return bytes.size() >= u.size && bytes.size() % u.size == 0 &&
         UnitAt(bytes, bytes.size() - u.size, u) == unit;
}

// One character of UTF-16: a unit, or a pair of surrogates; a surrogate
// without its partner is no character.
CharacterStep Utf16Character(std::string_view bytes, Units u) {
  if (bytes.size() < 2) return {};
  char32_t first = UnitAt(bytes, 0, u);
  if (first < 0xD800 || first > 0xDFFF) return {2, first};
  if (first >= 0xDC00) return {2, std::nullopt};
  if (bytes.size() < 4) return {};
  char32_t second = UnitAt(bytes, 2, u);
  if (second < 0xDC00 || second > 0xDFFF) return {2, std::nullopt};
  return {4, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)};
}

// Text that begins with UTF-16's byte order mark (as editors save "Unicode"
// text) is UTF-16 in that order, whatever set the program reads otherwise.
std::optional<Units> Utf16Order(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE") return Units{2, false};
  if (bytes.substr(0, 2) == "\xFE\xFF") return Units{2, true};
  return std::nullopt;
}

struct Reader {
  const TextDecoding& decoding;
  Units units;
  MessageReading reading;

  bool Refuse(int line, int column, const std::string& why) {
    reading.problem = "line " + std::to_string(line);
    if (column > 0) reading.problem += ", column " + std::to_string(column);
    reading.problem += ": " + why;
    return false;
  }

  // One text line (without its line end) into a 75-character field.
  bool ReadLine(std::string_view line, int number) {
    std::string field;
    int column = 0;
    for (size_t i = 0; i < line.size();) {
      CharacterStep ch = decoding.character(line.substr(i));
      ++column;
      if (ch.used == 0 || !ch.code_point)
        return Refuse(number, column, "not valid " + decoding.name);
      std::string_view as_written = line.substr(i, ch.used);
      i += ch.used;
      char32_t cp = *ch.code_point;
      std::string cells;
      if (cp == U'\t') {
        cells.assign(size_t(kTabStop - field.size() % kTabStop), ' ');
      } else if (IsControl(cp)) {
        return Refuse(number, column, "control character " + CodePointName(cp));
      } else {
        std::optional<uint8_t> code = decoding.pc_character(cp);
        // The character as the text has it, where its bytes can be shown as
        // they are (not those of UTF-16).
        std::string shown = units.size == 1
                                ? "'" + std::string(as_written) + "' (" + CodePointName(cp) + ")"
                                : CodePointName(cp);
        if (!code) return Refuse(number, column, shown + " is not in code page 437");
        if (*code < 0x20 || *code == 0x7F)
          return Refuse(number, column, shown + " is a control code in code page 437");
        cells.assign(1, char(*code));
      }
      if (field.size() + cells.size() > size_t(kMessageWidth))
        return Refuse(number, column, "longer than 75 characters");
      field += cells;
    }
    field.resize(size_t(kMessageWidth), ' ');
    reading.text += field + '\r';
    return true;
  }

  bool Read(std::string_view bytes) {
    if (decoding.utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // DOS ends a text file with its end-of-file mark, Ctrl-Z: one, or a few,
    // at the very end end the text; one anywhere else is a control character.
    while (EndsWithUnit(bytes, kEndOfFileMark, units)) bytes.remove_suffix(units.size);
    int number = 0;
    while (!bytes.empty()) {
      size_t end = FindUnit(bytes, '\n', units);
      std::string_view line = bytes.substr(0, end);
      bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + units.size);
      if (end != std::string_view::npos && EndsWithUnit(line, '\r', units))
        line.remove_suffix(units.size);
      if (++number > kMessageLines)
        return Refuse(number, 0, "more than 15 lines; a message has at most 15");
      if (!ReadLine(line, number)) return false;
    }
    reading.lines = number;
    // The entry was ended by an empty line, unless all fifteen were used.
    if (number > 0 && number < kMessageLines)
      reading.text += std::string(size_t(kMessageWidth), ' ') + '\r';
    return true;
  }
};

}  // namespace

MessageReading ReadMessageText(std::string_view bytes, const TextDecoding& decoding) {
  std::optional<Units> utf16 = Utf16Order(bytes);
  if (utf16) {
    bytes.remove_prefix(2);
  } else if (decoding.utf16) {
    utf16 = Units{2, false};
  }
  TextDecoding utf16_decoding;
  if (utf16) {
    Units units = *utf16;
    utf16_decoding = {units.big_endian ? "UTF-16BE" : "UTF-16LE", false,
                      [units](std::string_view text) { return Utf16Character(text, units); },
                      decoding.pc_character};
  }
  Reader r{utf16 ? utf16_decoding : decoding, utf16.value_or(Units{}), {}};
  if (!r.Read(bytes)) r.reading.text.clear();
  return r.reading;
}

namespace {

// The upper halves of the single-byte sets: the code point of 80h ... FFh
// (0: no character there). The lower halves are ASCII, control characters
// and all: a text's tabs and line ends are those of ASCII in each of them.
constexpr std::array<char16_t, 128> kCp850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 1252 from 80h to 9Fh; from A0h on it is Latin-1.
constexpr std::array<char16_t, 32> kCp1252Extra = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t Cp437(uint8_t b) { return cp437_to_unicode(b); }
char32_t Cp850(uint8_t b) { return kCp850[size_t(b - 0x80)]; }
char32_t Cp1252(uint8_t b) { return b < 0xA0 ? kCp1252Extra[size_t(b - 0x80)] : b; }
char32_t Latin1(uint8_t b) { return b; }

// One byte, one character: ASCII below 80h, the set's table above.
CharacterDecoder SingleByte(char32_t (*upper)(uint8_t)) {
  return [upper](std::string_view bytes) -> CharacterStep {
    if (bytes.empty()) return {};
    uint8_t b = uint8_t(bytes[0]);
    if (b < 0x80) return {1, char32_t(b)};
    char32_t cp = upper(b);
    if (cp == 0) return {1, std::nullopt};
    return {1, cp};
  };
}

struct NamedSet {
  const char* name;  // as the command line takes it
  MessageCharset set;
  const char* shown;  // as a refusal names it
  char32_t (*upper)(uint8_t);
};

constexpr std::array<NamedSet, 6> kNamedSets = {{
    {"cp437", MessageCharset::Cp437, "code page 437", Cp437},
    {"cp850", MessageCharset::Cp850, "code page 850", Cp850},
    {"cp1252", MessageCharset::Cp1252, "code page 1252", Cp1252},
    {"latin1", MessageCharset::Latin1, "Latin-1", Latin1},
    {"utf-8", MessageCharset::Utf8, "UTF-8", nullptr},
    {"utf-16", MessageCharset::Utf16, "UTF-16", nullptr},
}};

}  // namespace

std::optional<MessageCharset> MessageCharsetNamed(std::string_view name) {
  std::string lower;
  for (char ch : name) lower += char(std::tolower(uint8_t(ch)));
  for (const NamedSet& n : kNamedSets)
    if (lower == n.name) return n.set;
  return std::nullopt;
}

std::optional<TextDecoding> NamedTextDecoding(MessageCharset set, const CharacterDecoder& utf8) {
  for (const NamedSet& n : kNamedSets) {
    if (n.set != set) continue;
    TextDecoding d;
    d.name = n.shown;
    d.utf8 = set == MessageCharset::Utf8;
    d.utf16 = set == MessageCharset::Utf16;
    d.character = n.upper ? SingleByte(n.upper) : utf8;
    d.pc_character = unicode_to_cp437;
    return d;
  }
  return std::nullopt;
}
