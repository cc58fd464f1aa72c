// The message of a batch run, read from text: every text line becomes what
// the message entry makes of a typed line, so that the message files come
// out byte for byte as if the lines had been typed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "screen/text.h"  // the PC's character set, and text read a character at a time

constexpr int kMessageLines = 15;
constexpr int kMessageWidth = 75;

// The PC character typed for a Unicode character, if there is one.
using PcCharacterOf = std::optional<uint8_t> (*)(char32_t);

// How the text's bytes are characters: the set's name (for a refusal), UTF-8
// or not (a leading byte-order mark is skipped in UTF-8), a character at a
// time, and the PC character for each.
struct TextDecoding {
  std::string name = "UTF-8";
  bool utf8 = true;
  CharacterDecoder character;
  PcCharacterOf pc_character = nullptr;
  // UTF-16 also without its byte order mark, then little endian as Windows
  // writes it; `character` is not used.
  bool utf16 = false;
};

// The character sets a message may be named to be in (--charset), for a
// text whose set the program would not tell by itself: Unnamed, the set the
// platform decides (the locale's, UTF-8, or on Windows the code page).
enum class MessageCharset { Unnamed, Cp437, Cp850, Cp1252, Latin1, Utf8, Utf16 };
// The set of a name as the command line takes it (cp437, cp850, cp1252,
// latin1, utf-8, utf-16, in any case), or nullopt.
std::optional<MessageCharset> MessageCharsetNamed(std::string_view name);
constexpr char kMessageCharsetNames[] = "cp437, cp850, cp1252, latin1, utf-8 or utf-16";
// How a named set is read; `utf8`, the program's UTF-8 decoder, reads
// UTF-8. Unnamed gives nullopt.
std::optional<TextDecoding> NamedTextDecoding(MessageCharset set, const CharacterDecoder& utf8);

struct MessageReading {
  std::string text;     // as MessageText holds it
  int lines = 0;        // text lines read
  std::string problem;  // why it was refused, naming the line and column; empty: read
};

// Text in the character set `decoding` reads, or in UTF-16 (little or big
// endian) when it begins with UTF-16's byte order mark, whatever that set.
// Lines end in LF or CR LF. The end-of-file mark of DOS (1Ah, Ctrl-Z) as
// the last character, or a few of them, ends the text. A tab is blanks up
// to the next multiple of 8; each line is padded with blanks to 75
// characters and ended with a CR; fewer than 15 lines end with the empty
// line that closes an entry. Refused: more than 15 lines, a line longer
// than 75 characters, a character the PC character set lacks or holds only
// as a control code, a control character other than tab (a 1Ah before the
// end too), bytes that are not text in the character set.
MessageReading ReadMessageText(std::string_view bytes, const TextDecoding& decoding);
