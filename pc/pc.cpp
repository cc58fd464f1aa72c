/*
 * Sets up the emulated machine's memory and carries its memory stores, status port reads and
 * screen cell lookups. The constructor fills the BIOS data area first, because the column count,
 * page length and status port are later read back from there. Stores through the poke methods
 * raise the activity count, while the constructor's own writes go straight to memory and leave it
 * alone.
 */
#include "pc/pc.h"

#include <ostream>

#include "pc/font.h"

Pc::Pc(Host& h, Adapter a) : host(h), adapter(a) {
  bool colour = a == Adapter::Colour;
  set_bda_byte(bda::kVideoMode, colour ? 3 : 7);
  set_bda_word(bda::kColumns, 80);
  set_bda_word(bda::kPageLength, 4096);
  set_bda_word(bda::kPageStart, 0);
  set_bda_byte(bda::kActivePage, 0);
  set_bda_word(bda::kCrtPort, colour ? 0x3D4 : 0x3B4);
  set_bda_word(bda::kCursorShape, colour ? 0x0607 : 0x0B0C);
  set_bda_byte(bda::kRowsMinusOne, 24);
  // Equal head and tail mean an empty keyboard buffer.
  set_bda_word(bda::kKeyboardHead, bda::kKeyboardBuffer);
  set_bda_word(bda::kKeyboardTail, bda::kKeyboardBuffer);
  // The screen as a freshly booted machine leaves it: blanks, light grey.
  uint16_t segment = video_segment();
  uint32_t size = colour ? kColourVideoSize : kMonoVideoSize;
  for (uint32_t off = 0; off < size; off += 2) {
    memory[linear(segment, uint16_t(off))] = 0x20;
    memory[linear(segment, uint16_t(off + 1))] = 0x07;
  }
  load_font(*this);
}

void Pc::poke(uint16_t segment, uint16_t offset, uint8_t value) {
  memory[linear(segment, offset)] = value;
  activity++;
}

namespace {
// Kept out of the store itself, which runs for every character printed.
[[gnu::noinline]] void LogStore(std::vector<CellStore>& log, const CellStore& store) {
  log.push_back(store);
}
}  // namespace

void Pc::pokew(uint16_t segment, uint16_t offset, uint16_t value) {
  memory[linear(segment, offset)] = uint8_t(value);
  // The high byte's offset wraps inside the segment: a word stored at 0xFFFF puts it at offset 0.
  memory[linear(segment, uint16_t(offset + 1))] = uint8_t(value >> 8);
  activity++;
  if (store_log) LogStore(*store_log, {segment, offset, value});
}

void Pc::pokew_cells(uint16_t segment, uint16_t offset, uint8_t attribute,
                     const uint8_t* characters, size_t count) {
  const uint32_t first = linear(segment, offset);
  // The direct copy needs a run that wraps neither at the segment's end nor at the top of memory,
  // and no log, which takes one entry per cell. Two cells at offset 0xFFFE go through pokew
  // instead, the second landing at offset 0.
  if (!store_log && offset + 2 * count <= 0x10000 && first + 2 * count <= memory.size()) {
    uint8_t* cell = memory.data() + first;
    for (size_t i = 0; i < count; ++i, cell += 2) {
      cell[0] = characters[i];
      cell[1] = attribute;
    }
    activity += count;
    return;
  }
  for (size_t i = 0; i < count; ++i, offset = uint16_t(offset + 2))
    pokew(segment, offset, uint16_t(attribute << 8 | characters[i]));
}

uint8_t Pc::in(uint16_t port) {
  service();
  if (port != status_port()) return 0xFF;
  uint64_t t = host.now_ns();
  // With t = 60,000 this is true (52,656 or more); at 63,556 a new line starts and it is false.
  bool retrace = t % kLineNs >= kLineNs - kRetraceNs;
  // Counts only rises that a read sees; a retrace between two reads goes uncounted.
  if (retrace && !last_retrace) retrace_starts++;
  last_retrace = retrace;
  return retrace ? 0x01 : 0x00;
}

uint16_t cell_at(const Pc& pc, int page, int row, int column) {
  uint16_t segment = pc.video_segment();
  // With 80 columns and 4096-byte pages, page 1, row 2, column 3 is at 4096 + 2 * 163 = 4422;
  // monochrome ignores the page.
  uint32_t base = pc.adapter == Adapter::Colour ? uint32_t(page) * pc.page_length() : 0;
  uint16_t offset = uint16_t(base + 2 * (row * pc.columns() + column));
  return pc.peekw(segment, offset);
}

std::ostream& operator<<(std::ostream& os, const KeyPress& k) {
  os << "KeyPress{scan=0x" << std::hex << int(k.scan) << " shifts=0x" << int(k.shifts);
  if (k.character) os << " char=0x" << int(k.character);
  return os << std::dec << "}";
}
