/*
 * Draws a framed window straight into a video page, either at its final size or as a series of
 * growing rectangles. DrawWindow fixes the style, then hands a Drawing to the growth loop or fills
 * it from the spec once; both ways end in Redraw, which paints frame, title, interior and shadow
 * for the rectangle held there. Events are polled between the stages, and the one-shot fields are
 * cleared only after the last drawing.
 */
#include "screen/window.h"

#include <array>

#include "screen/console.h"
#include "screen/video.h"

namespace {

// Code page 437 characters of one frame line set.
struct FrameChars {
  uint8_t top_left = 32;
  uint8_t horizontal = 32;
  uint8_t top_right = 32;
  uint8_t vertical = 32;
  uint8_t bottom_left = 32;
  uint8_t bottom_right = 32;
};

//                     top-left horiz top-right vert bottom-left bottom-right
constexpr std::array<FrameChars, 5> kFrames = {{
    {32, 32, 32, 32, 32, 32},        // Blank
    {218, 196, 191, 179, 192, 217},  // Single
    {201, 205, 187, 186, 200, 188},  // Double
    {214, 196, 183, 186, 211, 189},  // DoubleVertical
    {213, 205, 184, 179, 212, 190},  // DoubleHorizontal
}};
static_assert(kFrames.size() == 5, "one line set per BorderStyle");

constexpr uint8_t kLightShade = 176;

// The rectangle being drawn, and what stays true for the whole call.
struct Drawing {
  // These four bound the interior at the current step; the frame and shadow positions are worked
  // out from them.
  int16_t CurTop = 0;
  int16_t CurLeft = 0;
  int16_t CurBottom = 0;
  int16_t CurRight = 0;
  // Set only when the title fits and has a colour of its own; a title in the frame's colours
  // leaves it false.
  bool TitleShown = false;
};

// The result is width + 2 characters long, because width counts interior columns and the two ends
// are frame cells.
std::string Line(uint8_t first, uint8_t middle, uint8_t last, int width) {
  std::string s(size_t(width + 2), char(middle));
  s.front() = char(first);
  s.back() = char(last);
  return s;
}

void DrawShadow(Console& c, const WindowSpec& w, const Drawing& d) {
  Pc& pc = c.pc;
  PollEvents(c);
  int16_t left = int16_t(d.CurLeft - 3);
  int16_t below = int16_t(d.CurBottom + 2);
  // Negative values pass on an attribute and no characters, while positive ones print shade
  // characters over what was there.
  if (w.Shadow < 0) {
    int16_t attr = w.Shadow == -2 ? MakeAttribute(8, 0) : int16_t(0);
    PaintAttributes(pc, d.CurTop, left, int16_t(d.CurBottom + 1), int16_t(d.CurLeft - 2), attr,
                    w.Page, w.NoWait);
    PaintAttributes(pc, below, left, below, int16_t(d.CurRight - 1), attr, w.Page, w.NoWait);
    return;
  }
  int16_t attr = w.Shadow;
  std::string strip(2, char(kLightShade));
  for (int r = d.CurTop; r <= d.CurBottom + 1; ++r)
    PrintAt(pc, strip, int16_t(r), left, attr, w.Page, w.NoWait);
  // Runs from CurLeft - 3 to CurRight - 1: with columns 10 to 20 that is 7 to 19, or 13
  // characters.
  std::string bottom(size_t(d.CurRight - d.CurLeft + 3), char(kLightShade));
  PrintAt(pc, bottom, below, left, attr, w.Page, w.NoWait);
}

// The whole window, frame and interior, at the current rectangle.
void Redraw(Console& c, const WindowSpec& w, Drawing& d) {
  Pc& pc = c.pc;
  int width = d.CurRight - d.CurLeft + 1;
  PollEvents(c);
  int16_t frame_attr = MakeAttribute(w.Foreground, w.Background);

  PollEvents(c);
  // Style indexes the table unchecked, so DrawWindow must have brought it into 0-4 first.
  const FrameChars& f = kFrames[size_t(w.Style)];
  std::string top_line = Line(f.top_left, f.horizontal, f.top_right, width);
  // The blanks between the verticals clear the interior, including frame lines left by a smaller
  // step.
  std::string middle_line = Line(f.vertical, ' ', f.vertical, width);
  std::string bottom_line = Line(f.bottom_left, f.horizontal, f.bottom_right, width);

  // A title that does not fit is left out of this redraw; it is never cut.
  if (!w.Title.empty() && w.Title.size() + 5 <= top_line.size()) {
    if (w.TitleForeground != -1) d.TitleShown = true;
    // The length stays the same: the corner is kept, and the size test leaves at least one
    // horizontal before the right corner.
    top_line.replace(1, w.Title.size() + 2, "[" + w.Title + "]");
  }

  PollEvents(c);
  int16_t frame_row = int16_t(d.CurTop - 1);
  PrintAt(pc, top_line, frame_row, int16_t(d.CurLeft - 1), frame_attr, w.Page, w.NoWait);
  if (d.TitleShown) {
    // The title's characters again in their own colour; the brackets keep
    // the frame's.
    int16_t title_attr = MakeAttribute(w.TitleForeground, w.Background);
    PrintAt(pc, w.Title, frame_row, int16_t(d.CurLeft + 1), title_attr, w.Page, w.NoWait);
  }

  PollEvents(c);
  for (int r = d.CurTop; r <= d.CurBottom; ++r)
    PrintAt(pc, middle_line, int16_t(r), int16_t(d.CurLeft - 1), frame_attr, w.Page, w.NoWait);
  PrintAt(pc, bottom_line, int16_t(d.CurBottom + 1), int16_t(d.CurLeft - 1), frame_attr, w.Page,
          w.NoWait);

  if (w.Shadow != 0) DrawShadow(c, w, d);
}

// One step of the growth: 3 columns and 1 row on each side, up to the final
// rectangle.
void Grow(const WindowSpec& w, Drawing& d) {
  // Columns move by 3 and can overshoot, so they are clamped; rows move by 1 and cannot.
  // AtFullSize needs the exact match.
  if (w.Left < d.CurLeft) {
    d.CurLeft = int16_t(d.CurLeft - 3);
    if (d.CurLeft < w.Left) d.CurLeft = w.Left;
  }
  if (w.Right > d.CurRight) {
    d.CurRight = int16_t(d.CurRight + 3);
    if (d.CurRight > w.Right) d.CurRight = w.Right;
  }
  if (w.Top < d.CurTop) d.CurTop = int16_t(d.CurTop - 1);
  if (w.Bottom > d.CurBottom) d.CurBottom = int16_t(d.CurBottom + 1);
}

bool AtFullSize(const WindowSpec& w, const Drawing& d) {
  return d.CurLeft == w.Left && d.CurRight == w.Right && d.CurTop == w.Top &&
         d.CurBottom == w.Bottom;
}

void Explode(Console& c, const WindowSpec& w, Drawing& d) {
  // An even size starts with crossed edges: Left 10 and Right 19 give h = 5, so CurLeft is 15 and
  // CurRight 14. Growing before the first drawing uncrosses them to 12 and 17, and the next step
  // clamps to 10 and 19.
  int16_t h = int16_t((w.Right - w.Left + 1) / 2);
  int16_t v = int16_t((w.Bottom - w.Top + 1) / 2);
  d.CurLeft = int16_t(w.Left + h);
  d.CurRight = int16_t(w.Right - h);
  d.CurTop = int16_t(w.Top + v);
  d.CurBottom = int16_t(w.Bottom - v);
  // The body runs at least once, so a window of one cell, already at full size, is still drawn.
  do {
    PollEvents(c);
    Grow(w, d);
    Redraw(c, w, d);
  } while (!AtFullSize(w, d));
}

}  // namespace

void DrawWindow(Console& c, WindowSpec& w) {
  Drawing d;
  Locate(c, std::nullopt, std::nullopt, 0);
  if (w.Style < 0 || w.Style > 4) w.Style = int16_t(BorderStyle::Blank);
  if (w.Explode == -1) {
    Explode(c, w, d);
  } else {
    PollEvents(c);
    d.CurTop = w.Top;
    d.CurLeft = w.Left;
    d.CurBottom = w.Bottom;
    d.CurRight = w.Right;
    Redraw(c, w, d);
  }
  PollEvents(c);
  w.Title.clear();
  w.Shadow = 0;
  w.Explode = 0;
}
