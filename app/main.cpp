// QUORVEX: the full-screen program on a real terminal, or a batch run of it
// without a screen, as the command line asks.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/batch_message.h"
#include "app/command_line.h"
#include "app/workflow.h"
#include "host/terminal_cp437.h"
#include "host/terminal_host.h"

#ifndef QUORVEX_VERSION
#define QUORVEX_VERSION "unknown"
#endif

namespace {

constexpr int kUsageStatus = 2;

int Usage(const std::string& problem) {
  std::fprintf(stderr, "%s\n%s\n", problem.c_str(), kTryHelp);
  return kUsageStatus;
}

// Everything on standard output reached it, or the status says so.
int Printed(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quorvex: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int Interactive() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "QUORVEX needs an interactive terminal.\n");
    return 1;
  }
  ProgramEnd run = RunOnTerminal(RunQuorvex);
  // The screen is gone with the alternate screen: the error stays readable.
  if (run.error_line) std::fprintf(stderr, "%s\n", run.error_line->c_str());
  return run.status;
}

// The whole of a file, or of standard input for "" and "-".
bool ReadAll(const std::string& path, std::string& bytes) {
  bool standard_input = path.empty() || path == "-";
  FILE* in = standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (!in) return false;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  bool ok = !std::ferror(in);
  int error = errno;
  if (!standard_input) std::fclose(in);
  errno = error;
  return ok;
}

// The message of a batch run, read where the program was started.
bool ReadMessage(const CommandLine& c, std::string& text) {
  std::string name = c.message_path.empty() || c.message_path == "-" ? "standard input"
                                                                      : c.message_path;
  std::string bytes;
  if (!ReadAll(c.message_path, bytes)) {
    std::fprintf(stderr, "quorvex: %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  MessageReading message = ReadMessageText(bytes, UnicodeToCp437);
  if (!message.problem.empty()) {
    std::fprintf(stderr, "quorvex: %s: %s\n", name.c_str(), message.problem.c_str());
    return false;
  }
  text = message.text;
  return true;
}

bool EnterDirectory(const std::string& directory) {
  if (directory.empty() || chdir(directory.c_str()) == 0) return true;
  std::fprintf(stderr, "quorvex: cannot use the directory '%s': %s\n", directory.c_str(),
               std::strerror(errno));
  return false;
}

int Batch(const CommandLine& c) {
  std::string message;
  if (!ReadMessage(c, message) || !EnterDirectory(c.directory)) return kUsageStatus;
  std::fprintf(stderr, "quorvex: batch mode cannot write files in this build yet\n");
  return kUsageStatus;
}

int Run(int argc, char* argv[]) {
  std::setlocale(LC_CTYPE, "");
  CommandLine c = ParseCommandLine(argc, argv);
  if (c.command == Command::Usage) return Usage(c.problem);
  if (c.command == Command::Help) return Printed(UsageText());
  if (c.command == Command::Version) return Printed("quorvex " QUORVEX_VERSION "\n");
  if (c.command == Command::Batch) return Batch(c);
  // The message directory, before anything is drawn.
  if (!EnterDirectory(c.directory)) return kUsageStatus;
  return Interactive();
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
