// The native calls every POSIX system makes alike; the file calls come from
// the system's own folder (host/linux/files.cpp).
#include "host/native/native.h"

#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <ctime>

Date LocalDate() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 become January 2026.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TextCharset TakeLocaleCharset() {
  if (!std::setlocale(LC_CTYPE, "")) return {};  // not installed: the C locale stays
  // Asked only after setlocale has succeeded, since nl_langinfo describes the locale in force at
  // the time of the call.
  return LocaleCharset();
}

TextCharset LocaleCharset() {
  std::string codeset = nl_langinfo(CODESET);
  // ANSI_X3.4-1968 is the name glibc gives ASCII; ASCII text is already valid UTF-8, so these
  // names share the default value.
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset.empty())
    return {};
  return {false, codeset};
}

TextCharset CharsetOfText(const TextCharset& locale, const std::string&) { return locale; }

namespace {

// Signal handlers reach only static storage.
volatile sig_atomic_t g_stop_signal = 0;
extern "C" void NoteStopSignal(int signal) { g_stop_signal = signal; }
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

StopSignals::StopSignals() {
  // Cleared before the handlers go in: a signal that arrives during the setup is kept, and one
  // left from an earlier object is forgotten.
  g_stop_signal = 0;
  struct sigaction a {};
  a.sa_handler = NoteStopSignal;
  // A read or write that a signal interrupts is resumed where the system can restart it, so the
  // flag has to be polled.
  a.sa_flags = SA_RESTART;
  sigemptyset(&a.sa_mask);
  for (int s : kStopSignals) sigaction(s, &a, nullptr);
}

StopSignals::~StopSignals() {
  // Puts back the default action, not whatever handler stood before the constructor ran.
  for (int s : kStopSignals) std::signal(s, SIG_DFL);
}

// 0 until a signal comes; after several, the number of the last one noted.
int StopSignals::stop_signal() const { return g_stop_signal; }

// With these ignored, writing to a closed pipe or past the file size limit fails with EPIPE or
// EFBIG instead of killing the process.
void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool StdioIsInteractive() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool StdioIsSocket() {
  struct stat in {
  }, out{};
  return fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 && S_ISSOCK(in.st_mode) &&
         S_ISSOCK(out.st_mode);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO); }

bool StdinIsTerminal() { return isatty(STDIN_FILENO); }

long ReadTypedInput(char* data, size_t count) {
  for (;;) {
    long n = long(read(STDIN_FILENO, data, count));
    // Only an interrupted read is tried again; 0 means end of input and a negative result any
    // other error.
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool ChangeDirectory(const std::string& directory) { return chdir(directory.c_str()) == 0; }

void WriteStderr(const std::string& text) {
  if (write(STDERR_FILENO, text.data(), text.size()) < 0) return;  // nothing to do about it
}

TextCharset OutputCharset(const TextCharset& locale) { return locale; }

const char* EndOfTextKeys() { return "Ctrl-D on a new line"; }

std::vector<std::string> ProgramArguments(int argc, char* argv[]) {
  // The range stops before the null pointer that ends argv.
  return std::vector<std::string>(argv, argv + argc);
}

bool AsksForHelp(const std::string&) { return false; }

std::string UsingPlatformTerms(const std::string& text) { return text; }

std::FILE* OpenToRead(const std::string& name) { return std::fopen(name.c_str(), "rb"); }

void ReadStandardInputAsBytes() {}

std::string MessageAsUtf8(const std::string& bytes, bool) { return bytes; }

bool WriteText(std::FILE* stream, const std::string& text) {
  return std::fputs(text.c_str(), stream) >= 0;
}
