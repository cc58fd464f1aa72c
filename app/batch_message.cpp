#include "app/batch_message.h"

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
  TextDecoding utf16_decoding;
  if (utf16) {
    Units units = *utf16;
    utf16_decoding = {units.big_endian ? "UTF-16BE" : "UTF-16LE", false,
                      [units](std::string_view text) { return Utf16Character(text, units); },
                      decoding.pc_character};
    bytes.remove_prefix(2);
  }
  Reader r{utf16 ? utf16_decoding : decoding, utf16.value_or(Units{}), {}};
  if (!r.Read(bytes)) r.reading.text.clear();
  return r.reading;
}
