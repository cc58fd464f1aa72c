// The field editor's key handling on a headless PC: random options, a
// random field within the caller's contract, random key presses through the
// keyboard interrupt, then Enter (and, for a field that must be filled, End,
// enough characters to fill it, and Enter again).
//
// What must hold when the editing ends:
// - the text is as long as before, and the length handed back is 0 to width;
// - the field's cells show the text up to that length, then the fill
//   character, all in the field's attribute; no other cell has changed;
// - the cursor shape is the one set before the call, the cursor stands on
//   the field's row within the field;
// - the exit key is one the options allow, and a field that must be filled
//   only ends full.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/host.h"
#include "pc/bios_data.h"
#include "pc/key_map.h"
#include "pc/pc.h"
#include "pc/video_bios.h"
#include "screen/field_editor.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr uint8_t kHeld[] = {0,
                             bda::kLeftShift,
                             bda::kCtrl,
                             bda::kAlt,
                             bda::kCtrl | bda::kLeftShift,
                             bda::kAlt | bda::kCtrl};

KeyPress RandomKey(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return press_for_char(in.ConsumeIntegral<uint8_t>());
  uint8_t scan_code = in.ConsumeIntegralInRange<uint8_t>(1, scan::F12);
  return {scan_code, in.PickValueInArray(kHeld), 0};
}

// A character the field takes, to fill it with, if there is one.
std::optional<uint8_t> AcceptedCharacter(int16_t classes) {
  struct ClassChar {
    int16_t bit;
    uint8_t character;
  };
  constexpr ClassChar kChars[] = {{field_class::kDigits, '7'},
                                  {field_class::kOtherPrintable, '#'},
                                  {field_class::kBlank, ' '},
                                  {field_class::kHigh, 0xB1},
                                  {field_class::kLetters, 'q'}};
  for (const ClassChar& c : kChars)
    if (classes & c.bit) return c.character;
  return std::nullopt;
}

struct Field {
  uint8_t page = 0;
  uint8_t row = 0;
  uint8_t column = 0;
  int width = 0;
};

uint32_t CellOffset(const Pc& pc, const Field& f, int i) {
  return pc.page_start() + 2u * (f.row * pc.columns() + f.column + unsigned(i));
}

uint8_t* VideoMemory(Pc& pc) { return &pc.memory[Pc::linear(pc.video_segment(), 0)]; }

// Every cell of the adapter's memory painted, so that a cell the editor
// leaves alone can be told from one it drew.
const std::vector<uint8_t>& PaintScreen(Pc& pc, uint32_t size) {
  static const std::vector<uint8_t> kPainted = [] {
    std::vector<uint8_t> cells(kColourVideoSize);
    for (uint32_t off = 0; off < cells.size(); off += 2) {
      cells[off] = uint8_t(0xFE - (off >> 1) % 3);
      cells[off + 1] = 0x4E;
    }
    return cells;
  }();
  std::memcpy(VideoMemory(pc), kPainted.data(), size);
  return kPainted;
}

// The adapter's memory before the field's first cell and behind its last.
bool OutsideFieldUnchanged(Pc& pc, const Field& f, const std::vector<uint8_t>& before,
                           uint32_t size) {
  const uint8_t* now = VideoMemory(pc);
  uint32_t first = CellOffset(pc, f, 0);
  uint32_t behind = CellOffset(pc, f, f.width);
  return std::memcmp(now, before.data(), first) == 0 &&
         std::memcmp(now + behind, before.data() + behind, size - behind) == 0;
}

// A fresh machine for every input, its host (the run loop, which holds
// state of its own) and its PC both.
struct Machine {
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<Pc> pc;
};

Pc& FreshPc(Adapter adapter) {
  static Machine m;
  m.pc.reset();
  m.host = std::make_unique<HeadlessHost>();
  m.pc = std::make_unique<Pc>(*m.host, adapter);
  return *m.pc;
}

