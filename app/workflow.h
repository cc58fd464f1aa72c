// The workflow: start-up, the idle loop, the function-key handlers, the two
// screens.
#pragma once

struct App;
struct Console;
struct Pc;
struct ProgramEnd;

// The whole program on a PC: returns its exit status and, after a fatal
// report, the report's error line.
ProgramEnd RunQuorvex(Pc& pc);
// The start-up order and the idle loop; never returns.
[[noreturn]] void StartProgram(App& app);
[[noreturn]] void MainLoop(App& app);

// F1..F4 and F10.
void AskWriteMode(App& app);
void EnterMessage(App& app);
void AskUserCount(App& app);
void WriteMessageFiles(App& app);
[[noreturn]] void QuitProgram(App& app);

// The screens.
void ShowTitleScreen(App& app);
void ShowMainScreen(App& app);
