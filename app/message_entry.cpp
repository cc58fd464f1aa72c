#include "app/app_state.h"
#include "app/workflow.h"

void EnterMessage(App& app) { PollEvents(app.console); }
