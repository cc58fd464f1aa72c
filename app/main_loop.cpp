/*
 * Shows the title, then the main screen, then polls without end; the handlers set for F1 to F4 and
 * F10 do the work on one shared App.
 */
#include "app/app_state.h"
#include "app/workflow.h"
#include "screen/video.h"

ProgramEnd RunQuorvex(Pc& pc) {
  return RunConsoleProgram(pc, "QUORVEX", [](Console& c) {
    App app(c);
    StartProgram(app);
  });
}

void StartProgram(App& app) {
  ShowTitleScreen(app);
  ShowMainScreen(app);
  MainLoop(app);
}

void MainLoop(App& app) {
  Console& c = app.console;
  for (;;) {
    SetColor(c, 7, 1);
    // The handlers keep a reference to the App that lives in RunQuorvex's lambda, so they must not
    // run after it returns.
    OnFunctionKey(c, 1, [&app] { AskWriteMode(app); });
    OnFunctionKey(c, 2, [&app] { EnterMessage(app); });
    OnFunctionKey(c, 3, [&app] { AskUserCount(app); });
    OnFunctionKey(c, 4, [&app] { WriteMessageFiles(app); });
    OnFunctionKey(c, 10, [&app] { QuitProgram(app); });
    for (int key : {1, 2, 3, 4, 10}) EnableFunctionKey(c, key);
    PollEvents(c);
    RefusePaste(c);  // no prompt is open to take it
  }
}

void QuitProgram(App& app) {
  PollEvents(app.console);
  int16_t attr = MakeAttribute(7, 0);
  WipeScreen(app.console.pc, attr);
  // No labels are left on the wiped screen for a click to hit.
  ShowKeyLabels(app.console, {});
  EndProgram(app.console);
}
