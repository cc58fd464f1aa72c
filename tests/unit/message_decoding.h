// A batch run's message read as the program reads it, in the locale in
// force now.
#pragma once
#include <string>

#include "app/batch_message.h"
#include "host/native/native.h"
#include "host/native/utf8.h"
#include "pc/character_set.h"

inline MessageReading ReadInLocale(const std::string& bytes) {
  TextCharset charset = CharsetOfText(LocaleCharset(), bytes);
  return ReadMessageText(bytes,
                         {charset.name, charset.utf8, DecoderFor(charset), unicode_to_cp437});
}
