// How the prompts wipe their own lines: blanks printed through the console
// in its current colour (the handlers set blue on blue first).
#pragma once
#include "screen/console.h"
#include "screen/text.h"

// `width` blanks from (row, column); the cursor ends at the start of the
// next row.
inline void PrintBlanks(Console& c, int row, int column, int width) {
  Locate(c, row, column);
  PrintLine(c, Blanks(width));
}
