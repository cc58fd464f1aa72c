#include "app/batch_front_end.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/batch.h"
#include "app/batch_message.h"
#include "files/directory_facts.h"
#include "files/message_file.h"
#include "files/recovery.h"
#include "host/native/utf8.h"
#include "host/runtime/batch_host.h"
#include "pc/character_set.h"
#include "pc/dos.h"
#include "pc/pc.h"

void Say(const std::string& line) { WriteText(stderr, line + "\n"); }

int Printed(const std::string& text) {
  bool written = WriteText(stdout, text);
  if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno == EPIPE) return 0;
    Say(std::string("quorvex: standard output: ") + std::strerror(errno));
    return 1;
  }
  return 0;
}

// The message directory, entered and listed once before anything is read
// from the SysOp or written: every run that writes first lists it for what
// a cut run left, so a folder that can be written but not listed would
// otherwise fail only at the first file, after the whole message was typed.
bool EnterDirectory(const std::string& directory) {
  std::string name =
      directory.empty() ? "the current directory" : "the directory '" + directory + "'";
  if (!directory.empty() && !ChangeDirectory(directory)) {
    int error = errno;
    std::string why = std::strerror(error);
    if (error == EACCES) why += " (entering it needs search permission, x)";
    Say("quorvex: cannot use " + name + ": " + why);
    return false;
  }
  std::error_code listed;
  std::filesystem::directory_iterator listing(".", listed);
  if (!listed) return true;
  std::string why = listed.message();
  if (listed == std::errc::permission_denied)
    why +=
        " (listing it needs read permission, r: every run looks there first for what a "
        "cut run left)";
  Say("quorvex: cannot use " + name + ": " + why);
  return false;
}

namespace {

// A message of 15 lines of 75 characters takes a few KB even in UTF-8; the
// reader refuses any text longer than this inside it, so that an endless
// input (a device, a runaway pipe) is refused rather than read for ever.
constexpr size_t kMessageReadLimit = 64 * 1024;

// A message typed at the terminal, read line by line as the terminal hands
// it over: its end-of-text key at the start of a line is a read of nothing,
// and that ends the message then (stdio would wait for a second one).
bool ReadTyped(std::string& bytes) {
  Say(UsingPlatformTerms("quorvex: reading the message from the terminal; ") + EndOfTextKeys() +
      " ends it");
  char chunk[4096];
  long n;
  while (bytes.size() < kMessageReadLimit) {
    n = ReadTypedInput(chunk, sizeof chunk);
    if (n <= 0) return n == 0;
    bytes.append(chunk, size_t(n));
  }
  return true;
}

// A file, or standard input for "" and "-", up to the limit.
bool ReadAll(const std::string& path, std::string& bytes) {
  bool standard_input = path.empty() || path == "-";
  if (standard_input && StdinIsTerminal()) return ReadTyped(bytes);
  FILE* in = standard_input ? stdin : OpenToRead(path);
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
bool ReadMessage(const CommandLine& c, const TextCharset& locale, std::string& text) {
  std::string name =
      c.message_path.empty() || c.message_path == "-" ? "standard input" : c.message_path;
  std::string bytes;
  if (!ReadAll(c.message_path, bytes)) {
    Say("quorvex: " + name + ": " + std::strerror(errno));
    return false;
  }
  // A set the command line names is read as it is; otherwise the platform's.
  std::optional<TextDecoding> named =
      NamedTextDecoding(c.message_charset, DecoderFor(TextCharset{}));
  if (!named) {
    bytes = MessageAsUtf8(bytes, c.message_path.empty() || c.message_path == "-");
    TextCharset charset = CharsetOfText(locale, bytes);
    named = TextDecoding{charset.name, charset.utf8, DecoderFor(charset), unicode_to_cp437};
  }
  MessageReading message = ReadMessageText(bytes, *named);
  if (!message.problem.empty()) {
    Say("quorvex: " + name + ": " + message.problem);
    return false;
  }
  text = message.text;
  return true;
}

// An empty message, or one of blank lines only, is most likely the wrong
// file or a script's empty variable: it would give every user a record with
// nothing to read.
bool EmptyRefused(const CommandLine& c, const std::string& text) {
  if (c.allow_empty || text.find_first_not_of(" \r") != std::string::npos) return false;
  std::string name =
      c.message_path.empty() || c.message_path == "-" ? "standard input" : c.message_path;
  Say("quorvex: " + name + ": the message is empty (--allow-empty writes it)");
  return true;
}

// PC text in the terminal's character set (UTF-8 also in the C locale, as
// the screen is drawn); '\n' ends a line.
std::string ForTerminal(const std::string& pc_text, const TextCharset& charset) {
  bool utf8 = charset.utf8;
  std::string out;
  for (char ch : pc_text) {
    uint8_t code = uint8_t(ch);
    if (ch == '\n' || (code >= 0x20 && code < 0x7F)) {
      out += ch;
    } else if (utf8) {
      append_utf8(out, code);
    } else {
      char bytes[MB_LEN_MAX];
      std::mbstate_t state{};
      size_t n = std::wcrtomb(bytes, wchar_t(cp437_to_unicode(code)), &state);
      out += n == size_t(-1) ? std::string("?") : std::string(bytes, n);
    }
  }
  return out;
}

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
    if (drawn) {
      Put("\r" + std::string(drawn, ' ') + "\r");
    }
    drawn = 0;
  }
  // On the bar's line while a locked file is waited for; without a bar, one
  // line of its own.
  void Wait(const std::string& name, bool waiting, bool quiet) {
    std::string line = "quorvex: waiting for " + name + ", which another program holds locked";
    if (!enabled) {
      if (waiting && !quiet) Put(line + "\n");
      return;
    }
    Clear();
    if (!waiting) return;
    Put(line);
    drawn = line.size();
  }
  static void Put(const std::string& text) { WriteStderr(text); }
};

}  // namespace

