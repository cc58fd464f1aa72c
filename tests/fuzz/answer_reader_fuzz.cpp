// The readers of line-input answers under random lines of any bytes.
//
// What must hold:
// - no line crashes either reader;
// - a readable text answer has no blanks, tabs or line feeds at its start
//   and no blanks at its end unless it was quoted, and holds no comma unless
//   quoted; a quoted answer holds no quote; blanks put before a line do not
//   change its answer;
// - any text without a quote, quoted, reads as itself;
// - a readable number stays readable, with the same value, with blanks put
//   before or behind it;
// - a number made of digits only, 0 to 32767 (leading zeros, blanks around
//   it or between its digits, a sign, a % suffix, or written as &H or &O)
//   reads as its value; 32768 and above, as digits, overflow.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "screen/answer_reader.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool Skippable(char c) { return c == ' ' || c == '\t' || c == '\n'; }

void CheckText(const std::string& line) {
  Reading<std::string> r = ReadText(line);
  if (r.refusal != Refusal::None) {
    FuzzCheck(r.refusal == Refusal::Unreadable, "a text is only ever unreadable");
    return;
  }
  const std::string& t = r.value;
  FuzzCheck(t.size() <= line.size(), "a text answer is never longer than its line");
  FuzzCheck(line.find(t) != std::string::npos, "a text answer is a piece of its line");
  size_t first = 0;
  while (first < line.size() && Skippable(line[first])) ++first;
  bool quoted = first < line.size() && line[first] == '"';
  if (quoted) {
    FuzzCheck(t.find('"') == std::string::npos, "a quoted answer holds no quote");
  } else {
    FuzzCheck(t.empty() || !Skippable(t.front()), "no blank, tab or line feed at the start");
    FuzzCheck(t.empty() || t.back() != ' ', "no blank at the end");
    FuzzCheck(t.find(',') == std::string::npos, "no comma outside quotes");
  }
  Reading<std::string> behind_blanks = ReadText("  " + line);
  FuzzCheck(behind_blanks.refusal == Refusal::None && behind_blanks.value == t,
            "blanks before a text answer do not count");
}

void CheckQuoted(const std::string& line) {
  std::string plain;
  for (char c : line)
    if (c != '"') plain += c;
  Reading<std::string> r = ReadText("\"" + plain + "\"");
  FuzzCheck(r.refusal == Refusal::None && r.value == plain, "a quoted text reads as itself");
}

void CheckNumber(const std::string& line) {
  Reading<int16_t> r = ReadNumber(line);
  if (r.refusal != Refusal::None) return;
  for (const std::string& padded : {" " + line, line + " ", "\t\n" + line + "  "}) {
    Reading<int16_t> again = ReadNumber(padded);
    FuzzCheck(again.refusal == Refusal::None && again.value == r.value,
              "blanks around a number do not change it");
  }
}

std::string WithBlanksBetween(const std::string& digits, FuzzedDataProvider& in) {
  std::string out;
  for (char d : digits) {
    out += d;
    if (in.ConsumeBool()) out += in.PickValueInArray({' ', '\t', '\n'});
  }
  return out;
}

void ExpectValue(const std::string& line, int value, const char* what) {
  Reading<int16_t> r = ReadNumber(line);
  FuzzCheck(r.refusal == Refusal::None && r.value == value, what);
}

void CheckDigits(FuzzedDataProvider& in) {
  int value = in.ConsumeIntegralInRange(0, 32767);
  std::string digits = std::string(in.ConsumeIntegralInRange(0, 3), '0') + std::to_string(value);
  std::string before(in.ConsumeIntegralInRange(0, 3), ' ');
  std::string behind(in.ConsumeIntegralInRange(0, 3), ' ');
  if (in.ConsumeBool()) before += '\t';
  ExpectValue(before + digits + behind, value, "digits read as their value");
  ExpectValue(WithBlanksBetween(digits, in), value, "blanks between digits do not count");
  ExpectValue(before + "-" + digits, -value, "a minus sign negates");
  ExpectValue(before + "+" + digits + "%" + behind, value, "a plus sign and % keep the value");
  char based[16];
  std::snprintf(based, sizeof based, in.ConsumeBool() ? "&H%X" : "&h%x", unsigned(value));
  ExpectValue(based, value, "&H and hexadecimal digits");
  std::snprintf(based, sizeof based, in.ConsumeBool() ? "&O%o" : "&%o", unsigned(value));
  ExpectValue(based, value, "&O or & and octal digits");

  int big = in.ConsumeIntegralInRange(32768, 999999);
  Reading<int16_t> r = ReadNumber(std::to_string(big));
  FuzzCheck(r.refusal == Refusal::Overflow, "above 32767 overflows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  CheckText(line);
  CheckQuoted(line);
  CheckNumber(line);
  FuzzedDataProvider in(data, size);
  CheckDigits(in);
  return 0;
}
