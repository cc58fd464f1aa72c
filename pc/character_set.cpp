/*
 * Translates between the PC's character codes and Unicode through one table of 256 glyphs, indexed
 * by code. The way out is a plain lookup, giving a code point or its UTF-8 bytes; the way back is
 * direct for ASCII and a search for the rest. The two are not exact inverses: the glyphs of 01h to
 * 1Fh and of 7Fh are shown, but not found again.
 */
#include "pc/character_set.h"

#include <array>
#include <string>

namespace {

// Glyphs of codes 00h..FFh, sixteen to a line.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    // 00-0F
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 10-1F
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 20-2F
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    // 30-3F
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    // 40-4F
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    // 50-5F
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    // 60-6F
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    // 70-7F
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 80-8F
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    // 90-9F
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    // A0-AF
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // B0-BF
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    // C0-CF
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    // D0-DF
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // E0-EF
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    // F0-FF
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};
// clang-format on

void Encode(std::string& s, char32_t cp) {
  // There is no four-byte form, because no glyph in the table reaches 10000h; a larger code point
  // would come out garbled.
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    // é, E9h, becomes C3h A9h: the upper bits give 3, the lower six 29h.
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else {
    // ░, 2591h, becomes E2h 96h 91h.
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t cp437_to_unicode(uint8_t code) { return kGlyphs[code]; }

void append_utf8(std::string& out, uint8_t code) { Encode(out, kGlyphs[code]); }

std::optional<uint8_t> unicode_to_cp437(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return std::nullopt;
  if (cp < 0x7F) return uint8_t(cp);
  // The search below stops short of FFh, so only this line leads to that code.
  if (cp == 0xA0) return uint8_t(0xFF);
  // é is found at 82h and yields that index; ☺ is not in this half and ends as nullopt.
  for (int i = 0x80; i < 0xFF; ++i)
    if (kGlyphs[size_t(i)] == cp) return uint8_t(i);
  return std::nullopt;
}
