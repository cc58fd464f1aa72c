/*
 * Formats a row's attribute bytes as zero-padded hex, so 1Eh, 05h gives "1E05".
 */
#include "screen_snapshot.h"

#include <cstdio>

std::string AttrRow(const Pc& pc, int row, int first, int last) {
  std::string s;
  char buf[4];
  for (int c = first; c <= last; ++c) {
    std::snprintf(buf, sizeof buf, "%02X", AttrAt(pc, row, c));
    s += buf;
  }
  return s;
}
