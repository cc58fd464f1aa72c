// The screen as a person reads it, for golden snapshots: frame, shade and
// block characters as their Unicode look-alikes, attributes as letters from a
// legend that each test gives.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "screen_snapshot.h"

// The glyph of a code as UTF-8: ASCII as it is, the frame, shade and block
// characters that windows and banners use as box-drawing characters, any
// other code as "?".
inline std::string GlyphText(uint8_t code) {
  static const std::map<uint8_t, const char*> kBoxes = {
      {176, "░"}, {179, "│"}, {183, "╖"}, {184, "╕"}, {186, "║"}, {187, "╗"},
      {188, "╝"}, {189, "╜"}, {190, "╛"}, {191, "┐"}, {192, "└"}, {196, "─"},
      {200, "╚"}, {201, "╔"}, {205, "═"}, {211, "╙"}, {212, "╘"}, {213, "╒"},
      {214, "╓"}, {217, "┘"}, {218, "┌"}, {219, "█"},
  };
  if (code >= 32 && code < 127) return std::string(1, char(code));
  auto it = kBoxes.find(code);
  return it == kBoxes.end() ? "?" : it->second;
}

// Columns first..last of a row, as UTF-8.
inline std::string ViewRow(const Pc& pc, int row, int first = 1, int last = 80) {
  std::string s;
  for (int c = first; c <= last; ++c) s += GlyphText(CharAt(pc, row, c));
  return s;
}

// Columns first..last of a row as one legend letter per cell ('?' for an
// attribute that is not in the legend).
inline std::string AttrView(const Pc& pc, int row, const std::map<uint8_t, char>& legend,
                            int first = 1, int last = 80) {
  std::string s;
  for (int c = first; c <= last; ++c) {
    auto it = legend.find(AttrAt(pc, row, c));
    s += it == legend.end() ? '?' : it->second;
  }
  return s;
}
