// QUORVEX: the full-screen program on a real terminal, or a batch run of it
// without a screen, as the command line asks.
#ifndef _WIN32
#include <langinfo.h>
#include <signal.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "app/batch.h"
#include "app/batch_message.h"
#include "app/command_line.h"
#include "app/workflow.h"
#include "host/headless_batch_host.h"
#include "host/terminal_cp437.h"
#ifdef _WIN32
#include "host/windows_host.h"  // the console host, under the terminal host's names
#else
#include "host/terminal_host.h"
#endif
#include "pc/pc.h"
#include "screen/files.h"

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

// A message of 15 lines of 75 characters takes a few KB even in UTF-8; the
// reader refuses any text longer than this inside it, so that an endless
// input (a device, a runaway pipe) is refused rather than read for ever.
constexpr size_t kMessageReadLimit = 64 * 1024;

// A file, or standard input for "" and "-", up to the limit.
bool ReadAll(const std::string& path, std::string& bytes) {
  bool standard_input = path.empty() || path == "-";
  FILE* in = standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (!in) return false;
  char chunk[4096];
  size_t n;
  while (bytes.size() < kMessageReadLimit && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    bytes.append(chunk, n);
  bool ok = !std::ferror(in);
  int error = errno;
  if (!standard_input) std::fclose(in);
  errno = error;
  return ok;
}

// The message of a batch run, read where the program was started.
bool ReadMessage(const CommandLine& c, std::string& text) {
  std::string name =
      c.message_path.empty() || c.message_path == "-" ? "standard input" : c.message_path;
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

// PC text in the terminal's character set (UTF-8 also in the C locale, as
// the screen is drawn); '\n' ends a line.
std::string ForTerminal(const std::string& pc_text) {
#ifdef _WIN32
  bool utf8 = ConsoleTakesUtf8();
#else
  std::string codeset = nl_langinfo(CODESET);
  bool utf8 = codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII";
#endif
  std::string out;
  for (char ch : pc_text) {
    uint8_t code = uint8_t(ch);
    if (ch == '\n' || (code >= 0x20 && code < 0x7F)) {
      out += ch;
    } else if (utf8) {
      AppendUtf8(out, code);
    } else {
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      size_t n = std::wcrtomb(bytes, wchar_t(Cp437ToUnicode(code)), &state);
      out += n == size_t(-1) ? std::string("?") : std::string(bytes, n);
    }
  }
  return out;
}

// SIGINT, SIGTERM and SIGHUP during a batch run end it once the file being
// written is whole. Signal handlers reach only static storage.
volatile sig_atomic_t g_stop_signal = 0;
extern "C" void NoteStopSignal(int signal) { g_stop_signal = signal; }
#ifdef _WIN32  // Ctrl-C and Ctrl-Break in the console
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGBREAK};

struct StopSignals {
  StopSignals() {
    for (int s : kStopSignals) std::signal(s, NoteStopSignal);
  }
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct StopSignals {
  StopSignals() {
    struct sigaction a {};
    a.sa_handler = NoteStopSignal;
    a.sa_flags = SA_RESTART;
    sigemptyset(&a.sa_mask);
    for (int s : kStopSignals) sigaction(s, &a, nullptr);
  }
#endif
  ~StopSignals() {
    for (int s : kStopSignals) std::signal(s, SIG_DFL);
  }
};

struct Stopped {
  int signal = 0;
};

// The bar on a terminal's standard error, once a run has lasted half a
// second, redrawn at most ten times a second.
struct ProgressBar {
  using Clock = std::chrono::steady_clock;
  bool enabled = false;
  Clock::time_point start = Clock::now();
  Clock::time_point drawn_at{};
  size_t drawn = 0;  // the width of what stands on the line

  void Show(int done, int total) {
    if (!enabled) return;
    Clock::time_point now = Clock::now();
    if (now - start < std::chrono::milliseconds(500)) return;
    if (drawn && done < total && now - drawn_at < std::chrono::milliseconds(100)) return;
    drawn_at = now;
    std::string line = "quorvex: " + ProgressLine(done, total, 30);
    Put("\r" + line);
    drawn = line.size();
  }
  void Clear() {
    if (drawn) Put("\r" + std::string(drawn, ' ') + "\r");
    drawn = 0;
  }
  static void Put(const std::string& text) {
    if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;  // nothing to do about it
  }
};

int Batch(const CommandLine& c) {
  std::string message;
  if (!ReadMessage(c, message) || !EnterDirectory(c.directory)) return kUsageStatus;
  BatchJob job;
  job.appending = c.mode == BatchMode::Append;
  job.message = message;
  job.users = c.users;
  job.dry_run = c.dry_run;
  BatchHost host;
  Pc pc(host);
  ProgressBar bar;
  bar.enabled = !c.quiet && isatty(STDERR_FILENO);
  BatchOutcome out;
  try {
    StopSignals stop;
    out = RunBatch(pc, job, [&bar](int done, int total) {
      bar.Show(done, total);
      if (g_stop_signal) throw Stopped{g_stop_signal};
    });
  } catch (const Stopped& s) {
    bar.Clear();
    return 128 + s.signal;
  }
  bar.Clear();
  if (out.error) {
    std::fprintf(stderr, "quorvex: %s\n", FileErrorLine(*out.error).c_str());
    return out.error->exit_status();
  }
  if (c.quiet) return 0;
  std::string report = BatchSummary(out.counts, c.dry_run) + "\n";
  if (c.dry_run)
    report += "The record (an appended file gets a line of 77 hyphens before it):\n" +
              ForTerminal(DryRunRecord(out.date, message));
  return Printed(report);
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
