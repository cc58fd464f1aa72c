/*
 * Reads the band's text back from the PC's screen cells and matches the clicked column against it,
 * so clickable spans follow what is displayed.
 */
#include "host/terminal_mouse.h"

#include <string>

#include "host/terminal_frame.h"
#include "pc/pc.h"

namespace {

constexpr int kBandRow = 1;

// One byte per cell, so an index into the text is also a column.
std::string RowCharacters(const Pc& pc, int row) {
  std::string text;
  for (int c = 0; c < kScreenColumns; ++c)
    text += char(cell_at(pc, pc.active_page(), row, c) & 0xFF);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<int> FunctionKeyUnder(const Pc& pc, int row, int column) {
  if (row != kBandRow || column < 0 || column >= kScreenColumns) return std::nullopt;
  std::string text = RowCharacters(pc, row);
  // Each "F<n> (<label>)" from its F to its closing bracket.
  for (size_t start = text.find('F'); start != std::string::npos;
       start = text.find('F', start + 1)) {
    size_t at = start + 1;
    int number = 0;
    // Stopping once past 10 keeps long digit runs from overflowing: F123 stops at the 3 and fails
    // the bracket test.
    while (at < text.size() && IsDigit(text[at]) && number <= 10)
      number = number * 10 + (text[at++] - '0');
    if (at == start + 1 || text.compare(at, 2, " (") != 0) continue;
    size_t close = text.find(')', at);
    // No closing bracket from here on means none for a later F either.
    if (close == std::string::npos) break;
    if (size_t(column) >= start && size_t(column) <= close && number >= 1 && number <= 10)
      return number;
  }
  return std::nullopt;
}
