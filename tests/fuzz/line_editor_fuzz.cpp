// The console's line editor under random keys on a headless PC: a random
// place to start, a random colour, some function-key traps on, random key
// presses through the keyboard interrupt, then Enter.
//
// What must hold when the line ends:
// - it ends at the first Enter, or with *Break* at a Ctrl-C or Ctrl-Break
//   pressed before it;
// - the line is at most 255 characters, each one a blank or the character
//   of a typed key;
// - the cursor is hidden again and the console cursor is on the screen;
// - row 25 never scrolls: it changes only for a line typed on it;
// - a line that stayed on its row (nothing else changed) and fits on it
//   shows its text there, in the colour;
// - the presses of trapped function keys never reach the line and are
//   listed for dispatch once each, in the order first pressed.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "host/headless/host.h"
#include "pc/bios_data.h"
#include "pc/key_map.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "screen/console.h"
#include "screen/line_editor.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr uint8_t kHeld[] = {0, bda::kLeftShift, bda::kCtrl, bda::kAlt,
                             bda::kCtrl | bda::kLeftShift};

KeyPress RandomKey(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return press_for_char(in.ConsumeIntegralInRange<uint8_t>(0x20, 0x7E));
    case 1:
      return press_for_char(in.ConsumeIntegral<uint8_t>());
    case 2:
      return function_key(in.ConsumeIntegralInRange(1, 12), in.PickValueInArray(kHeld));
    default:
      break;
  }
  return {in.ConsumeIntegralInRange<uint8_t>(1, scan::F12), in.PickValueInArray(kHeld), 0};
}

// A fresh machine for every input, its host (the run loop, which holds
// state of its own) and its PC both.
struct Machine {
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<Pc> pc;
};

Pc& FreshPc() {
  static Machine m;
  m.pc.reset();
  m.host = std::make_unique<HeadlessHost>();
  m.pc = std::make_unique<Pc>(*m.host);
  return *m.pc;
}

uint8_t* VideoMemory(Pc& pc) { return &pc.memory[Pc::linear(pc.video_segment(), 0)]; }

std::string Row(Pc& pc, int row) {  // characters and attributes, 1-based row
  const uint8_t* cells = VideoMemory(pc) + (row - 1) * 160;
  return std::string(reinterpret_cast<const char*>(cells), 160);
}

// Every cell painted, so that a cell the editor leaves alone can be told
// from one it drew.
void PaintScreen(Pc& pc) {
  uint8_t* video = VideoMemory(pc);
  for (uint32_t off = 0; off < 4000; off += 2) {
    video[off] = uint8_t(0xFE - (off >> 1) % 3);
    video[off + 1] = 0x4E;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Pc& pc = FreshPc();
  HeadlessHost& host = static_cast<HeadlessHost&>(pc.host);
  PaintScreen(pc);
  std::vector<std::string> before;
  for (int row = 1; row <= 25; ++row) before.push_back(Row(pc, row));

  Console c(pc);
  std::set<int> trapped;
  int traps = in.ConsumeIntegralInRange(0, 10);
  for (int t = 0; t < traps; ++t) {
    int key = in.ConsumeIntegralInRange(1, 10);
    OnFunctionKey(c, key, [] {});
    EnableFunctionKey(c, key);
    trapped.insert(key);
  }
  int row = in.ConsumeIntegralInRange(1, 25), column = in.ConsumeIntegralInRange(1, 80);
  Locate(c, row, column);
  SetColor(c, in.ConsumeIntegralInRange(0, 31), in.ConsumeIntegralInRange(0, 15));
  if (in.ConsumeBool()) PrintText(c, std::string(size_t(81 - column), '.'));  // column 81
  int start_row = c.row, start_column = c.column;
  if (start_column > 80) before.clear();  // the editor starts with a line end, which may scroll

  // What the editor reads: the keys up to the first that ends the line
  // (Enter, Ctrl-C, Ctrl-Break); the Enter pressed last ends it if none did.
  std::set<uint8_t> typed{' '};
  std::vector<int> first_pressed;
  bool ended = false, break_pressed = false;
  int keys = in.ConsumeIntegralInRange(0, 300);
  for (int k = 0; k < keys; ++k) {
    KeyPress press = RandomKey(in);
    host.press(press);
    if (ended) continue;
    int number = function_key_number(press.scan);
    if (number && trapped.count(number)) {
      if (std::find(first_pressed.begin(), first_pressed.end(), number) == first_pressed.end())
        first_pressed.push_back(number);
      continue;
    }
    std::optional<uint16_t> word = translate_key(press);
    if (press.scan == scan::ScrollLock && (press.shifts & bda::kCtrl)) word = 0x0000;
    if (!word) continue;
    LineKey key = ClassifyKeystroke(*word);
    if (key == LineKey::Type) typed.insert(uint8_t(*word));
    break_pressed = key == LineKey::Break;
    ended = key == LineKey::Break || key == LineKey::Enter;
  }
  host.press(press_for_char('\r'));

  EditedLine line;
  bool broke = false;
  try {
    line = EditLine(c);
  } catch (const RunTimeError& e) {
    FuzzCheck(e.is_break, "only a break ends the line early");
    broke = true;
  }
  FuzzCheck(broke == break_pressed, "*Break* exactly when Ctrl-C was pressed");
  if (broke) return 0;

  FuzzCheck(line.text.size() <= size_t(kMaxLineLength), "at most 255 characters");
  for (char ch : line.text) FuzzCheck(typed.count(uint8_t(ch)), "only typed characters and blanks");
  FuzzCheck((pc.cursor_shape() >> 8) & bda::kCursorOff, "the cursor is hidden again");
  FuzzCheck(c.row >= 1 && c.row <= 25 && c.column >= 1 && c.column <= 80,
            "the console cursor is on the screen");
  if (!before.empty() && start_row != 25)
    FuzzCheck(Row(pc, 25) == before[24], "row 25 never scrolls");

  bool stayed = !before.empty();
  for (int r = 1; r <= 25 && stayed; ++r)
    if (r != start_row && Row(pc, r) != before[size_t(r - 1)]) stayed = false;
  if (stayed && size_t(start_column - 1) + line.text.size() <= 80) {
    std::string shown = Row(pc, start_row);
    for (size_t i = 0; i < line.text.size(); ++i) {
      size_t cell = size_t(start_column - 1) + i;
      FuzzCheck(uint8_t(shown[2 * cell]) == uint8_t(line.text[i]), "the row shows the line");
      FuzzCheck(uint8_t(shown[2 * cell + 1]) == c.attribute, "the line is in the colour");
    }
  }

  std::vector<int> listed(c.dispatch.begin(), c.dispatch.end());
  FuzzCheck(listed == first_pressed, "trapped keys listed once each, in the order pressed");
  return 0;
}
