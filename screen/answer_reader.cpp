/*
 * Turns a typed line into a text or a 16-bit integer, reporting a bad answer as a refusal in the
 * result. A number is read in two stages: a scanner takes the part that forms the number and
 * reports its value and where it ends, then ReadNumber checks the suffix, the rest of the line and
 * the range, in that order. The first check that fails decides the refusal.
 */
#include "screen/answer_reader.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

bool Skippable(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

size_t SkipLeading(const std::string& line, size_t i = 0) {
  while (i < line.size() && Skippable(line[i])) ++i;
  return i;
}

// Stricter than Skippable: a tab behind a closing quote counts as text.
bool OnlyBlanksFrom(const std::string& line, size_t i) {
  for (; i < line.size(); ++i)
    if (line[i] != ' ') return false;
  return true;
}

// A number as typed: its value and what its form allows.
struct TypedNumber {
  double value = 0;
  bool has_exponent = false;
  size_t end = 0;  // just behind its last character
};

bool IsDigit(char ch, int base) {
  if (ch >= '0' && ch <= '9') return ch - '0' < base;
  if (base != 16) return false;
  return (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

int DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  // Setting bit 0x20 folds capitals to small letters, so both F and f give 15. The caller must
  // have passed the character through IsDigit.
  return (ch | 0x20) - 'a' + 10;
}

// "&H" and hexadecimal digits, "&O" or "&" alone and octal digits.
std::optional<TypedNumber> ScanBased(const std::string& line, size_t i) {
  ++i;  // the "&"
  int base = 8;
  if (i < line.size() && (line[i] == 'H' || line[i] == 'h'))
    base = 16, ++i;
  else if (i < line.size() && (line[i] == 'O' || line[i] == 'o'))
    ++i;
  TypedNumber n;
  size_t first = i;
  // Summing in a double keeps a long run of digits from wrapping round to a small value; it stays
  // large and fails the range check later.
  for (; i < line.size() && IsDigit(line[i], base); ++i)
    n.value = n.value * base + DigitValue(line[i]);
  if (i == first) return std::nullopt;
  n.end = i;
  return n;
}

// A decimal number: sign, digits with a point, an E or D exponent; blanks,
// tabs and line feeds between its characters do not count.
std::optional<TypedNumber> ScanDecimal(const std::string& line, size_t i) {
  std::string form;  // what strtod reads
  TypedNumber n;
  auto next = [&](size_t j) {  // the next character that counts, from j
    while (j < line.size() && Skippable(line[j])) ++j;
    return j;
  };
  auto take = [&](char ch) {
    form += ch;
    // The end is noted before blanks are skipped, so it lies directly behind the last character
    // used. A suffix must therefore follow without a gap: "12%" is read, "12 %" is unreadable.
    n.end = i + 1;
    i = next(i + 1);
  };
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) take(line[i]);
  int digits = 0;
  bool point = false;
  while (i < line.size() && (IsDigit(line[i], 10) || (line[i] == '.' && !point))) {
    if (line[i] == '.')
      point = true;
    else
      ++digits;
    take(line[i]);
  }
  if (digits == 0) return std::nullopt;
  if (i < line.size() && (line[i] == 'E' || line[i] == 'e' || line[i] == 'D' || line[i] == 'd')) {
    n.has_exponent = true;
    // strtod does not know the D exponent, so both letters become e.
    form += 'e';
    n.end = i + 1;
    i = next(i + 1);
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) take(line[i]);
    bool exponent_digits = false;
    while (i < line.size() && IsDigit(line[i], 10)) {
      exponent_digits = true;
      take(line[i]);
    }
    // A bare exponent counts as zero: "5E" and "5E-" both read as 5.
    if (!exponent_digits) form += '0';
  }
  n.value = std::strtod(form.c_str(), nullptr);
  return n;
}

}  // namespace

Reading<std::string> ReadText(const std::string& line) {
  size_t i = SkipLeading(line);
  if (i < line.size() && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    // Without a closing quote the text keeps its trailing blanks.
    if (close == std::string::npos) return {line.substr(i + 1)};
    if (!OnlyBlanksFrom(line, close + 1)) return {{}, Refusal::Unreadable};
    return {line.substr(i + 1, close - i - 1)};
  }
  if (line.find(',', i) != std::string::npos) return {{}, Refusal::Unreadable};
  std::string text = line.substr(i);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return {text};
}

Reading<int16_t> ReadNumber(const std::string& line) {
  size_t i = SkipLeading(line);
  if (i == line.size()) return {0};
  std::optional<TypedNumber> typed = line[i] == '&' ? ScanBased(line, i) : ScanDecimal(line, i);
  if (!typed) return {0, Refusal::Unreadable};
  size_t rest = typed->end;
  double value = typed->value;
  bool integral = std::nearbyint(value) == value;
  if (rest < line.size()) {
    char suffix = line[rest];
    if (suffix == '%' || suffix == '&' || suffix == '!' || suffix == '#') ++rest;
    // The % suffix demands a plain whole number in range, so "2.5%", "1E2%" and "40000%" are type
    // mismatches, while "40000" alone goes on to overflow.
    if (suffix == '%' && (!integral || typed->has_exponent || value < -32768 || value > 32767))
      return {0, Refusal::TypeMismatch};
    if (suffix == '&' && !integral) return {0, Refusal::TypeMismatch};
  }
  for (; rest < line.size(); ++rest)
    if (!Skippable(line[rest])) return {0, Refusal::Unreadable};
  // Half-way values round away from zero.
  double rounded = std::round(value);
  // The range is tested after rounding and before the cast, which is undefined for values that do
  // not fit: 32767.4 gives 32767, but 32767.5 rounds to 32768 and is refused, as is an infinity
  // from a huge exponent.
  if (!(rounded >= -32768 && rounded <= 32767)) return {0, Refusal::Overflow};
  return {int16_t(rounded)};
}
