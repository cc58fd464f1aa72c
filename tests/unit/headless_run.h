// Running a program on a headless machine. Its keys are a script: when the
// program waits for a key after the last one, the host ends the run
// (HeadlessIdle), and these wrappers return kScriptRanOut as its status.
#pragma once
#include <functional>
#include <string>

#include "app/workflow.h"
#include "host/headless/host.h"
#include "screen/console.h"

constexpr int kScriptRanOut = -1;  // the status of a run still waiting for a key

// A program body on the console, as the program's run starts it.
inline ProgramEnd RunHeadless(Pc& pc, const std::function<void(Console&)>& body,
                              const std::string& module_name = "QUORVEX") {
  try {
    return RunConsoleProgram(pc, module_name, body);
  } catch (const HeadlessIdle&) {
    return {kScriptRanOut, std::nullopt};
  }
}

// The whole program, from its title screen on.
inline ProgramEnd RunProgramHeadless(Pc& pc) {
  try {
    return RunQuorvex(pc);
  } catch (const HeadlessIdle&) {
    return {kScriptRanOut, std::nullopt};
  }
}
