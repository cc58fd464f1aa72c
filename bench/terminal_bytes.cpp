// Bytes the terminal host sends: a whole screen, the change from the title
// to the main screen, and one typed character, for each colour depth; and
// the title and the main screen as each is drawn once for the boards' PC
// terminal at 80x25 and 80x24, the least a door can send for them (the door
// over a slow line is measured by bench/door_link.py). The screens are the
// program's own, drawn on the headless machine.
#include <cstdio>
#include <string>

#include "app/workflow.h"
#include "host/ansi/frame.h"
#include "host/headless/host.h"
#include "pc/key_map.h"

namespace {

// The frame the program shows once the scripted keys are used up.
Frame ScreenAfter(const std::string& keys, bool past_title, int function) {
  HeadlessMachine m;
  if (past_title) m.host.type("x");
  if (function) m.host.function(function);
  m.host.type(keys);
  try {
    RunQuorvex(m.pc);
  } catch (HeadlessIdle&) {
  }
  return CaptureFrame(m.pc);
}

size_t Bytes(FrameEncoder& encoder, const Frame& f) {
  std::string out;
  encoder.encode(f, out);
  return out.size();
}

}  // namespace

int main() {
  Frame title = ScreenAfter("", false, 0);
  Frame main_screen = ScreenAfter("", true, 0);
  Frame prompt = ScreenAfter("", true, 1);
  Frame typed = ScreenAfter("a", true, 1);
  struct Depth {
    const char* name;
    ColourDepth depth;
  };
  for (Depth d :
       {Depth{"true colour", ColourDepth::TrueColour}, Depth{"16 colours", ColourDepth::Sixteen},
        Depth{"8 colours", ColourDepth::Eight}}) {
    TerminalCaps caps;
    caps.colours = d.depth;
    FrameEncoder encoder(caps);
    size_t full = Bytes(encoder, title);
    size_t to_main = Bytes(encoder, main_screen);
    Bytes(encoder, prompt);
    size_t one_char = Bytes(encoder, typed);
    size_t again = Bytes(encoder, typed);
    std::printf(
        "%-12s whole title screen %6zu bytes, title to main screen %6zu, "
        "one typed character %3zu, unchanged frame %zu\n",
        d.name, full, to_main, one_char, again);
  }
  for (int rows : {25, 24}) {
    FrameEncoder encoder(PcTerminalProfile(TerminalFacts{}).caps);
    encoder.set_terminal_size(rows, 80);
    size_t full = Bytes(encoder, title);
    size_t to_main = Bytes(encoder, main_screen);
    std::printf("PC terminal, 80x%d: title screen %6zu bytes, title to main screen %6zu\n", rows,
                full, to_main);
  }
}
