#include "screen/text.h"

#include "errors/errors.h"

std::string Join(const std::string& a, const std::string& b) {
  if (a.size() + b.size() > kMaxTextLength) RaiseError(err::kIllegalFunctionCall);
  return a + b;
}

std::string LeftText(const std::string& text, int n) {
  if (n < 0) RaiseError(err::kIllegalFunctionCall);
  // The negative test must come first, as the cast would make -1 a huge count; substr itself stops
  // at the text's end.
  return text.substr(0, size_t(n));
}

std::string Blanks(int n) { return RepeatChar(n, ' '); }

std::string RepeatChar(int n, int code) {
  if (n < 0 || size_t(n) > kMaxTextLength) RaiseError(err::kIllegalFunctionCall);
  return std::string(size_t(n), char(code & 0xFF));
}

std::string CharText(int code) {
  if (code < 0 || code > 255) RaiseError(err::kIllegalFunctionCall);
  return std::string(1, char(code));
}

std::string NumberText(int16_t n) {
  // The sign's place, then the digits.
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -int(n) : int(n));
}

std::string TrimLeft(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : text.substr(i);
}

// The length never changes: "abcde" at position 4 with "XYZ" becomes "abcXY". An empty text has no
// valid position and raises the error.
void ReplaceText(std::string& text, int position, const std::string& with) {
  if (position < 1 || size_t(position) > text.size()) RaiseError(err::kIllegalFunctionCall);
  for (size_t i = 0; i < with.size() && position - 1 + i < text.size(); ++i)
    text[position - 1 + i] = with[i];
}