int RunCheckCommand(const CommandLine& c) {
  if (!EnterDirectory(c.directory)) return kUsageStatus;
  BatchHost host;
  Pc pc(host);
  DirectoryCheck check = CheckDirectory(pc);
  std::string text;
  for (const std::string& line : check.lines) text += line + "\n";
  int printed = Printed(text);
  return printed != 0 ? printed : check.holds ? 0 : 1;
}

int RunRecoverCommand(const CommandLine& c) {
  if (!EnterDirectory(c.directory)) return kUsageStatus;
  BatchHost host;
  Pc pc(host);
  try {
    const Recovered recovered = RecoverMessageFiles(pc);
    const int mended = recovered.files;
    if (recovered.runs_elsewhere > 0)
      Say("quorvex: " + std::to_string(recovered.runs_elsewhere) +
          (recovered.runs_elsewhere == 1 ? " run" : " runs") +
          " of another machine may still be writing here (this file system keeps no locks): "
          "left alone");
    if (c.quiet) return 0;
    if (mended == 0)
      Say("quorvex: nothing to put back: no cut run left a message file half written");
    else
      Say("quorvex: " + std::to_string(mended) +
          (mended == 1 ? " file was put back as it was" : " files were put back as they were") +
          " before a cut run");
  } catch (const RunTimeError& e) {
    Say("quorvex: " + FileErrorLine(e));
    return e.exit_status();
  }
  return 0;
}

int RunBatchCommand(const CommandLine& c, const TextCharset& locale) {
  std::string message;
  if (!ReadMessage(c, locale, message) || !EnterDirectory(c.directory) || EmptyRefused(c, message))
    return kUsageStatus;
  BatchJob job;
  job.appending = c.mode == BatchMode::Append;
  job.message = message;
  job.users = c.users;
  job.first = c.first;
  job.dry_run = c.dry_run;
  BatchHost host;
  Pc pc(host);
  ProgressBar bar;
  bar.enabled = !c.quiet && StderrIsTerminal();
  BatchOutcome out;
  int stop_status = 0;
  IgnoreWriteSignals();
  try {
    StopSignals stop;
    // A stop asked for ends the run after the file being written, or at
    // once while a locked file is waited for (nothing of it written yet).
    auto stopped = [&stop] {
      if (int signal = stop.stop_signal()) throw ProgramExit{128 + signal};
    };
    host.stop = stopped;
    RunBatch(
        pc, job, out,
        [&bar, &stopped](int done, int total) {
          bar.Show(done, total);
          stopped();
        },
        [&bar, &c](const std::string& name, bool waiting) { bar.Wait(name, waiting, c.quiet); });
  } catch (const ProgramExit& e) {
    stop_status = e.status;
  }
  host.stop = nullptr;
  bar.Clear();
  if (out.error || stop_status) {
    if (out.error) Say("quorvex: " + FileErrorLine(*out.error));
    // What the SysOp needs to finish the job without giving anyone the
    // message twice.
    if (!c.dry_run && job.users >= job.first) {
      std::string words = "quorvex: " + StoppedRunWords(job, out);
      if (out.next <= job.users)
        words += " (--first " + std::to_string(out.next) + " goes on there)";
      Say(words);
    }
    return out.error ? out.error->exit_status() : stop_status;
  }
  if (c.quiet) return 0;
  std::string report = BatchSummary(out.counts, c.dry_run) + "\n";
  if (c.dry_run)
    report += "The record (an appended file gets a line of 77 hyphens before it):\n" +
              ForTerminal(DryRunRecord(out.date, message), OutputCharset(locale));
  return Printed(report);
}
