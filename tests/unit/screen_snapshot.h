// Reading the emulated screen the way a person sees it.
#pragma once
#include <string>
#include <vector>

#include "host/headless/host.h"
#include "pc/pc.h"

// Row 1..25 of the active page as text (characters only).
inline std::string RowText(const Pc& pc, int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += char(cell_at(pc, pc.active_page(), row - 1, c) & 0xFF);
  return s;
}
// Columns first..last (1-based, inclusive) of a row.
inline std::string CellsText(const Pc& pc, int row, int first, int last) {
  return RowText(pc, row).substr(size_t(first - 1), size_t(last - first + 1));
}
inline uint8_t AttrAt(const Pc& pc, int row, int column) {
  return uint8_t(cell_at(pc, pc.active_page(), row - 1, column - 1) >> 8);
}
inline uint8_t CharAt(const Pc& pc, int row, int column) {
  return uint8_t(cell_at(pc, pc.active_page(), row - 1, column - 1));
}
// The hardware cursor of the active page, 1-based.
inline int CursorRow(const Pc& pc) { return (pc.cursor_position(pc.active_page()) >> 8) + 1; }
inline int CursorColumn(const Pc& pc) { return (pc.cursor_position(pc.active_page()) & 0xFF) + 1; }
inline bool CursorShown(const Pc& pc) { return !((pc.cursor_shape() >> 8) & bda::kCursorOff); }
// Row of attributes as two hex digits per cell from first to last.
std::string AttrRow(const Pc& pc, int row, int first = 1, int last = 80);

// Every store of a cell into the PC's video memory while it lives, in order.
struct StoreLog : std::vector<CellStore> {
  explicit StoreLog(Pc& pc) : pc(pc) { pc.store_log = this; }
  ~StoreLog() { pc.store_log = nullptr; }
  StoreLog(const StoreLog&) = delete;
  StoreLog& operator=(const StoreLog&) = delete;
  Pc& pc;
};

// A headless machine for one test.
using Machine = HeadlessMachine;
