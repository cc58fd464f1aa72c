#include "host/native/utf8.h"

#include <cstdint>
#include <cwchar>

CharacterStep DecodeUtf8Character(std::string_view s) {
  if (s.empty()) return {};
  auto byte = [&](size_t i) { return uint8_t(s[i]); };
  uint8_t lead = byte(0);
  if (lead < 0x80) return {1, char32_t(lead)};
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return {1, std::nullopt};
  char32_t cp = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {};
    if ((byte(i) & 0xC0) != 0x80) return {i, std::nullopt};
    cp = cp << 6 | (byte(i) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return {length, std::nullopt};
  return {length, cp};
}

CharacterStep DecodeLocaleCharacter(std::string_view bytes) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  size_t n = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
  if (n == size_t(-2)) return {};
  if (n == size_t(-1)) return {1, std::nullopt};
  if (n == 0) return {1, U'\0'};
  return {n, char32_t(wide)};
}

CharacterDecoder DecoderFor(const TextCharset& charset) {
  if (charset.utf8) return DecodeUtf8Character;
  return DecodeLocaleCharacter;
}
