#include "app/app_state.h"
#include "app/workflow.h"

void AskWriteMode(App& app) { PollEvents(app.console); }
