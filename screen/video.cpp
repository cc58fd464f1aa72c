/*
 * Stores characters and attributes straight into video memory, choosing segment and page offset by
 * the CRT port's low byte. Where a routine waits, it spins on the status port until a retrace has
 * just begun and stores one cell with interrupts off, so that no handler delays the store past
 * that moment.
 */
#include "screen/video.h"

#include <array>

#include "pc/pc.h"

namespace {

constexpr uint8_t kMonoPortLow = 0xB4;
constexpr uint8_t kColourPortLow = 0xD4;

// Starting byte offsets of the eight passes of the wipe: every group of
// eight columns closes from its two outer columns towards its middle.
constexpr std::array<uint16_t, 8> kWipeOrder = {0, 14, 2, 12, 4, 10, 6, 8};

uint8_t PortLow(const Pc& pc) { return uint8_t(pc.crt_port()); }

}  // namespace

bool MonoDisplayPort(const Pc& pc) { return PortLow(pc) == kMonoPortLow; }

// Called before WaitUntilRetrace to let a retrace already under way run out; the pair then returns
// at the start of a fresh one. Neither loop has a time limit.
void WaitWhileRetrace(Pc& pc, uint16_t port) {
  while (pc.in(port)&1) {
  }
}

void WaitUntilRetrace(Pc& pc, uint16_t port) {
  while (!(pc.in(port)&1)) {
  }
}

void MakeAttribute(int16_t foreground, int16_t background, int16_t& attr) {
  // Foreground bit 4 moves to bit 7, the top bit of the background's nibble: foreground 30 on
  // background 1 gives 16 + 128 + 14 = 158 (9Eh).
  attr = int16_t(((background & 15) * 16) | ((foreground & 16) * 8) | (foreground & 15));
}

int16_t MakeAttribute(int16_t foreground, int16_t background) {
  int16_t attr = 0;
  MakeAttribute(foreground, background, attr);
  return attr;
}

void PrintAt(Pc& pc, const std::string& text, int16_t row, int16_t column, int16_t attr,
             int16_t page, int16_t no_wait) {
  if (text.empty()) return;
  // Two bytes a cell: with 80 columns, row 2, column 3 is 2 * (80 + 2) = 164. Text past the row's
  // end runs on into the next row.
  uint16_t offset = uint16_t(2 * (((row - 1) & 0xFF) * pc.bda_byte(bda::kColumns) + (column - 1)));
  bool mono = MonoDisplayPort(pc);
  uint16_t segment = mono ? kMonoSegment : kColourSegment;
  if (!mono) offset = uint16_t(offset + page * pc.page_length());
  bool wait = !mono && no_wait == 0;
  uint16_t port = pc.status_port();
  uint16_t high = uint16_t((attr & 0xFF) << 8);
  for (unsigned char ch : text) {
    if (wait) {
      pc.cli();
      WaitWhileRetrace(pc, port);
      WaitUntilRetrace(pc, port);
      pc.pokew(segment, offset, uint16_t(high | ch));
      pc.sti();
    } else {
      pc.pokew(segment, offset, uint16_t(high | ch));
    }
    offset = uint16_t(offset + 2);
  }
}

void PaintAttributes(Pc& pc, int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr,
                     int16_t page, int16_t no_wait) {
  // Counts are kept in 8 bits: bottom = top - 1 paints nothing, but a bottom further above wraps
  // to a large count.
  uint8_t rows = uint8_t(bottom - top + 1);
  uint8_t cols = uint8_t(right - left + 1);
  bool colour = PortLow(pc) == kColourPortLow;
  uint16_t segment = colour ? kColourSegment : kMonoSegment;
  uint16_t start = colour ? uint16_t(page * 4096) : 0;
  bool wait = colour && (no_wait & 0xFF) == 0;
  uint16_t port = pc.status_port();
  // The final 1 picks the attribute byte, leaving characters alone; rows are taken as 160 bytes
  // whatever the mode.
  uint16_t row_offset = uint16_t(start + 160 * (top - 1) + 2 * (left - 1) + 1);
  for (int r = 0; r < rows; ++r, row_offset = uint16_t(row_offset + 160)) {
    uint16_t offset = row_offset;
    for (int k = 0; k < cols; ++k, offset = uint16_t(offset + 2)) {
      if (wait) {
        WaitWhileRetrace(pc, port);
        pc.cli();
        WaitUntilRetrace(pc, port);
        pc.poke(segment, offset, uint8_t(attr));
        pc.sti();
      } else {
        pc.poke(segment, offset, uint8_t(attr));
      }
    }
  }
}

void WipeScreen(Pc& pc, int16_t attr) {
  uint16_t segment = PortLow(pc) == kColourPortLow ? kColourSegment : kMonoSegment;
  uint16_t port = pc.status_port();
  // Ten groups of eight columns for each row: a 4096-byte page of 80 columns gives 51 / 2 = 25
  // rows, so 250 cells a pass and 2000 in eight passes.
  int cells_per_pass = 10 * ((pc.page_length() / pc.columns()) / 2);
  uint16_t cell = uint16_t((attr & 0xFF) << 8 | 0x20);
  for (uint16_t first : kWipeOrder) {
    uint16_t offset = first;
    for (int i = 0; i < cells_per_pass; ++i, offset = uint16_t(offset + 16)) {
      // The cell's moment: the fourth retrace start from here.
      WaitWhileRetrace(pc, port);
      pc.cli();
      for (int start = 0; start < 4; ++start) {
        if (start > 0) WaitWhileRetrace(pc, port);
        WaitUntilRetrace(pc, port);
      }
      pc.pokew(segment, offset, cell);
      pc.sti();
    }
  }
}

void ReplaceAttribute(Pc& pc, int16_t old_attr, int16_t new_attr) {
  bool mono = MonoDisplayPort(pc);
  uint16_t segment = mono ? kMonoSegment : kColourSegment;
  uint16_t port = pc.status_port();
  // Odd offsets 1 to 3999 are the attribute bytes of the first 2000 cells in the segment.
  for (uint16_t offset = 1; offset < 4000; offset = uint16_t(offset + 2)) {
    pc.cli();
    WaitWhileRetrace(pc, port);
    WaitUntilRetrace(pc, port);
    if (pc.peek(segment, offset) == uint8_t(old_attr)) {
      // The read has used up this retrace's start, so the store waits for the next one.
      WaitWhileRetrace(pc, port);
      WaitUntilRetrace(pc, port);
      pc.poke(segment, offset, uint8_t(new_attr));
    }
    pc.sti();
  }
}
