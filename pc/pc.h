// The emulated PC: one megabyte of memory with the BIOS data area, the
// video memory of a colour and a monochrome adapter and the 8x8 font table at
// their real addresses; the display status port; the interrupt flag; the link
// to the host that supplies time, keys, files and the rest of the outside
// world.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/bios_data.h"
#include "pc/host.h"
#include "pc/key.h"

enum class Adapter { Colour, Monochrome };

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kFontSegment = 0xF000;
constexpr uint16_t kFontOffset = 0xFA6E;
constexpr uint32_t kColourVideoSize = 8 * 4096;
constexpr uint32_t kMonoVideoSize = 4096;

constexpr uint64_t kLineNs = 63'556;     // one scan line at 15.734 kHz
constexpr uint64_t kRetraceNs = 10'900;  // the horizontal retrace at its end

// One store of a 16-bit cell into video memory, for tests that check order.
struct CellStore {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint16_t cell = 0;  // low byte character, high byte attribute
};

struct Pc {
  explicit Pc(Host& host, Adapter adapter = Adapter::Colour);

  Host& host;
  Adapter adapter = Adapter::Colour;
  std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 20, 0);

  // Counters the hosts and tests read.
  uint64_t activity = 0;        // bumps on every change the user could see or feel
  uint64_t retrace_starts = 0;  // status reads that saw bit 0 rise
  uint64_t bells = 0;           // speaker beeps
  bool last_retrace = false;
  bool interrupts = true;    // the CPU's interrupt flag
  bool ctrl_c_check = true;  // DOS Ctrl-C checking
  int open_files = 0;        // files the program holds open now
  int held_files = 0;        // of them, those a run keeps open between its files (its journal)
  // A test's seam: where it points, every store of a cell into video memory
  // is logged, in order.
  std::vector<CellStore>* store_log = nullptr;

  // The keyboard hook: sees every press first; returns true to take it.
  std::function<bool(const KeyPress&)> keyboard_hook;

  // Memory by segment:offset.
  static uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((uint32_t(segment) << 4) + offset) & 0xFFFFF;
  }
  uint8_t peek(uint16_t segment, uint16_t offset) const { return memory[linear(segment, offset)]; }
  uint16_t peekw(uint16_t segment, uint16_t offset) const {
    return uint16_t(peek(segment, offset) | peek(segment, uint16_t(offset + 1)) << 8);
  }
  void poke(uint16_t segment, uint16_t offset, uint8_t value);
  void pokew(uint16_t segment, uint16_t offset, uint16_t value);
  // The same as pokew of (attribute << 8 | character) for each character in
  // turn, at offset, offset + 2, ...: a run of cells of one colour.
  void pokew_cells(uint16_t segment, uint16_t offset, uint8_t attribute, const uint8_t* characters,
                   size_t count);

  // The BIOS data area.
  uint8_t bda_byte(uint16_t offset) const { return memory[bda::kBase + offset]; }
  uint16_t bda_word(uint16_t offset) const {
    return uint16_t(memory[bda::kBase + offset] | memory[bda::kBase + offset + 1] << 8);
  }
  void set_bda_byte(uint16_t offset, uint8_t v) { memory[bda::kBase + offset] = v; }
  void set_bda_word(uint16_t offset, uint16_t v) {
    memory[bda::kBase + offset] = uint8_t(v);
    memory[bda::kBase + offset + 1] = uint8_t(v >> 8);
  }
  uint8_t video_mode() const { return bda_byte(bda::kVideoMode); }
  uint16_t columns() const { return bda_word(bda::kColumns); }
  uint16_t page_length() const { return bda_word(bda::kPageLength); }
  uint16_t page_start() const { return bda_word(bda::kPageStart); }
  uint8_t active_page() const { return bda_byte(bda::kActivePage); }
  uint16_t crt_port() const { return bda_word(bda::kCrtPort); }
  // The display status port, six above the CRT controller's.
  uint16_t status_port() const { return uint16_t(crt_port() + 6); }
  uint16_t cursor_shape() const { return bda_word(bda::kCursorShape); }
  uint16_t cursor_position(uint8_t page) const {
    return bda_word(uint16_t(bda::kCursorPositions + 2 * (page & 7)));
  }
  uint8_t keyboard_flags() const { return bda_byte(bda::kKeyboardFlags); }
  bool insert_on() const { return keyboard_flags() & bda::kInsert; }
  uint16_t video_segment() const {
    return adapter == Adapter::Colour ? kColourSegment : kMonoSegment;
  }

  // I/O ports. Only the display status port answers; reading it is a point
  // at which the host may deliver a key press.
  uint8_t in(uint16_t port);

  // The interrupt flag. While it is clear the host delivers no key press.
  void cli() { interrupts = false; }
  void sti() { interrupts = true; }

  // A point at which an interrupt could have happened.
  void service() { host.service(*this); }
  // The program looked for work and found none (an empty keyboard test, a
  // poll point with nothing to run).
  void idle() { host.idle(*this); }

  // The keyboard interrupt: a make code with the shift state arrives.
  void keyboard_interrupt(const KeyPress& press);
};

// The cell memory of the adapter in use, for hosts and tests: page p, cell
// (row, column) counted from 0.
uint16_t cell_at(const Pc& pc, int page, int row, int column);
