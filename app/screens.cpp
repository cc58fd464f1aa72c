// The two screens: the title with the name in big letters, which waits for
// a key, and the main screen with its band of function keys over the blue
// work area.
#include <array>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/workflow.h"
#include "screen/banner.h"
#include "screen/console.h"
#include "screen/window.h"

namespace {

// A window of the screens: interior Top, Left, Bottom, Right; Style, colours;
// no explode, no shadow, no title, first page, retrace waits on.
WindowSpec ScreenWindow(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style,
                        int16_t foreground, int16_t background) {
  WindowSpec w;
  w.Top = top;
  w.Left = left;
  w.Bottom = bottom;
  w.Right = right;
  w.Style = style;
  w.Foreground = foreground;
  w.Background = background;
  return w;
}

struct KeyLabel {
  int key = 0;
  const char* name = "";
  int name_column = 0;
  const char* label = "";
  int label_column = 0;
};

constexpr std::array<KeyLabel, 5> kKeyBar = {{
    {1, "F1", 4, "(Files)", 7},
    {2, "F2", 16, "(Enter Text)", 19},
    {3, "F3", 33, "(Number of Users)", 36},
    {4, "F4", 55, "(Go)", 58},
    {10, "F10", 64, "(Quit)", 68},
}};
constexpr int kKeyBarRow = 2;

// Where each key's name and label stand, from its name's first cell to its
// label's last, for the host to map a click through.
std::vector<KeyLabelPlace> KeyBarPlaces() {
  std::vector<KeyLabelPlace> places;
  for (const KeyLabel& k : kKeyBar)
    places.push_back({kKeyBarRow - 1, k.name_column - 1,
                      k.label_column - 1 + int(std::char_traits<char>::length(k.label)) - 1,
                      k.key});
  return places;
}

}  // namespace

void ShowTitleScreen(App& app) {
  Console& c = app.console;
  WindowSpec outer = ScreenWindow(2, 2, 24, 79, 2, 14, 1);
  DrawWindow(c, outer);
  DrawBanner(c.pc, "QUORVEX", "QX", 4, 13, app.state.BannerAttribute);
  WindowSpec inner = ScreenWindow(14, 9, 21, 76, 2, 14, 0);
  DrawWindow(c, inner);
  SetColor(c, 5, 0);
  Locate(c, 20, 25);
  PrintLine(c, "Press any key to continue...");
  WaitKey(c);
}

void ShowMainScreen(App& app) {
  Console& c = app.console;
  WindowSpec work_area = ScreenWindow(7, 2, 24, 79, 0, 6, 1);
  DrawWindow(c, work_area);
  WindowSpec key_band = ScreenWindow(2, 2, 4, 79, 2, 0, 5);
  DrawWindow(c, key_band);
  SetColor(c, 14, 13);
  for (const KeyLabel& k : kKeyBar) {
    Locate(c, kKeyBarRow, k.name_column);
    PrintLine(c, k.name);
  }
  SetColor(c, 0, 5);
  for (const KeyLabel& k : kKeyBar) {
    Locate(c, kKeyBarRow, k.label_column);
    PrintLine(c, k.label);
  }
  ShowKeyLabels(c, KeyBarPlaces());
}
