// A batch run's message read as the program reads it, in the locale in
// force now.
#pragma once
#include <string>

#include "app/batch_message.h"
#include "host/native/native.h"
#include "host/native/utf8.h"
#include "host/runtime/cp437.h"

inline MessageReading ReadInLocale(const std::string& bytes) {
  TextCharset charset = CharsetOfText(LocaleCharset(), bytes);
  CharacterDecoder decode = DecoderFor(charset);
  auto character = [&decode](std::string_view text) {
    CharacterStep step = decode(text);
    return TextCharacter{step.used, step.code_point};
  };
  return ReadMessageText(bytes, {charset.name, charset.utf8, character, UnicodeToCp437});
}
