// QUORVEX: the full-screen program on a real terminal, or a batch run of it
// without a screen, as the command line asks.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/batch_front_end.h"
#include "app/command_line.h"
#include "app/workflow.h"
#include "host/native/native.h"
#include "host/runtime/interactive.h"

#ifndef QUORVEX_VERSION
#define QUORVEX_VERSION "unknown"
#endif

namespace {

int Usage(const std::string& problem) {
  Say(problem + "\n" + kTryHelp);
  return kUsageStatus;
}

int Interactive(const TextCharset& charset, const CommandLine& c) {
  CallerOptions caller{c.pc_terminal, c.door32_file, c.raw, c.sco_keys};
  // A door reaches its caller through the drop file or a socket on
  // standard input and output; the host says what it lacks.
  bool door = !caller.door32_file.empty() || StdioIsSocket();
  if (!door && !StdioIsInteractive()) {
    Say(UsingPlatformTerms("QUORVEX needs an interactive terminal."));
    return 1;
  }
  ProgramEnd run = RunInteractive(charset, caller, RunQuorvex);
  // The screen is gone with the alternate screen: the error stays readable,
  // a file error with the file and the system's reason, as batch mode says it.
  if (run.error_line) Say(*run.error_line);
  if (run.file_line) Say("quorvex: " + *run.file_line);
  return run.status;
}

int Run(int argc, char* argv[]) {
  TextCharset locale = TakeLocaleCharset();  // the one place the character set is decided
  ReadStandardInputAsBytes();
  std::vector<std::string> arguments = ProgramArguments(argc, argv);
  if (arguments.size() == 2 && AsksForHelp(arguments[1]))
    return Printed(UsingPlatformTerms(UsageText()));
  std::vector<char*> words;
  for (std::string& a : arguments) words.push_back(a.data());
  words.push_back(nullptr);
  CommandLine c = ParseCommandLine(int(arguments.size()), words.data());
  if (c.command == Command::Usage) return Usage(c.problem);
  if (c.command == Command::Help) return Printed(UsingPlatformTerms(UsageText()));
  if (c.command == Command::Version) return Printed(VersionText(QUORVEX_VERSION));
  if (c.command == Command::Batch) return RunBatchCommand(c, locale);
  if (c.command == Command::Recover) return RunRecoverCommand(c);
  if (c.command == Command::Check) return RunCheckCommand(c);
  // The message directory, before anything is drawn.
  if (!EnterDirectory(c.directory)) return kUsageStatus;
  return Interactive(locale, c);
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // The program's texts running out is a run-time error of its own; this
    // is memory missing before or around the program.
    std::fputs("quorvex: not enough memory\n", stderr);
    return 1;
  }
}
