#include "app/app_state.h"
#include "app/workflow.h"

void AskUserCount(App& app) { PollEvents(app.console); }