bool ExitKeyAllowed(const FieldOptions& o, bool empty_text, bool full, int16_t exit_key) {
  if (exit_key == 13 || exit_key == 27) return true;
  if (exit_key == 9) return o.TabExits;
  if (exit_key == 0) return empty_text || (o.ExitWhenFull && full) || o.ExitOnSpecialKey;
  return exit_key < 0 && exit_key >= -255 && o.ExitOnSpecialKey;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Adapter adapter = in.ConsumeBool() ? Adapter::Monochrome : Adapter::Colour;
  Pc& pc = FreshPc(adapter);
  HeadlessHost& host = static_cast<HeadlessHost&>(pc.host);

  FieldOptions options;
  SetFieldKeyOptions(options, in.ConsumeIntegral<int16_t>(), in.ConsumeIntegral<int16_t>() & 1);
  std::string fill = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 2));
  SetFieldDisplayOptions(options, fill, in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool(),
                         in.ConsumeBool());
  int16_t classes = in.ConsumeIntegral<int16_t>();
  if (in.ConsumeBool()) classes = field_class::kAll;
  int16_t must_fill = in.ConsumeIntegralInRange(0, 7) == 0;
  int16_t attr = in.ConsumeIntegral<int16_t>();

  Field f;
  f.width = in.ConsumeIntegralInRange(0, 80);
  f.row = in.ConsumeIntegralInRange<uint8_t>(0, 24);
  f.column = in.ConsumeIntegralInRange<uint8_t>(0, uint8_t(80 - f.width));
  if (adapter == Adapter::Colour) {
    f.page = in.ConsumeIntegralInRange<uint8_t>(0, 7);
    pc.set_bda_byte(bda::kActivePage, f.page);
    pc.set_bda_word(bda::kPageStart, uint16_t(f.page * pc.page_length()));
  }
  int16_t length = in.ConsumeIntegralInRange<int16_t>(0, int16_t(f.width));
  SetFieldCursorOptions(options, in.ConsumeIntegralInRange<int16_t>(0, int16_t(length + 1)),
                        in.ConsumeBool());
  if (in.ConsumeBool()) pc.set_bda_byte(bda::kKeyboardFlags, bda::kInsert);

  int keys = in.ConsumeIntegralInRange(0, 48);
  for (int k = 0; k < keys; ++k) host.press(RandomKey(in));
  host.press(press_for_char('\r'));
  std::optional<uint8_t> filler = uint8_t(classes) ? AcceptedCharacter(classes) : std::nullopt;
  if (must_fill && filler) {
    host.press({scan::End, 0, 0});
    for (int i = 0; i < f.width; ++i) host.press(press_for_char(*filler));
    host.press(press_for_char('\r'));
  }
  std::string text = in.ConsumeRemainingBytesAsString();
  text.resize(size_t(f.width), 'x');

  uint32_t video_size = adapter == Adapter::Colour ? kColourVideoSize : kMonoVideoSize;
  const std::vector<uint8_t>& before = PaintScreen(pc, video_size);
  bios_set_cursor_position(pc, f.page, f.row, f.column);
  bios_set_cursor_shape(pc, uint8_t(size), uint8_t(size >> 8));
  uint16_t shape = pc.cursor_shape();

  std::string edited = text;
  int16_t exit_key = -999;
  bool ended = true;
  try {
    EditField(pc, options, edited, length, classes, must_fill, attr, exit_key);
  } catch (HeadlessIdle&) {
    // A field that must be filled with no character it takes never ends.
    FuzzCheck(must_fill && !filler, "editing ends after Enter, or after filling");
    ended = false;
  }

  FuzzCheck(edited.size() == text.size(), "the text keeps its length");
  FuzzCheck(OutsideFieldUnchanged(pc, f, before, video_size),
            "cells outside the field stay as they were");
  if (!ended) return 0;

  FuzzCheck(length >= 0 && length <= f.width, "the length is 0 to the width");
  FuzzCheck(pc.cursor_shape() == shape, "the cursor shape is restored");
  bool full = length == f.width;
  FuzzCheck(ExitKeyAllowed(options, text.empty(), full, exit_key), "an exit key the options allow");
  FuzzCheck(!must_fill || full || text.empty(), "a field that must be filled ends full");
  if (text.empty()) return 0;

  for (int i = 0; i < f.width; ++i) {
    uint16_t cell = cell_at(pc, f.page, f.row, f.column + i);
    uint8_t shown = i < length ? uint8_t(edited[size_t(i)]) : options.FillChar;
    FuzzCheck(uint8_t(cell) == shown, "the field shows the text, then the fill character");
    FuzzCheck(uint8_t(cell >> 8) == uint8_t(attr), "the field is in its attribute");
  }
  uint16_t cursor = pc.cursor_position(f.page);
  int cursor_column = cursor & 0xFF;
  FuzzCheck((cursor >> 8) == f.row, "the cursor stays on the field's row");
  FuzzCheck(cursor_column >= f.column && cursor_column <= f.column + f.width && cursor_column < 80,
            "the cursor stays within the field");
  return 0;
}
