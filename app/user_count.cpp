#include "app/app_state.h"
#include "app/blank_rows.h"
#include "app/workflow.h"
#include "screen/line_input.h"
#include "screen/text.h"

// F3: the number of users, asked on row 8 of the lower window and wiped away
// as soon as it is taken. Any number is stored as typed; F4 writes no file
// for zero or a negative number.
void AskUserCount(App& app) {
  Console& c = app.console;
  PollEvents(c);
  Locate(c, 8, 25);
  PrintText(c, "How many users do you have ");
  app.state.UserCount = InputNumber(c, "", true, false);
  SetColor(c, 1, 1);
  PrintBlanks(c, 8, 25, 38);
  SetColor(c, 7, 1);
}
