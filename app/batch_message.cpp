#include "app/batch_message.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

constexpr int kTabStop = 8;

// One character read from the text: its code point and how many bytes it
// took; a length of 0 means the bytes are no character.
struct Character {
  char32_t code_point = 0;
  size_t length = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Character DecodeUtf8(std::string_view s) {
  auto byte = [&](size_t i) { return uint8_t(s[i]); };
  uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || s.size() < length) return {};
  char32_t cp = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    cp = cp << 6 | (byte(i) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

// The locale's own multibyte set, through the C library.
Character DecodeInLocale(std::string_view s, std::mbstate_t& state) {
  wchar_t wide = 0;
  size_t n = std::mbrtowc(&wide, s.data(), s.size(), &state);
  if (n == size_t(-1) || n == size_t(-2)) return {};
  return {char32_t(wide), n == 0 ? 1 : n};  // 0: it read a NUL byte
}

// Which set the text is in: UTF-8 also where the locale says plain ASCII
// (the C locale of a cron job), since UTF-8 holds ASCII.
struct CharacterSet {
  bool utf8 = true;
  std::string name = "UTF-8";
};

CharacterSet LocaleCharacterSet() {
#ifdef _WIN32
  // Windows names its locales "Language_Country.CodePage".
  const char* locale = std::setlocale(LC_CTYPE, nullptr);
  std::string name = locale ? locale : "";
  std::string page = name.substr(name.find('.') + 1);
  if (name.empty() || name == "C" || page == "65001" || page == "utf8" || page == "UTF-8")
    return {};
  return {false, page};
#else
  std::string codeset = nl_langinfo(CODESET);
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset.empty())
    return {};
  return {false, codeset};
#endif
}

#ifdef _WIN32
bool IsUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    size_t length = DecodeUtf8(bytes.substr(i)).length;
    if (length == 0) return false;
    i += length;
  }
  return true;
}
#endif

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

std::string CodePointName(char32_t cp) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", unsigned(cp));
  return name;
}

struct Reader {
  PcCharacterOf pc_character = nullptr;
  CharacterSet set;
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
    std::mbstate_t state{};
    int column = 0;
    for (size_t i = 0; i < line.size();) {
      Character ch = set.utf8 ? DecodeUtf8(line.substr(i)) : DecodeInLocale(line.substr(i), state);
      ++column;
      if (ch.length == 0) return Refuse(number, column, "not valid " + set.name);
      std::string_view as_written = line.substr(i, ch.length);
      i += ch.length;
      char32_t cp = ch.code_point;
      std::string cells;
      if (cp == U'\t') {
        cells.assign(size_t(kTabStop - field.size() % kTabStop), ' ');
      } else if (IsControl(cp)) {
        return Refuse(number, column, "control character " + CodePointName(cp));
      } else {
        std::optional<uint8_t> code = pc_character(cp);
        // Built piece by piece: a string joined to a temporary with operator+
        // draws a false -Wrestrict from GCC 12 at -O3.
        std::string shown = "'";
        shown += as_written;
        shown += "' (";
        shown += CodePointName(cp);
        shown += ")";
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
    if (set.utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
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

MessageReading ReadMessageText(std::string_view bytes, PcCharacterOf pc_character) {
  CharacterSet set = LocaleCharacterSet();
#ifdef _WIN32
  // Windows keeps text files in UTF-8 or in the code page of its locale,
  // whatever the locale: bytes that are UTF-8 throughout are read as UTF-8.
  if (IsUtf8(bytes)) set = CharacterSet{};
#endif
  Reader r{pc_character, set, {}};
  if (!r.Read(bytes)) r.reading.text.clear();
  return r.reading;
}
