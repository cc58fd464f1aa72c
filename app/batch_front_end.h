// The batch front end: a run of the writer from the command line, without a
// screen. It reads the message (from a file, a pipe or typed at the
// terminal) in the character set it comes in, shows a progress bar on a
// terminal's standard error, and reports the run on standard output, a file
// error and the run's status as F4 would end.
#pragma once
#include "app/command_line.h"
#include "host/native/native.h"

// Runs a batch command line in the directory it names: the status of the run.
int RunBatchCommand(const CommandLine& c, const TextCharset& locale);
// --recover: what a cut run left in the directory put right; the status is
// 0, a usage status for a directory that cannot be entered, or the number
// of a file error.
// --check: what the directory's disk keeps, said in a few lines; status 0
// when every promise for the message files holds there, 1 when not, 2 for
// a directory that cannot be used.
int RunCheckCommand(const CommandLine& c);
int RunRecoverCommand(const CommandLine& c);

// One line on standard error, every character as it is.
void Say(const std::string& line);
// Everything on standard output reached it, or the status says so. A reader
// that closed its end early (`quorvex ... | head -1`) took what it wanted:
// the status stays the run's.
int Printed(const std::string& text);
// Makes `directory` the current one (none: the current one stays); says why
// not when it cannot.
bool EnterDirectory(const std::string& directory);

constexpr int kUsageStatus = 2;
