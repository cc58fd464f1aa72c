// The batch mode's message reader under random text of any bytes.
//
// What must hold:
// - no text crashes the reader;
// - a refused text leaves no message, and its problem names a line from 1
//   to 16 (and a column from 1 to 76 where it names one);
// - a read text gives at most 15 lines; the message is 76 bytes a line, one
//   closing line more when there are fewer than 15, each line 75 characters
//   that a message line may hold (20h to 7Eh, 80h to FFh) and one CR;
// - the message, written back as UTF-8 text (its lines without their
//   trailing blanks), reads as the same message.
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/batch_message.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/unit/message_decoding.h"

namespace {

bool Holdable(uint8_t ch) { return (ch >= 0x20 && ch < 0x7F) || ch >= 0x80; }

// "line N" or "line N, column C" at the start of the problem.
void CheckProblem(const std::string& problem) {
  FuzzCheck(problem.rfind("line ", 0) == 0, "a problem names its line");
  long line = std::strtol(problem.c_str() + 5, nullptr, 10);
  FuzzCheck(line >= 1 && line <= 16, "the line named is 1 to 16");
  size_t column_at = problem.find(", column ");
  if (column_at != std::string::npos && column_at < problem.find(':')) {
    long column = std::strtol(problem.c_str() + column_at + 9, nullptr, 10);
    FuzzCheck(column >= 1 && column <= 76, "the column named is 1 to 76");
  }
}

void CheckRoundTrip(const MessageReading& r) {
  std::string text;
  for (int i = 0; i < r.lines; ++i) {
    std::string field = r.text.substr(size_t(i) * 76, 75);
    while (!field.empty() && field.back() == ' ') field.pop_back();
    for (char ch : field) {
      uint8_t code = uint8_t(ch);
      if (code == 0xFF) {
        text += "\xC2\xA0";  // shown as a blank; typed as a no-break space
        continue;
      }
      if (unicode_to_cp437(cp437_to_unicode(code)) != code) return;  // a shared glyph
      append_utf8(text, code);
    }
    text += '\n';
  }
  MessageReading again = ReadInLocale(text);
  FuzzCheck(again.problem.empty(), "a message written back as text is not refused");
  FuzzCheck(again.text == r.text, "a message written back as text reads the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::setlocale(LC_CTYPE, "C");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  MessageReading r = ReadInLocale(bytes);
  if (!r.problem.empty()) {
    FuzzCheck(r.text.empty(), "a refused text leaves no message");
    CheckProblem(r.problem);
    return 0;
  }
  FuzzCheck(r.lines >= 0 && r.lines <= 15, "at most 15 lines");
  size_t fields = size_t(r.lines) + (r.lines > 0 && r.lines < 15 ? 1 : 0);
  FuzzCheck(r.text.size() == fields * 76, "76 bytes a line, and the closing line");
  for (size_t i = 0; i < r.text.size(); ++i) {
    uint8_t ch = uint8_t(r.text[i]);
    FuzzCheck(i % 76 == 75 ? ch == '\r' : Holdable(ch), "75 holdable characters and a CR");
  }
  if (r.lines > 0 && r.lines < 15)
    FuzzCheck(r.text.substr(r.text.size() - 76) == std::string(75, ' ') + "\r",
              "the closing line is empty");
  CheckRoundTrip(r);
  return 0;
}
