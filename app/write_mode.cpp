#include <string>

#include "app/app_state.h"
#include "app/blank_rows.h"
#include "app/workflow.h"
#include "screen/line_input.h"
#include "screen/text.h"

namespace {

// Asks until the answer is one of the four letters; every answer, refused
// or not, is kept in WriteMode.
void AskUntilValid(App& app) {
  Console& c = app.console;
  for (;;) {
    PollEvents(c);
    Locate(c, 6, 20);
    PrintText(c, "<A>ppend to old files or <O>ver-write them ");
    app.state.WriteMode = InputText(c, "", true, false);
    if (IsAppendAnswer(app.state.WriteMode) || IsOverWriteAnswer(app.state.WriteMode)) return;
    Beep(c);
  }
}

void Confirm(App& app) {
  Console& c = app.console;
  Locate(c, 10, 20);
  PrintText(c, "You have selected ");
  PrintText(c, IsAppendAnswer(app.state.WriteMode) ? "Append" : "Over-write");
  PrintLine(c, " Thank You");
  Locate(c, 11, 20);
  PrintLine(c, "Press any key to continue.");
  WaitKey(c);
}

void ClearPromptRows(Console& c) {
  SetColor(c, 1, 1);
  PrintBlanks(c, 6, 20, 51);
  PrintBlanks(c, 10, 20, 47);
  PrintBlanks(c, 11, 20, 26);
}

}  // namespace

// Leaves the console colour at blue on blue; the main loop resets it.
void AskWriteMode(App& app) {
  PollEvents(app.console);
  AskUntilValid(app);
  PollEvents(app.console);
  Confirm(app);
  ClearPromptRows(app.console);
}
