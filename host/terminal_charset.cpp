#include "host/terminal_charset.h"

#include <locale.h>
#include <wchar.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/terminal_caps.h"

namespace {

std::string LocaleInForce() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "";
}

// The conversion of one character with the locale's own tables, leaving
// the program's locale as it is.
CharacterStep DecodeIn(locale_t locale, std::string_view bytes) {
  locale_t before = uselocale(locale);
  mbstate_t state{};
  wchar_t wide = 0;
  size_t n = mbrtowc(&wide, bytes.data(), bytes.size(), &state);
  uselocale(before);
  if (n == size_t(-2)) return {};
  if (n == size_t(-1) || n == 0) return {1, std::nullopt};
  return {n, char32_t(wide)};
}

}  // namespace

CharacterDecoder CharacterDecoderFor(std::string_view name) {
  if (CharacterTypeIsUtf8(name)) return DecodeUtf8Character;
  locale_t locale = newlocale(LC_CTYPE_MASK, std::string(name).c_str(), locale_t(0));
  if (locale == locale_t(0)) return DecodeUtf8Character;
  std::shared_ptr<void> owner(locale, [](void* l) { freelocale(locale_t(l)); });
  return [owner](std::string_view bytes) { return DecodeIn(locale_t(owner.get()), bytes); };
}

CharacterDecoder LocaleCharacterDecoder() { return CharacterDecoderFor(LocaleInForce()); }
