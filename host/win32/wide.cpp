/*
 * Each conversion asks the system for the length first, then fills a string of exactly that size;
 * empty input or a failed call gives an empty string.
 */
#include "host/win32/wide.h"

std::wstring Wide(std::string_view text, UINT page) {
  // Without MB_ERR_INVALID_CHARS, malformed UTF-8 is replaced, not refused.
  int length = MultiByteToWideChar(page, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(page, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide, UINT page) {
  // The last two arguments must stay null: with CP_UTF8 the call fails otherwise.
  int length =
      WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(size_t(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(page, 0, wide.data(), int(wide.size()), text.data(), length, nullptr,
                        nullptr);
  return text;
}
