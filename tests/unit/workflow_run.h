// Runs workflow handlers on a headless machine: either inside an idle loop
// like the program's own, with the handlers a test chooses, or the whole
// program. The shared state is kept when the run ends, however it ends.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "app/workflow.h"
#include "headless_run.h"
#include "message_records.h"
#include "screen_snapshot.h"

struct WorkflowRun {
  using Body = std::function<void(App&)>;
  using Handlers = std::vector<std::pair<int, Body>>;

  Machine m;
  AppState state;              // as the run left it
  int status = kScriptRanOut;  // the exit status

  void Run(const Body& body) {
    status = RunHeadless(m.pc, [&](Console& c) {
               App a(c);
               try {
                 body(a);
               } catch (...) {
                 state = a.state;
                 throw;
               }
               state = a.state;
             }).status;
  }

  // An idle loop that binds and arms these keys on every pass, as the
  // program's does; `before` prepares the state first.
  void Loop(const Handlers& handlers, const Body& before = {}) {
    Run([&](App& a) {
      if (before) before(a);
      Console& c = a.console;
      for (;;) {
        SetColor(c, 7, 1);
        for (const auto& [key, handler] : handlers)
          OnFunctionKey(c, key, [&a, &handler = handler] { handler(a); });
        for (const auto& [key, handler] : handlers) EnableFunctionKey(c, key);
        PollEvents(c);
      }
    });
  }

  // The whole program, from the title screen on.
  void Program() {
    Run([](App& a) { StartProgram(a); });
  }

  void Type(const std::string& keys) { m.host.type(keys); }
  void Paste(const std::string& text) { m.host.paste(text); }
  void Function(int n) { m.host.function(n); }
};

// True when some row of the screen shows `text`.
inline bool ScreenShows(const Pc& pc, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (RowText(pc, row).find(text) != std::string::npos) return true;
  return false;
}

// F4 alone on a fresh machine, as the program would run it, up to the end of
// a fatal report (a key is waiting for its wait); returns the exit status.
inline int RunMessageFiles(Machine& m, int16_t users, const std::string& write_mode = "",
                           const std::string& message = "") {
  m.host.type("q");
  return RunHeadless(m.pc,
                     [&](Console& c) {
                       App app(c);
                       app.state.UserCount = users;
                       app.state.WriteMode = write_mode;
                       app.state.MessageText = message;
                       WriteMessageFiles(app);
                     })
      .status;
}
