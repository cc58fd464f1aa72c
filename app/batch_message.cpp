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

struct Reader {
  const TextDecoding& decoding;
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
      TextCharacter ch = decoding.character(line.substr(i));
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
        std::string shown = "'" + std::string(as_written) + "' (" + CodePointName(cp) + ")";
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
    int number = 0;
    while (!bytes.empty()) {
      size_t end = bytes.find('\n');
      std::string_view line = bytes.substr(0, end);
      bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
      if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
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
  Reader r{decoding, {}};
  if (!r.Read(bytes)) r.reading.text.clear();
  return r.reading;
}
