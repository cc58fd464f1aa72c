// What each platform supplies the hosts beside its devices, from the
// folders the platform table in CMakeLists.txt names for the system
// (host/posix/ and host/linux/ on Linux, host/win32/ on Windows): the file
// calls, the local date, the character set of text outside the program and
// the signals that ask a run to stop.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "pc/file_calls.h"
#include "pc/host.h"

// The file calls on names relative to the current directory.
FileCalls NativeFileCalls();

// Today's date where the program runs.
Date LocalDate();

// The character set of the text the program reads and writes outside its
// screen (a message file for a batch run, the dry-run report), decided once
// from the program's locale: UTF-8, or another set read and written
// through the C library's conversions for the locale.
struct TextCharset {
  bool utf8 = true;
  std::string name = "UTF-8";
};
// Sets the program's locale from the environment and says which set it
// names. A locale that names no set (C, POSIX) or is not installed on the
// system counts as UTF-8, which holds plain ASCII.
TextCharset TakeLocaleCharset();
// The same for the locale in force now, without setting it.
TextCharset LocaleCharset();
// The set a text in `bytes` is read in: the locale's, or UTF-8 where the
// platform keeps text files in UTF-8 whatever its locale and the bytes are
// UTF-8 throughout.
TextCharset CharsetOfText(const TextCharset& locale, const std::string& bytes);

// The signals that ask a batch run to stop: watched while a StopSignals
// lives; the first one that came, or 0.
struct StopSignals {
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int stop_signal() const;
};

// From now on a closed output pipe is an error of the write, not the end of
// the run, and a file that reaches the size limit (ulimit -f) fails its write
// like a full disk, so that the file can be put back as it was.
void IgnoreWriteSignals();

// Whether standard input and output are both the interactive terminal
// (the console on Windows).
bool StdioIsInteractive();
// Whether standard input and output are a network socket: a board that
// hands its door the caller's connection as standard input and output.
bool StdioIsSocket();
// Whether standard error is a terminal, for a progress bar.
bool StderrIsTerminal();
// Whether standard input is a terminal, at which a message is typed.
bool StdinIsTerminal();
// Reads what the terminal has handed over of the text typed at it, at most
// `count` bytes, as it hands it over (a line at a time): the byte count, 0
// at its end-of-text key, -1 with errno on failure. An interrupted read is
// tried again.
long ReadTypedInput(char* data, size_t count);
// Makes `directory` the current one; false with errno set when it cannot.
bool ChangeDirectory(const std::string& directory);
// The keys that end text typed at the terminal, for a prompt.
const char* EndOfTextKeys();
// Writes to standard error without buffering.
void WriteStderr(const std::string& text);

// The character set of what the program prints on standard output.
TextCharset OutputCharset(const TextCharset& locale);

// The command line, every argument in UTF-8 (on Windows from the wide
// command line, whatever the code pages).
std::vector<std::string> ProgramArguments(int argc, char* argv[]);
// An argument that asks for the help in the system's own way besides -h
// and --help ("/?" on Windows).
bool AsksForHelp(const std::string& argument);
// Text about the system (the help, a prompt) with the terminal, its
// end-of-text key and the manual named as this platform's users know them:
// the console, Ctrl-Z and the README on Windows.
std::string UsingPlatformTerms(const std::string& text);
// Opens the named file to read its bytes; nullptr with errno.
std::FILE* OpenToRead(const std::string& name);
// Standard input read as the bytes that come, nothing translated (text
// typed at a Windows console ends at its Ctrl-Z).
void ReadStandardInputAsBytes();
// A message's bytes in UTF-8 where the platform knows what set they are in
// (on Windows: a text that ends in 1Ah, as DOS editors end theirs, in the
// console's OEM page; else a file, also one redirected to standard input,
// in the ANSI page; text typed at the console or piped in in the console's
// input code page, or the ANSI page without a console); otherwise, and for
// UTF-16 with its byte order mark, as they came.
std::string MessageAsUtf8(const std::string& bytes, bool from_standard_input);
// Writes text on standard output or error so that every character shows;
// false when it did not all go out (errno says why).
bool WriteText(std::FILE* stream, const std::string& text);
