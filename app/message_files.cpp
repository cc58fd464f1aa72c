#include "app/app_state.h"
#include "app/workflow.h"

void WriteMessageFiles(App& app) { PollEvents(app.console); }
