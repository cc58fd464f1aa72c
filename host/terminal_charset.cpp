/*
 * Picks the decoder for typed bytes from the current LC_CTYPE locale: UTF-8 if its name or codeset
 * allows, else the C library's conversion.
 */
#include "host/terminal_charset.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <string_view>

#include "host/terminal_caps.h"

namespace {

// One character with the C library's tables for the program's locale.
CharacterStep DecodeInLocale(std::string_view bytes) {
  mbstate_t state{};
  wchar_t wide = 0;
  size_t n = mbrtowc(&wide, bytes.data(), bytes.size(), &state);
  if (n == size_t(-2)) return {};
  // An invalid byte or a NUL uses up one byte without a character, so decoding can move on.
  if (n == size_t(-1) || n == 0) return {1, std::nullopt};
  return {n, char32_t(wide)};
}

}  // namespace

CharacterDecoder LocaleCharacterDecoder() {
  const char* locale = setlocale(LC_CTYPE, nullptr);
  if (!locale || CharacterTypeIsUtf8(locale)) return DecodeUtf8Character;
  if (CharacterTypeIsUtf8(nl_langinfo(CODESET))) return DecodeUtf8Character;
  return DecodeInLocale;
}
