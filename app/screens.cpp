#include "app/app_state.h"
#include "app/workflow.h"

void ShowTitleScreen(App& app) {
  Console& c = app.console;
  SetColor(c, 5, 0);
  Locate(c, 20, 25);
  PrintLine(c, "Press any key to continue...");
  WaitKey(c);
}

void ShowMainScreen(App&) {}
