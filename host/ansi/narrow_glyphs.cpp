#include "host/ansi/narrow_glyphs.h"

#include "pc/character_set.h"

char Cp437ToAscii(uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return char(code);
  char32_t cp = cp437_to_unicode(code);
  if (cp == U'─' || cp == U'═') return '-';
  if (cp == U'│' || cp == U'║') return '|';
  // Has to follow the two tests above: the range holds the straight lines as well, so ═ (U+2550)
  // would come out as '+'.
  if (cp >= 0x2500 && cp <= 0x257F) return '+';
  if (cp >= 0x2580 && cp <= 0x25A0) return '#';
  if (cp == U' ') return ' ';
  return '?';
}

namespace {

// The line-drawing character (the VT100 names terminfo's acsc uses) for a
// frame, shade, block or symbol glyph; double lines as single ones.
char LineDrawingFor(char32_t cp) {
  struct Group {
    std::u32string_view glyphs;
    char line;
  };
  static constexpr Group kGroups[] = {
      {U"─═", 'q'},   {U"│║", 'x'},   {U"┌╔╓╒", 'l'}, {U"┐╗╖╕", 'k'}, {U"└╚╙╘", 'm'},
      {U"┘╝╜╛", 'j'}, {U"├╠╟╞", 't'}, {U"┤╣╢╡", 'u'}, {U"┴╩╨╧", 'v'}, {U"┬╦╥╤", 'w'},
      {U"┼╬╫╪", 'n'}, {U"░▒", 'a'},   {U"▓█", '0'},   {U"♦", '`'},    {U"°", 'f'},
      {U"±", 'g'},    {U"≤", 'y'},    {U"≥", 'z'},    {U"π", '{'},    {U"£", '}'},
      {U"·∙", '~'},   {U"►→", '+'},   {U"◄←", ','},   {U"▲↑", '-'},   {U"▼↓", '.'},
  };
  for (const Group& g : kGroups)
    if (g.glyphs.find(cp) != std::u32string_view::npos) return g.line;
  return 0;
}

}  // namespace

NarrowGlyphs AsciiGlyphs() {
  NarrowGlyphs g;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code)
    g.bytes[size_t(code)] = std::string(1, Cp437ToAscii(uint8_t(code)));
  return g;
}

NarrowGlyphs MakeNarrowGlyphs(const std::function<std::optional<std::string>(char32_t)>& encode,
                              std::string_view acsc) {
  NarrowGlyphs g = AsciiGlyphs();
  for (int code = 0; code < 256; ++code) {
    char32_t cp = cp437_to_unicode(uint8_t(code));
    if (cp < 0x80) continue;  // ASCII and the blanks stay as they are
    if (auto bytes = encode ? encode(cp) : std::nullopt) {
      g.bytes[size_t(code)] = *bytes;
      continue;
    }
    char line = LineDrawingFor(cp);
    for (size_t i = 0; line != 0 && i + 1 < acsc.size(); i += 2)
      if (acsc[i] == line) {
        g.line_drawing[size_t(code)] = acsc[i + 1];
        break;
      }
  }
  return g;
}
