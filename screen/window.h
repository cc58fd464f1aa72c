// Framed windows: a filled rectangle with a frame in one of five line sets,
// grown from its centre on request, with a title set into the top frame line
// and a shadow cast down and to the left. Every cell goes through PrintAt and
// PaintAttributes; the console is used only to hide the cursor and to poll.
#pragma once
#include <cstdint>
#include <string>

struct Console;

// The frame line sets, by the number a caller puts into WindowSpec::Style.
enum class BorderStyle : int16_t {
  Blank = 0,             // the frame ring is blanks
  Single = 1,            // single lines
  Double = 2,            // double lines
  DoubleVertical = 3,    // double verticals, single horizontals
  DoubleHorizontal = 4,  // single verticals, double horizontals
};

// The parameter block of DrawWindow. Top, Left, Bottom and Right give the
// interior (1-based, inclusive); the frame lies one cell outside it.
// Explode, Shadow and Title are one-shot: DrawWindow resets them on return.
struct WindowSpec {
  int16_t Top = 0;
  int16_t Left = 0;
  int16_t Bottom = 0;
  int16_t Right = 0;
  int16_t Style = 0;            // a BorderStyle; set to 0 when outside 0-4
  int16_t Foreground = 0;       // colour of frame and interior
  int16_t Background = 0;       // background of frame, interior and title
  int16_t Explode = 0;          // -1: grow from the centre; else at once
  int16_t Shadow = 0;           // 0 none; -1 black; -2 dark grey; >0 shade in that attribute
  int16_t TitleForeground = 0;  // -1: the title keeps the frame's colours
  std::string Title;            // set into the top frame line; empty: none
  int16_t Page = 0;             // video page, passed on to the cell routines
  int16_t NoWait = 0;           // retrace flag, passed on to the cell routines
};

// Draws the window, hides the console cursor, and writes back Style (when it
// was out of range), Title (emptied), Shadow and Explode (zeroed). Function
// key handlers may run at its poll points, before the window is complete.
void DrawWindow(Console& c, WindowSpec& w);
